// Writes the assignment made in the macro editor into the keyboard's slots, or clears it, then
// reads the slot tables back and, when they do not show the change, has the driver service
// select the profile and read them again.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/profile_model.h"
#include "device/hid_device.h"
#include "device/keyboard_protocol.h"

namespace kestrava::macro {

inline constexpr const wchar_t* kWarningTitle = L"Warning";
inline constexpr const wchar_t* kMacroSlotsFullText =
    L"Insufficient space, please delete the record button first";
inline constexpr const wchar_t* kSingleKeySlotsFullText =
    L"Insufficient space, please delete the record button first.";
// After a write or delete that the keyboard's slot tables, read back, do not show.
inline constexpr const wchar_t* kAssignmentRefusedText =
    L"The keyboard did not accept the assignment. Please try again.";

// Events of a macro block: room for 82, of which a recorded macro fills at most 80.
inline constexpr size_t kBlockEventCapacity = 82;
inline constexpr size_t kMaxMacroEvents = 80;
// After a recorded macro's block the keyboard needs one more pause.
inline constexpr std::chrono::milliseconds kAfterMacroBlock{20};

// Values of "record.transfer".
enum TransferCommand : int { kTransferWrite = 0, kTransferCancel = 1, kTransferDelete = 2 };

// How the transfer tells the user that a slot table is full, or that the keyboard did not take
// the assignment.
class TransferMessageBox {
 public:
  virtual ~TransferMessageBox() = default;
  // A message box without owner window, with this title and text and an OK button; returns
  // when the user has closed it.
  virtual void ShowWarning(const std::wstring& title, const std::wstring& text) = 0;
  // The same with a second part shown as it is after the translated text: a file's name and
  // the system's reason, which no translation holds.
  virtual void ShowWarningWithDetail(const std::wstring& title, const std::wstring& text,
                                     const std::wstring& detail) {
    ShowWarning(title, text + L"\n\n" + detail);
  }
};

// Bits 6 to 0 of an event's attribute: the time unit (bits 6 and 5) and count (bits 4 to 0)
// closest to the delay; a negative delay counts as a very long one.
uint8_t EncodeDelay(int delayMs);
// The attribute byte of an event: bit 7 set for a release (state 0), then EncodeDelay.
uint8_t EventAttribute(int state, int delayMs);

// The block of a recorded macro: at most the first kMaxMacroEvents items.
device::MacroBlock BuildMacroBlock(uint8_t profile, uint8_t slot, uint8_t key, uint8_t repeat,
                                   const std::vector<RecordItem>& items);
// The block of a key combination: a press of each key in order, then a release of each in the
// same order, 10 ms apart, played once. Combinations longer than the block holds keep their
// first 41 keys.
device::MacroBlock BuildCombinationBlock(uint8_t profile, uint8_t slot, uint8_t key,
                                         const MacroCombKey& combination);

// The slot for key in a table of slot keys: the key's own slot, else the first free one;
// nullopt when the table is full.
std::optional<size_t> FindSlot(const std::vector<int>& slotKeys, int key);

enum class TransferOutcome {
  kIgnored,    // a command that transfers nothing (Cancel, unknown values)
  kTableFull,  // the warning was shown; nothing was sent or read
  kConfirmed,  // the tables read back show the change
  kRecovered,  // they did not, or a report was not taken: the user is told, and the profile is
               // selected and read again
};

class MacroTransfer {
 public:
  // Reads both slot tables from the keyboard and stores them into "recorded.keys" and
  // "single.keys" (the driver service's ReadKeyTablesIntoModel).
  using ReadKeyTables = std::function<device::KeyTables()>;
  // Selects the profile in "mode.gp.sel" again and reads its tables (the driver service's
  // ReselectActiveProfile): after a refused assignment the model shows what the keyboard holds.
  using Reselect = std::function<void()>;

  // model: the driver service's own model, whose properties are the inputs.
  MacroTransfer(ProfileModel& model, device::HidDevice& device, TransferMessageBox& messageBox,
                ReadKeyTables readKeyTables, Reselect reselect);

  // The handler of "record.transfer": transfers by its first value. The param is not used.
  void OnRecordTransfer(int tag, const int* values, int count, int param);
  // Write (0), delete (2); any other command does nothing.
  TransferOutcome TransferAssignment(int command);

 private:
  enum class Table { kMacro, kSingleKey };

  // A slot change about to be made, with what is needed to see it in the tables read back.
  struct SlotChange {
    Table table;
    size_t slot;
    bool assign;    // the slot is to hold a key; otherwise to be free
    bool replaces;  // the slot held this very key already: its count of used slots stays
    std::vector<int> before;
    int macroUsedBefore;
    int singleKeyUsedBefore;
  };

  struct Inputs {
    uint8_t key;
    int profileIndex;  // "mode.gp.sel"
    uint8_t profile;   // on the wire, 1 to 3
    RecordParam params;
    std::vector<int> macroSlots;
    std::vector<int> singleKeySlots;
  };

  Inputs ReadInputs() const;
  SlotChange RecordChange(const Inputs& in, Table table, size_t slot, bool assign) const;
  // False when a table was full: the transfer ends there.
  bool Write(const Inputs& in, std::optional<SlotChange>& change);
  void Delete(const Inputs& in, std::optional<SlotChange>& change);
  // failuresBefore: the device's failure count before the first report of this transfer.
  TransferOutcome Check(const std::optional<SlotChange>& change, const Inputs& in,
                        uint64_t failuresBefore);
  // What the assignment was, for the reason line: "macro slot 1 of profile 1, key 0x04".
  static std::string Describe(const std::optional<SlotChange>& change, const Inputs& in);
  std::optional<size_t> SlotOrWarn(const std::vector<int>& slots, uint8_t key, Table table);

  ProfileModel& model_;
  device::HidDevice& device_;
  TransferMessageBox& messageBox_;
  ReadKeyTables readKeyTables_;
  Reselect reselect_;
};

}  // namespace kestrava::macro
