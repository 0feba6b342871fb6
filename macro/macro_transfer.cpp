#include "macro/macro_transfer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/diagnostics.h"
#include "core/text.h"
#include "device/exchange_lock.h"
#include "device/pause.h"

namespace kestrava::macro {

namespace {

constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kCombinationPress = 0x01;  // a press, then 10 ms
constexpr uint8_t kCombinationRelease = kReleaseBit | kCombinationPress;
constexpr size_t kHeaderSize = 4;  // profile, slot, key, repeat

uint8_t Low(int value) { return static_cast<uint8_t>(value & 0xFF); }

// Slots are counted from 0 in the tables read back and from 1 in the commands.
uint8_t SlotNumber(size_t slotIndex) { return static_cast<uint8_t>(slotIndex + 1); }

std::vector<int> Values(const ShapeType<int>& property) {
  auto values = property.Load();
  return std::vector<int>(values->begin(), values->end());
}

int UsedSlots(const std::vector<int>& slots) {
  return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](int k) { return k != 0; }));
}

void PutHeader(device::MacroBlock& block, uint8_t profile, uint8_t slot, uint8_t key,
               uint8_t repeat) {
  block[0] = profile;
  block[1] = slot;
  block[2] = key;
  block[3] = repeat;
}

// Each event takes two bytes after the header, so index 3 lands in bytes 10 and 11. The index is
// not checked here; both builders keep it below kBlockEventCapacity.
void PutEvent(device::MacroBlock& block, size_t index, uint8_t code, uint8_t attribute) {
  block[kHeaderSize + 2 * index] = code;
  block[kHeaderSize + 2 * index + 1] = attribute;
}

}  // namespace

// Picks the finest unit whose count still fits in five bits. The limits 310, 1550 and 3100 are 31
// times their unit, so no count spills into the unit bits. For 500 ms, t is 501, the unit is 1 and
// the count is (501 + 25) / 50 = 10, which gives 0x2A.
uint8_t EncodeDelay(int delayMs) {
  // Wraps like the unsigned arithmetic it is: -1 becomes 0, other negatives become huge.
  const uint32_t t = static_cast<uint32_t>(delayMs) + 1u;
  uint32_t unit;
  uint32_t count;
  if (t <= 310) {
    unit = 0;  // 10 ms
    count = std::max<uint32_t>((t + 2) / 10, 1);
  } else if (t <= 1550) {
    unit = 1;  // 50 ms
    count = (t + 25) / 50;
  } else if (t <= 3100) {
    unit = 2;  // 100 ms
    count = (t + 50) / 100;
  } else {
    unit = 3;  // 1000 ms
    // The cap comes before the rounding, so the huge values left by negative delays neither
    // overflow the addition nor push the count past 31; they end as 0x7F.
    count = (std::min<uint32_t>(t, 31000) + 500) / 1000;
  }
  return static_cast<uint8_t>(unit << 5 | count);
}

// Any nonzero state counts as a press. A release with 10 ms gives 0x80 | 0x01 = 0x81, the same
// byte as kCombinationRelease.
uint8_t EventAttribute(int state, int delayMs) {
  return static_cast<uint8_t>((state == 0 ? kReleaseBit : 0) | EncodeDelay(delayMs));
}

device::MacroBlock BuildMacroBlock(uint8_t profile, uint8_t slot, uint8_t key, uint8_t repeat,
                                   const std::vector<RecordItem>& items) {
  device::MacroBlock block{};
  PutHeader(block, profile, slot, key, repeat);
  const size_t count = std::min(items.size(), kMaxMacroEvents);
  for (size_t i = 0; i < count; ++i) {
    PutEvent(block, i, Low(items[i].code), EventAttribute(items[i].state, items[i].delay));
  }
  return block;
}

device::MacroBlock BuildCombinationBlock(uint8_t profile, uint8_t slot, uint8_t key,
                                         const MacroCombKey& combination) {
  device::MacroBlock block{};
  PutHeader(block, profile, slot, key, 1);
  // Every key needs its press and its release in the block.
  const size_t keys = std::min(combination.pairs.size(), kBlockEventCapacity / 2);
  for (size_t i = 0; i < keys; ++i) {
    PutEvent(block, i, Low(combination.pairs[i].first), kCombinationPress);
    // Releases start right behind the presses: with three keys, presses fill events 0 to 2 and
    // releases 3 to 5. With 41 keys the last release is event 81.
    PutEvent(block, keys + i, Low(combination.pairs[i].first), kCombinationRelease);
  }
  return block;
}

// The search for the key must finish before a free slot is considered, or a key whose slot lies
// behind a gap would get a second one. In {0, 4, 0}, key 4 gives index 1 and key 5 gives index 0.
std::optional<size_t> FindSlot(const std::vector<int>& slotKeys, int key) {
  auto it = std::find(slotKeys.begin(), slotKeys.end(), key);
  if (it == slotKeys.end()) it = std::find(slotKeys.begin(), slotKeys.end(), 0);
  if (it == slotKeys.end()) return std::nullopt;
  return static_cast<size_t>(it - slotKeys.begin());
}

MacroTransfer::MacroTransfer(ProfileModel& model, device::HidDevice& device,
                             TransferMessageBox& messageBox, ReadKeyTables readKeyTables,
                             Reselect reselect)
    : model_(model),
      device_(device),
      messageBox_(messageBox),
      readKeyTables_(std::move(readKeyTables)),
      reselect_(std::move(reselect)) {}

void MacroTransfer::OnRecordTransfer(int, const int* values, int count, int) {
  if (count < 1 || !values) return;
  TransferAssignment(values[0]);
}

MacroTransfer::Inputs MacroTransfer::ReadInputs() const {
  Inputs in;
  in.key = Low(model_.selKeys.Get(0).id);
  // The raw index is kept beside the wire profile because Write and Delete send no single-key
  // command when it is negative.
  in.profileIndex = model_.modeGpSel.Get(0);
  in.profile = device::KeyboardProfile(in.profileIndex);
  in.params = model_.recordParams.Get(0);
  in.macroSlots = Values(model_.recordedKeys);
  in.singleKeySlots = Values(model_.singleKeys);
  return in;
}

TransferOutcome MacroTransfer::TransferAssignment(int command) {
  if (command != kTransferWrite && command != kTransferDelete) return TransferOutcome::kIgnored;
  const Inputs in = ReadInputs();
  const uint64_t failuresBefore = device_.Failures();
  std::optional<SlotChange> change;
  if (command == kTransferWrite) {
    if (!Write(in, change)) return TransferOutcome::kTableFull;
  } else {
    Delete(in, change);
  }
  return Check(change, in, failuresBefore);
}

MacroTransfer::SlotChange MacroTransfer::RecordChange(const Inputs& in, Table table, size_t slot,
                                                      bool assign) const {
  const std::vector<int>& slots = table == Table::kMacro ? in.macroSlots : in.singleKeySlots;
  return SlotChange{table,
                    slot,
                    assign,
                    assign && slot < slots.size() && slots[slot] == in.key,
                    slots,
                    UsedSlots(in.macroSlots),
                    UsedSlots(in.singleKeySlots)};
}

std::optional<size_t> MacroTransfer::SlotOrWarn(const std::vector<int>& slots, uint8_t key,
                                                Table table) {
  std::optional<size_t> slot = FindSlot(slots, key);
  if (!slot) {
    messageBox_.ShowWarning(kWarningTitle,
                            table == Table::kMacro ? kMacroSlotsFullText : kSingleKeySlotsFullText);
  }
  return slot;
}

bool MacroTransfer::Write(const Inputs& in, std::optional<SlotChange>& change) {
  const RecordParam& p = in.params;
  if (p.group < 0 || p.type < AssignType::Macro || p.type > AssignType::FunctionKey) return true;

  switch (p.type) {
    case AssignType::Macro: {
      std::optional<size_t> slot = SlotOrWarn(in.macroSlots, in.key, Table::kMacro);
      if (!slot) return false;
      auto groups = model_.recordGroup.Load();
      if (groups->empty() || static_cast<size_t>(p.group) >= (*groups)[0].size()) {
        return true;  // no group to take the events from: nothing to write
      }
      auto items = (*groups)[0][static_cast<size_t>(p.group)].items.Load();
      static const std::vector<RecordItem> kNoItems;
      const std::vector<RecordItem>& events = items->empty() ? kNoItems : (*items)[0];
      change = RecordChange(in, Table::kMacro, *slot, true);
      // The extra pause belongs to the block: nothing of another program comes before it ends.
      device::ExchangeLock exchange(device_);
      const size_t taken = device::WriteMacroBlock(
          device_, BuildMacroBlock(in.profile, SlotNumber(*slot), in.key, Low(p.repeat), events));
      if (taken < device::kMacroBlockReports) device_.AddErrorContext(Describe(change, in));
      device::Pause(kAfterMacroBlock);
      return true;
    }
    case AssignType::SingleKey: {
      std::optional<size_t> slot = SlotOrWarn(in.singleKeySlots, in.key, Table::kSingleKey);
      if (!slot) return false;
      if (in.profileIndex < 0) return true;
      change = RecordChange(in, Table::kSingleKey, *slot, true);
      if (!device::AssignSingleKey(device_, in.profile, SlotNumber(*slot), in.key, Low(p.skcode))) {
        device_.AddErrorContext(Describe(change, in));
      }
      return true;
    }
    case AssignType::MediaKey: {
      auto mediaKeys = model_.functionKey.Load();
      const size_t count = mediaKeys->empty() ? 0 : (*mediaKeys)[0].size();
      if (static_cast<size_t>(static_cast<unsigned>(p.media)) >= count) return true;
      std::optional<size_t> slot = SlotOrWarn(in.singleKeySlots, in.key, Table::kSingleKey);
      if (!slot) return false;
      if (in.profileIndex < 0) return true;
      const uint8_t target = Low((*mediaKeys)[0][static_cast<size_t>(p.media)].code);
      change = RecordChange(in, Table::kSingleKey, *slot, true);
      if (!device::AssignSingleKey(device_, in.profile, SlotNumber(*slot), in.key, target)) {
        device_.AddErrorContext(Describe(change, in));
      }
      return true;
    }
    case AssignType::FunctionKey: {
      std::optional<size_t> slot = SlotOrWarn(in.macroSlots, in.key, Table::kMacro);
      if (!slot) return false;
      // Recorded before the entry is looked at: a missing entry then shows as a failed write.
      change = RecordChange(in, Table::kMacro, *slot, true);
      auto combinations = model_.compseKey.Load();
      const size_t count = combinations->empty() ? 0 : (*combinations)[0].size();
      if (static_cast<size_t>(static_cast<unsigned>(p.function)) >= count) return true;
      const MacroCombKey& combination = (*combinations)[0][static_cast<size_t>(p.function)];
      const size_t taken = device::WriteMacroBlock(
          device_, BuildCombinationBlock(in.profile, SlotNumber(*slot), in.key, combination));
      if (taken < device::kMacroBlockReports) device_.AddErrorContext(Describe(change, in));
      return true;
    }
    default:
      return true;
  }
}

void MacroTransfer::Delete(const Inputs& in, std::optional<SlotChange>& change) {
  auto indexOf = [&](const std::vector<int>& slots) -> std::optional<size_t> {
    auto it = std::find(slots.begin(), slots.end(), static_cast<int>(in.key));
    if (it == slots.end()) return std::nullopt;
    return static_cast<size_t>(it - slots.begin());
  };
  if (std::optional<size_t> slot = indexOf(in.macroSlots)) {
    change = RecordChange(in, Table::kMacro, *slot, false);
    if (!device::DeleteMacroKey(device_, in.profile, SlotNumber(*slot), in.key)) {
      device_.AddErrorContext(Describe(change, in));
    }
  } else if (std::optional<size_t> single = indexOf(in.singleKeySlots)) {
    change = RecordChange(in, Table::kSingleKey, *single, false);
    if (in.profileIndex >= 0 && !device::ClearSingleKey(device_, in.profile, SlotNumber(*single))) {
      device_.AddErrorContext(Describe(change, in));
    }
  }
}

std::string MacroTransfer::Describe(const std::optional<SlotChange>& change, const Inputs& in) {
  char text[96];
  if (!change) {
    std::snprintf(text, sizeof text, "key 0x%02x, profile %u", in.key, in.profile);
  } else {
    std::snprintf(text, sizeof text, "%s of %s slot %u of profile %u, key 0x%02x",
                  change->assign ? "assignment" : "clearing",
                  change->table == Table::kMacro ? "macro" : "single-key",
                  static_cast<unsigned>(SlotNumber(change->slot)), in.profile, in.key);
  }
  return text;
}

TransferOutcome MacroTransfer::Check(const std::optional<SlotChange>& change, const Inputs& in,
                                     uint64_t failuresBefore) {
  // A report that was not taken fails the transfer even where the tables cannot show it (a
  // macro rewritten in its own slot, a piece of a block lost after its header).
  const bool reportsTaken = device_.Failures() == failuresBefore;
  const std::string writeError = reportsTaken ? std::string() : device_.LastError();
  const uint64_t failuresBeforeRead = device_.Failures();
  const device::KeyTables tables = readKeyTables_ ? readKeyTables_() : device::KeyTables{};
  bool confirmed = tables.valid && device::IsKeyboardProfile(tables.activeProfile);
  // Said with what was assigned; a report's failure carries that already.
  const std::string what = Describe(change, in) + ": ";
  std::string reason;
  if (!tables.complete) {
    reason = what + (device_.Failures() != failuresBeforeRead
                         ? device_.LastError()
                         : std::string("the key tables could not be read back"));
  } else if (!confirmed) {
    reason = what + "the key tables read back are not valid";
  }
  if (confirmed && change) {
    const bool macro = change->table == Table::kMacro;
    const device::SlotKeys now = macro ? tables.MacroKeys() : tables.SingleKeys();
    const int usedNow = macro ? tables.macroSlotsUsed : tables.singleSlotsUsed;
    const int usedBefore = macro ? change->macroUsedBefore : change->singleKeyUsedBefore;
    const int grows = change->replaces ? 0 : (change->assign ? 1 : -1);
    confirmed = usedNow == usedBefore + grows && change->slot < now.size() &&
                (now[change->slot] != 0) == change->assign;
    for (size_t i = 0; confirmed && i < now.size(); ++i) {
      if (i == change->slot) continue;
      const int before = i < change->before.size() ? change->before[i] : 0;
      confirmed = now[i] == before;
    }
    if (!confirmed) reason = what + "the key tables read back do not show it";
  }
  if (!reportsTaken) {
    reason = writeError;
    confirmed = false;
  }
  if (confirmed) return TransferOutcome::kConfirmed;
  WarnPrint(L"kestrava: the keyboard did not take the assignment: %ls\n",
            WideFromUtf8(reason).c_str());
  messageBox_.ShowWarningWithDetail(kWarningTitle, kAssignmentRefusedText, WideFromUtf8(reason));
  // Told first, as the box does not wait: the profile is then selected and read once more.
  if (reselect_) reselect_();
  return TransferOutcome::kRecovered;
}

}  // namespace kestrava::macro
