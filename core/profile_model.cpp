/*
 * Binds the members to the groups and names under which they find their peers, passing starting
 * values and the caller's force flag where they take them. Construction also links two instances:
 * when a peer is already listed, force pushes the new property's value to it, while without force
 * the new property takes over the value of the oldest peer.
 */
#include "core/profile_model.h"

namespace kestrava {

namespace {
// Objects rather than literals, because the constructors take the starting value by address.
constexpr int kZero = 0;
constexpr int kUnknownVersion = -1;
}  // namespace

// The three profiles use the same two names and differ in group only, so a mode chosen in one is
// not delivered to another. modeCount sizes the array: 5, 14 and 26 elements for profile0 to
// profile2.
ProfileModel::ProfileGroup::ProfileGroup(const wchar_t* group, int modeCount, bool force)
    : modeSel(group, L"mode.sel", &kZero, 1, false, force),
      modeDatArr(group, L"mode.dat.arr", ElementCount{modeCount}, force) {}

ProfileModel::ProfileModel(bool force)
    : keyboardVersion(nullptr, L"keyboard.version", &kUnknownVersion, 1, false, force),
      executionMode(nullptr, L"driver.0-keyboard.1-pc.2-pc&kb", &kZero, 1, false, force),
      sysInit(nullptr, L"sys.init", &kZero, 1, false, force),
      factoryReset(nullptr, L"factory.reset", false, force),
      sysDeviceChanged(nullptr, L"sys.device.changed", std::wstring(), force),
      hidInserted(nullptr, L"hid.inserted", false, force),
      funcSelection(nullptr, L"func.selection", &kZero, 1, false, force),
      profileSel(nullptr, L"profile.sel", &kZero, 1, false, force),
      ledModeSel(nullptr, L"led.mode.sel", &kZero, 1, false, force),
      resetFactory(nullptr, L"reset.factory", false, force),
      keyStateArray(nullptr, L"key.state.array", &kZero, kKeyStateCount, true, force),
      recordTransfer(nullptr, L"record.transfer", &kZero, 1, false, force),
      profile0(L"profile0", kModeCounts[0], force),
      profile1(L"profile1", kModeCounts[1], force),
      profile2(L"profile2", kModeCounts[2], force),
      startRecord(nullptr, L"start.record", false, force),
      recordHooker(nullptr, L"record.hooker", &kZero, 1, false, force),
      recordParams(nullptr, L"record.params", RecordParam{}, force),
      recordGroup(nullptr, L"record.group", false),  // without force in both instances
      usbInfo(nullptr, L"usb.info", UsbInfo{}, force),
      functionKey(nullptr, L"function.key", force),
      compseKey(nullptr, L"compse.key", force),
      recordedKeys(nullptr, L"recorded.keys", &kZero, kKeySlotCount, true, force),
      singleKeys(nullptr, L"single.keys", &kZero, kKeySlotCount, true, force),
      modeGpSel(nullptr, L"mode.gp.sel", &kZero, 1, false, force),
      selKeys(nullptr, L"sel.keys", kit::CoordButtonInfo{}, force) {}

// The result points into this model, so it must not be deleted or kept beyond it.
ProfileModel::ProfileGroup* ProfileModel::Profile(int index) {
  switch (index) {
    case 0:
      return &profile0;
    case 1:
      return &profile1;
    case 2:
      return &profile2;
    default:
      return nullptr;
  }
}

}  // namespace kestrava
