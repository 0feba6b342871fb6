// The configuration program's whole shared state as named properties. The main window and the
// driver service each own one instance; same-named properties of the two are peers.
#pragma once

#include <string>

#include "core/model_records.h"
#include "core/shape_type.h"
#include "core/shape_vector.h"

namespace kestrava {

// Values of "driver.0-keyboard.1-pc.2-pc&kb": where assigned keys are carried out.
enum ExecutionMode : int {
  kExecuteOnKeyboard = 0,
  kExecuteOnPc = 1,
  kExecuteOnPcAndKeyboard = 2,
};

// Params of "sys.device.changed": an interface came or went, or the updater is about to run
// or has ended.
enum DeviceChange : int {
  kDeviceRemoved = 0,
  kDeviceArrived = 1,
  kBeforeUpdate = 2,
  kAfterUpdate = 3,
};

// Params of "mode.gp.sel": a profile chosen (in the window's selector, or again by a transfer that
// recovers), or the window asking whether the keyboard is still on the profile it shows: its own
// profile key changes it without a word to the host.
enum ProfileSelection : int {
  kProfileChosen = 0,
  kConfirmActiveProfile = 1,
};

// Params of a profile's "mode.sel": a mode chosen, or the mode 0 that a factory reset leaves
// (the keyboard holds it already).
enum ModeSelection : int {
  kModeChosen = 0,
  kModeAfterFactoryReset = 1,
};

class ProfileModel {
 public:
  // Settings of one lighting mode; the values go to the keyboard one byte each, in another
  // order (mode, brightness, speed, colour): initialise it with the field names.
  struct ModeDat {
    int brightness = 7;
    int colorIndex = 0;
    int speed = 4;
    bool operator==(const ModeDat&) const = default;
  };

  // "mode.sel" and "mode.dat.arr" of one keyboard profile.
  struct ProfileGroup {
    ProfileGroup(const wchar_t* group, int modeCount, bool force);
    ShapeType<int> modeSel;
    ShapeType<ModeDat> modeDatArr;
  };

  static constexpr int kProfileCount = 3;
  static constexpr int kModeCounts[kProfileCount] = {5, 14, 26};
  static constexpr int kKeyStateCount = 104;
  static constexpr int kKeySlotCount = 12;

  explicit ProfileModel(bool force);
  ProfileModel(const ProfileModel&) = delete;
  ProfileModel& operator=(const ProfileModel&) = delete;

  // The profile group 0 to 2; null for any other index.
  ProfileGroup* Profile(int index);

  // Members in registration order; destroyed in reverse.
  ShapeType<int> keyboardVersion;
  ShapeType<int> executionMode;  // "driver.0-keyboard.1-pc.2-pc&kb"
  ShapeType<int> sysInit;
  ShapeType<bool> factoryReset;
  ShapeType<std::wstring> sysDeviceChanged;
  ShapeType<bool> hidInserted;
  ShapeType<int> funcSelection;
  ShapeType<int> profileSel;
  ShapeType<int> ledModeSel;
  ShapeType<bool> resetFactory;
  ShapeType<int> keyStateArray;
  ShapeType<int> recordTransfer;
  ProfileGroup profile0;
  ProfileGroup profile1;
  ProfileGroup profile2;
  ShapeType<bool> startRecord;
  ShapeType<int> recordHooker;
  ShapeType<RecordParam> recordParams;
  ShapeVector<RecordGroup> recordGroup;
  ShapeType<UsbInfo> usbInfo;
  ShapeVector<MacroFuncKey> functionKey;
  ShapeVector<MacroCombKey> compseKey;
  ShapeType<int> recordedKeys;
  ShapeType<int> singleKeys;
  ShapeType<int> modeGpSel;
  ShapeType<kit::CoordButtonInfo> selKeys;
};

}  // namespace kestrava
