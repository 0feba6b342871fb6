// kestrava's named-identifier table: the 92 control names of its layouts and their numeric ids,
// registered once at start. The ids that window code compares are named here as well.
#pragma once

#include <span>

#include "kit/named_ids.h"

namespace kestrava::ui {

// The whole table, sorted by name.
std::span<const kit::NamedId> KestravaNamedIds();

// Main window.
inline constexpr int kIdTitle = 65536;
inline constexpr int kIdBtnMore = 65537;
inline constexpr int kIdBtnMin = 65538;
inline constexpr int kIdTabFuncSelection = 65539;
inline constexpr int kIdImgKeyboard = 65540;
inline constexpr int kIdTabProfileSel = 65541;
inline constexpr int kIdBtnRestoreFactory = 65542;
inline constexpr int kIdCbxInLv = 65543;
inline constexpr int kIdVersion = 65544;

// Profile pages.
inline constexpr int kIdCmbProfile0Mode = 65588;
inline constexpr int kIdBarProfileSpeed0 = 65590;
inline constexpr int kIdBarProfile0Speed = 65591;
inline constexpr int kIdBarProfileBrightness0 = 65592;
inline constexpr int kIdBarProfile0Brightness = 65593;
inline constexpr int kIdCmbProfile1Mode = 65601;
inline constexpr int kIdBarProfileSpeed1 = 65602;
inline constexpr int kIdBarProfile1Speed = 65603;
inline constexpr int kIdBarProfileBrightness1 = 65604;
inline constexpr int kIdBarProfile1Brightness = 65605;
inline constexpr int kIdGpProfile1Color = 65606;
inline constexpr int kIdRadioProfile1Color0 = 65607;
inline constexpr int kIdRadioProfile1Color6 = 65613;
inline constexpr int kIdCmbProfile2Mode = 65614;
inline constexpr int kIdBarProfileSpeed2 = 65615;
inline constexpr int kIdBarProfile2Speed = 65616;
inline constexpr int kIdBarProfileBrightness2 = 65617;
inline constexpr int kIdBarProfile2Brightness = 65618;
inline constexpr int kIdGpProfile2Color = 65619;
inline constexpr int kIdRadioProfile2Color0 = 65620;
inline constexpr int kIdRadioProfile2Color6 = 65626;

// Macro editor. Its delete button also names the way the editor was closed: closing it with the
// button deletes the key's assignment.
inline constexpr int kIdEditMacroRepeatTimes = 65569;
inline constexpr int kIdEditMacroDelayTime = 65570;
inline constexpr int kIdChkMacroRealyDelay = 65571;
inline constexpr int kIdChkMacroFixedDelay = 65572;
inline constexpr int kIdChkMacroNoDelay = 65573;
inline constexpr int kIdCmbMediaKeys = 65577;
inline constexpr int kIdCmbFunctionKeys = 65578;
inline constexpr int kIdBtnDelete = 65580;

}  // namespace kestrava::ui
