// The keyboard's feature-report protocol in one place: the layout of every request, the
// decoding of every reply, the order of multi-report exchanges and the pauses after each. Every
// sending function holds the exchange lock (device/exchange_lock.h) for its whole run, pauses
// included.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "device/hid_device.h"

namespace kestrava::device {

// Command codes, byte 1 of a report.
namespace command {
inline constexpr uint8_t kFactoryReset = 0xF0;
inline constexpr uint8_t kWriteMacroBlock = 0xF1;
inline constexpr uint8_t kQueryVersion = 0xF2;
inline constexpr uint8_t kDeleteMacroKey = 0xF3;
inline constexpr uint8_t kSetLightingMode = 0xF7;
inline constexpr uint8_t kAssignSingleKey = 0xFA;
inline constexpr uint8_t kReadKeyTables = 0xFB;
inline constexpr uint8_t kSelectProfile = 0xFC;
inline constexpr uint8_t kQueryProfile = 0xFD;
inline constexpr uint8_t kRestartToLoader = 0xEE;  // followed by kRestartToLoaderKey
}  // namespace command

inline constexpr uint8_t kFactoryResetKey = 0xAA;
inline constexpr uint8_t kRestartToLoaderKey = 0xDD;

// Pauses that belong to the commands: the keyboard needs them before it takes the next report.
namespace pause {
using std::chrono::milliseconds;
inline constexpr milliseconds kSelectProfile{50};
inline constexpr milliseconds kMusicFrame{20};
inline constexpr milliseconds kKeyTablesRequest{20};   // after the 0xFB request
inline constexpr milliseconds kKeyTablesRead{20};      // before each reply read
inline constexpr milliseconds kKeyTablesBetween{100};  // between table A and table B
inline constexpr milliseconds kDeleteMacroKey{100};
inline constexpr milliseconds kAssignSingleKey{20};
inline constexpr milliseconds kMacroBlockPiece{20};
inline constexpr milliseconds kLoaderData{3};
}  // namespace pause

// Profiles are 0 to 2 in the program and 1 to 3 on the wire.
inline constexpr uint8_t kFirstKeyboardProfile = 1;
inline constexpr uint8_t kLastKeyboardProfile = 3;
inline constexpr uint8_t KeyboardProfile(int programProfile) {
  return static_cast<uint8_t>(programProfile + kFirstKeyboardProfile);
}
inline constexpr bool IsKeyboardProfile(int keyboardProfile) {
  return keyboardProfile >= kFirstKeyboardProfile && keyboardProfile <= kLastKeyboardProfile;
}

// Key codes the keyboard may report in its slot tables; 0 is an empty slot.
bool IsValidKeyCode(uint8_t code);

// ---- Requests, as the bytes that go out -------------------------------------------------------

FeaturePayload QueryVersionRequest();
FeaturePayload QueryProfileRequest();
FeaturePayload FactoryResetRequest();
FeaturePayload SelectProfileRequest(uint8_t keyboardProfile);
FeaturePayload LightingModeRequest(uint8_t mode, uint8_t brightness, uint8_t speed,
                                   uint8_t colorIndex);
// The music mode's lighting command with the sound level in the brightness byte.
FeatureReport MusicFrameReport(uint8_t musicMode, uint8_t level, uint8_t color);
FeatureReport ReadKeyTablesReport();
FeatureReport DeleteMacroKeyReport(uint8_t keyboardProfile, uint8_t slot, uint8_t key);
FeatureReport AssignSingleKeyReport(uint8_t keyboardProfile, uint8_t slot, uint8_t key,
                                    uint8_t target);
FeatureReport ClearSingleKeyReport(uint8_t keyboardProfile, uint8_t slot);
FeatureReport RestartToLoaderReport();
// Up to 7 image bytes; a short last piece is padded with 0xFF.
FeatureReport LoaderDataReport(std::span<const uint8_t> imageBytes);

// A macro block: profile, slot, key, parameter, then (key code, timing) pairs.
inline constexpr size_t kMacroBlockSize = 168;
inline constexpr size_t kMacroBlockPieceSize = 6;
inline constexpr size_t kMacroBlockReports = kMacroBlockSize / kMacroBlockPieceSize;  // 28
// Calls of SetFeature beyond the first for a piece that fails.
inline constexpr int kMacroBlockExtraCalls = 3;
using MacroBlock = std::array<uint8_t, kMacroBlockSize>;

// Report `piece` (0 to 27) of a block; only the first carries the 0xF1 command code.
FeatureReport MacroBlockReport(const MacroBlock& block, size_t piece);

// ---- Replies ----------------------------------------------------------------------------------

// The 16-bit firmware version of a QueryVersion reply (payload bytes 0 and 1: high, low).
uint16_t DecodeVersion(const FeaturePayload& reply);
// The program's profile index of a QueryProfile reply: its profile byte minus 1, where 0 also
// means the first profile. Values above 3 give indexes above 2 and are passed on as they are.
int DecodeProfile(const FeaturePayload& reply);

// ---- Sending ----------------------------------------------------------------------------------

// Sends the request and, when that succeeds, reads the reply at once. False when either fails.
bool Exchange(HidDevice& device, const FeaturePayload& request, FeaturePayload& reply);

std::optional<uint16_t> QueryVersion(HidDevice& device);
// The active profile as the program's index (DecodeProfile).
std::optional<int> QueryProfile(HidDevice& device);

// Single commands; senders may ignore the result, a lost command goes unnoticed anyway. Each
// includes its pause.
bool FactoryReset(HidDevice& device);
bool SelectProfile(HidDevice& device, uint8_t keyboardProfile);
bool SetLightingMode(HidDevice& device, uint8_t mode, uint8_t brightness, uint8_t speed,
                     uint8_t colorIndex);
bool SendMusicFrame(HidDevice& device, uint8_t musicMode, uint8_t level, uint8_t color);
bool DeleteMacroKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot, uint8_t key);
bool AssignSingleKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot, uint8_t key,
                     uint8_t target);
bool ClearSingleKey(HidDevice& device, uint8_t keyboardProfile, uint8_t slot);

// Sends the 28 pieces of the block; a piece that fails all its calls is skipped. Returns the
// number of pieces the keyboard took.
size_t WriteMacroBlock(HidDevice& device, const MacroBlock& block);

// ---- Slot tables ------------------------------------------------------------------------------

inline constexpr size_t kSlotsPerTable = 12;
// Replies per table: the slots rounded up to whole 7-byte replies.
inline constexpr size_t kKeyTableReplies =
    (kSlotsPerTable + kFeaturePayloadSize - 1) / kFeaturePayloadSize;
inline constexpr size_t kKeyTableSize = kKeyTableReplies * kFeaturePayloadSize;  // 14

using SlotKeys = std::array<uint8_t, kSlotsPerTable>;

struct KeyTables {
  // A: active profile, the 12 macro-slot keys, the number of macro slots in use.
  std::array<uint8_t, kKeyTableSize> tableA{};
  // B: the 12 single-key-slot keys, the number of single-key slots in use, one unused byte.
  std::array<uint8_t, kKeyTableSize> tableB{};
  uint8_t activeProfile = 0;  // 1 to 3 as the keyboard reports it
  uint8_t macroSlotsUsed = 0;
  uint8_t singleSlotsUsed = 0;
  // The request went out and every reply came; otherwise the device's LastError says why, and
  // the tables are not the keyboard's.
  bool complete = false;
  bool valid = false;  // complete, and every one of the 24 slot keys is a valid key code

  SlotKeys MacroKeys() const;
  SlotKeys SingleKeys() const;
};

// Called as soon as each table is in, so that its keys can be published before the next
// pause: the macro keys before the pause between the tables, the single keys at the end.
struct KeyTableHooks {
  std::function<void(const SlotKeys& macroKeys)> onMacroKeys;
  std::function<void(const SlotKeys& singleKeys)> onSingleKeys;
};

// One 0xFB request, then both tables from the replies that follow it. A failed request or
// read leaves the tables incomplete and invalid, and the hooks of that table and of any after
// it are not called: what the keyboard holds is not known.
KeyTables ReadKeyTables(HidDevice& device, const KeyTableHooks& hooks = {});

// ---- Loader (firmware update) -----------------------------------------------------------------

// Calls of SetFeature per image report before the transfer gives up.
inline constexpr int kLoaderDataCalls = 4;

// One SetFeature call; the device's own attempt count applies (1 in the updater).
bool RestartToLoader(HidDevice& device);
// Sends one image report with up to kLoaderDataCalls calls and no pause between them, then
// pauses after a report that went out. False when every call failed.
bool SendLoaderData(HidDevice& device, std::span<const uint8_t> imageBytes);

}  // namespace kestrava::device
