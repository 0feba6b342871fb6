#include "device/keyboard_protocol.h"

#include <algorithm>
#include <string>

#include "device/exchange_lock.h"
#include "device/pause.h"

namespace kestrava::device {

namespace {

// The parameter names count wire bytes: the code is element 0 here but byte 1 of the report, since
// the device puts the report id in front.
FeaturePayload Payload(uint8_t code, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                       uint8_t b6 = 0, uint8_t b7 = 0) {
  return {code, b2, b3, b4, b5, b6, b7};
}

FeatureReport Raw(uint8_t code, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0, uint8_t b5 = 0,
                  uint8_t b6 = 0, uint8_t b7 = 0) {
  return {kFeatureReportId, code, b2, b3, b4, b5, b6, b7};
}

// A failed command says which it was; the device has said what failed and why.
bool Noted(HidDevice& device, bool ok, const char* command) {
  if (!ok) device.AddErrorContext(command);
  return ok;
}

// Reads one table: a pause before each reply, bytes 1 to 7 of each reply appended in order. A
// failed read leaves zeros and makes the table incomplete.
std::array<uint8_t, kKeyTableSize> ReadTable(HidDevice& device, const char* name, bool& complete) {
  std::array<uint8_t, kKeyTableSize> table{};
  for (size_t reply = 0; reply < kKeyTableReplies; ++reply) {
    Pause(pause::kKeyTablesRead);
    FeatureReport report{kFeatureReportId};
    if (!device.GetFeature(report)) {
      complete = false;
      device.AddErrorContext(std::string("ReadKeyTables, table ") + name + " reply " +
                             std::to_string(reply + 1) + " of " + std::to_string(kKeyTableReplies));
    }
    std::copy(report.begin() + 1, report.end(), table.begin() + reply * kFeaturePayloadSize);
  }
  return table;
}

}  // namespace

bool IsValidKeyCode(uint8_t code) {
  // The ranges leave gaps: 0x65 passes and 0x66 does not, nor do 0x01 to 0x03.
  return code == 0 || (code >= 0x04 && code <= 0x65) || (code >= 0x80 && code <= 0x91) ||
         (code >= 0xE0 && code <= 0xF9);
}

FeaturePayload QueryVersionRequest() { return Payload(command::kQueryVersion); }
FeaturePayload QueryProfileRequest() { return Payload(command::kQueryProfile); }
FeaturePayload FactoryResetRequest() { return Payload(command::kFactoryReset, kFactoryResetKey); }

FeaturePayload SelectProfileRequest(uint8_t keyboardProfile) {
  return Payload(command::kSelectProfile, keyboardProfile);
}

FeaturePayload LightingModeRequest(uint8_t mode, uint8_t brightness, uint8_t speed,
                                   uint8_t colorIndex) {
  return Payload(command::kSetLightingMode, mode, brightness, speed, colorIndex);
}

FeatureReport MusicFrameReport(uint8_t musicMode, uint8_t level, uint8_t color) {
  return Raw(command::kSetLightingMode, musicMode, level, 0, color);
}

FeatureReport ReadKeyTablesReport() { return Raw(command::kReadKeyTables); }

FeatureReport DeleteMacroKeyReport(uint8_t keyboardProfile, uint8_t slot, uint8_t key) {
  return Raw(command::kDeleteMacroKey, keyboardProfile, slot, key);
}

FeatureReport AssignSingleKeyReport(uint8_t keyboardProfile, uint8_t slot, uint8_t key,
                                    uint8_t target) {
  // Profile 1, slot 2, key 0x04 and target 0x05 go out as 07 FA 01 02 04 01 05 01.
  return Raw(command::kAssignSingleKey, keyboardProfile, slot, key, 1, target, 1);
}

FeatureReport ClearSingleKeyReport(uint8_t keyboardProfile, uint8_t slot) {
  return Raw(command::kAssignSingleKey, keyboardProfile, slot, 0, 1, 0, 1);
}

FeatureReport RestartToLoaderReport() {
  return Raw(command::kRestartToLoader, kRestartToLoaderKey);
}

FeatureReport LoaderDataReport(std::span<const uint8_t> imageBytes) {
  FeatureReport report;
  // Filled first, so that what the image does not cover keeps 0xFF: 01 02 03 goes out as 07 01 02
  // 03 FF FF FF FF. Bytes beyond the seventh are left out, so the caller has to cut the image into
  // pieces.
  report.fill(0xFF);
  report[0] = kFeatureReportId;
  const size_t count = std::min(imageBytes.size(), kFeaturePayloadSize);
  std::copy_n(imageBytes.begin(), count, report.begin() + 1);
  return report;
}

FeatureReport MacroBlockReport(const MacroBlock& block, size_t piece) {
  FeatureReport report{kFeatureReportId, piece == 0 ? command::kWriteMacroBlock : uint8_t{0}};
  // Piece 1 takes block bytes 6 to 11 and piece 27 bytes 162 to 167; a higher number would read
  // past the block, so it yields zeros.
  if (piece < kMacroBlockReports) {
    std::copy_n(block.begin() + piece * kMacroBlockPieceSize, kMacroBlockPieceSize,
                report.begin() + 2);
  }
  return report;
}

uint16_t DecodeVersion(const FeaturePayload& reply) {
  return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
}

int DecodeProfile(const FeaturePayload& reply) {
  // Some firmware reports 0 for the first profile.
  return reply[1] == 0 ? 0 : reply[1] - kFirstKeyboardProfile;
}

bool Exchange(HidDevice& device, const FeaturePayload& request, FeaturePayload& reply) {
  ExchangeLock exchange(device);
  // A failed send skips the read and leaves the reply as the caller set it.
  return device.SetFeature(request) && device.GetFeature(reply);
}

std::optional<uint16_t> QueryVersion(HidDevice& device) {
  FeaturePayload reply{};
  if (!Noted(device, Exchange(device, QueryVersionRequest(), reply), "QueryVersion")) {
    return std::nullopt;
  }
  return DecodeVersion(reply);
}

std::optional<int> QueryProfile(HidDevice& device) {
  FeaturePayload reply{};
  if (!Noted(device, Exchange(device, QueryProfileRequest(), reply), "QueryProfile")) {
    return std::nullopt;
  }
  return DecodeProfile(reply);
}

// Single commands hold the exchange lock too, with their pause: nothing of another program may
// come between a request and its replies, nor reach the keyboard before it is ready again.
bool FactoryReset(HidDevice& device) {
  ExchangeLock exchange(device);
  return Noted(device, device.SetFeature(FactoryResetRequest()), "FactoryReset");
}

bool SelectProfile(HidDevice& device, uint8_t keyboardProfile) {
  ExchangeLock exchange(device);
  const bool ok =
      Noted(device, device.SetFeature(SelectProfileRequest(keyboardProfile)), "SelectProfile");
  Pause(pause::kSelectProfile);
  return ok;
}

bool SetLightingMode(HidDevice& device, uint8_t mode, uint8_t brightness, uint8_t speed,
                     uint8_t colorIndex) {
  ExchangeLock exchange(device);
  return Noted(device, device.SetFeature(LightingModeRequest(mode, brightness, speed, colorIndex)),
               "SetLightingMode");
}

bool SendMusicFrame(HidDevice& device, uint8_t musicMode, uint8_t level, uint8_t color) {
  ExchangeLock exchange(device);
  const bool ok =
      Noted(device, device.SetFeature(MusicFrameReport(musicMode, level, color)), "music frame");
  Pause(pause::kMusicFrame);
  return ok;
}

bool DeleteMacroKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot, uint8_t key) {
  ExchangeLock exchange(device);
  const bool ok = Noted(device, device.SetFeature(DeleteMacroKeyReport(keyboardProfile, slot, key)),
                        "DeleteMacroKey");
  Pause(pause::kDeleteMacroKey);
  return ok;
}

bool AssignSingleKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot, uint8_t key,
                     uint8_t target) {
  ExchangeLock exchange(device);
  const bool ok =
      Noted(device, device.SetFeature(AssignSingleKeyReport(keyboardProfile, slot, key, target)),
            "AssignSingleKey");
  Pause(pause::kAssignSingleKey);
  return ok;
}

bool ClearSingleKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot) {
  ExchangeLock exchange(device);
  const bool ok = Noted(device, device.SetFeature(ClearSingleKeyReport(keyboardProfile, slot)),
                        "AssignSingleKey (clearing)");
  Pause(pause::kAssignSingleKey);
  return ok;
}

size_t WriteMacroBlock(HidDevice& device, const MacroBlock& block) {
  ExchangeLock exchange(device);
  size_t delivered = 0;
  // A piece that got through on a later call still left its first failure behind: the reason
  // told is that of the last piece skipped.
  std::string lastSkipped;
  for (size_t piece = 0; piece < kMacroBlockReports; ++piece) {
    const FeatureReport report = MacroBlockReport(block, piece);
    bool ok = device.SetFeature(report);
    for (int extra = 0; !ok && extra < kMacroBlockExtraCalls; ++extra) {
      ok = device.SetFeature(report);
    }
    if (ok) {
      ++delivered;
    } else {
      device.AddErrorContext("report " + std::to_string(piece + 1) + " of " +
                             std::to_string(kMacroBlockReports) + ", " +
                             std::to_string(1 + kMacroBlockExtraCalls) + " calls");
      lastSkipped = device.LastError();
    }
    Pause(pause::kMacroBlockPiece);
  }
  if (delivered < kMacroBlockReports) {
    device.RestoreLastError(lastSkipped);
    device.AddErrorContext("WriteMacroBlock: " + std::to_string(kMacroBlockReports - delivered) +
                           " of " + std::to_string(kMacroBlockReports) +
                           " reports not taken, the last");
  }
  return delivered;
}

SlotKeys KeyTables::MacroKeys() const {
  SlotKeys keys;
  // Byte 0 of table A is the active profile, so the keys are bytes 1 to 12; table B has no such
  // lead byte and starts with its keys.
  std::copy_n(tableA.begin() + 1, kSlotsPerTable, keys.begin());
  return keys;
}

SlotKeys KeyTables::SingleKeys() const {
  SlotKeys keys;
  std::copy_n(tableB.begin(), kSlotsPerTable, keys.begin());
  return keys;
}

KeyTables ReadKeyTables(HidDevice& device, const KeyTableHooks& hooks) {
  // The replies of both tables follow the one request: another request in between would take
  // or shift some of them.
  ExchangeLock exchange(device);
  KeyTables tables;
  // Without the request the replies answer nothing: whatever they hold is no table.
  bool complete = Noted(device, device.SetFeature(ReadKeyTablesReport()), "ReadKeyTables request");
  Pause(pause::kKeyTablesRequest);

  // The keyboard streams table B in the replies after table A: no second request. A reply that
  // did not come shifts the ones after it, so a table is published only when it and everything
  // before it came in.
  tables.tableA = ReadTable(device, "A", complete);
  const SlotKeys macroKeys = tables.MacroKeys();
  if (complete && hooks.onMacroKeys) hooks.onMacroKeys(macroKeys);
  Pause(pause::kKeyTablesBetween);

  tables.tableB = ReadTable(device, "B", complete);
  const SlotKeys singleKeys = tables.SingleKeys();
  if (complete && hooks.onSingleKeys) hooks.onSingleKeys(singleKeys);
  tables.complete = complete;

  tables.activeProfile = tables.tableA[0];
  tables.macroSlotsUsed = tables.tableA[kSlotsPerTable + 1];
  tables.singleSlotsUsed = tables.tableB[kSlotsPerTable];
  tables.valid = complete && std::all_of(macroKeys.begin(), macroKeys.end(), IsValidKeyCode) &&
                 std::all_of(singleKeys.begin(), singleKeys.end(), IsValidKeyCode);
  return tables;
}

bool RestartToLoader(HidDevice& device) {
  ExchangeLock exchange(device);
  return Noted(device, device.SetFeature(RestartToLoaderReport()), "RestartToLoader");
}

bool SendLoaderData(HidDevice& device, std::span<const uint8_t> imageBytes) {
  ExchangeLock exchange(device);
  const FeatureReport report = LoaderDataReport(imageBytes);
  bool ok = false;
  for (int call = 0; call < kLoaderDataCalls && !ok; ++call) ok = device.SetFeature(report);
  if (ok) {
    Pause(pause::kLoaderData);
  } else {
    device.AddErrorContext("image report, " + std::to_string(kLoaderDataCalls) + " calls");
  }
  return ok;
}

}  // namespace kestrava::device
