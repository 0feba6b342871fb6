// The plain value records that the model's properties hold: key regions of the keyboard image,
// the keyboard's identity, macros and their events, editor parameters, media keys and key
// combinations. Equality is what suppresses writes of an unchanged value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/shape_vector.h"

namespace kestrava {

// Identity of the keyboard interface: "mi_" and "col" of the interface path for the last two.
struct UsbInfo {
  int vid = 0;
  int pid = 0;
  int interface = 0;
  int subdevice = 0;
  bool operator==(const UsbInfo&) const = default;
};

enum AssignType : int { Macro = 0, SingleKey = 1, MediaKey = 2, FunctionKey = 3 };
enum DelayMode : int { RealDelay = 0, FixedDelay = 1, NoDelay = 2 };

// One key event of a macro. code is a USB HID keyboard usage (low byte meaningful); state 1 is
// a press; delay is the pause after this event in milliseconds.
struct RecordItem {
  int code = 0;
  int state = 0;
  int delay = 0;
  std::wstring name;
  bool operator==(const RecordItem&) const = default;
};

// One named macro or assignment. Its events live in an unnamed property so that the editor can
// bind its list operations like any other property's.
struct RecordGroup {
  int code = 0;
  int type = 0;
  std::wstring name;
  ShapeVector<RecordItem> items;

  RecordGroup() = default;
  RecordGroup(int code, int type, std::wstring name, std::vector<RecordItem> events = {})
      : code(code), type(type), name(std::move(name)), items(nullptr, nullptr, &events, 1) {}
  RecordGroup(const RecordGroup& other) = default;
  RecordGroup& operator=(const RecordGroup& other) = default;

  bool operator==(const RecordGroup& other) const {
    if (code != other.code || type != other.type || name != other.name) return false;
    auto mine = items.Load();
    auto theirs = other.items.Load();
    return *mine == *theirs;
  }
};

// The macro editor's settings and those of the next transfer. group is the index of the
// selected RecordGroup, -1 when none.
struct RecordParam {
  int type = 0;
  int repeat = 1;
  int delay = 10;
  int mode = 0;
  int media = 0;
  int function = 0;
  int skcode = 0;
  int group = 0;
  bool operator==(const RecordParam&) const = default;
};

// One entry of the media-key list of the settings file.
struct MacroFuncKey {
  std::wstring name;
  int code = 0;
  std::wstring path;
  std::wstring argm;
  bool operator==(const MacroFuncKey&) const = default;
};

// One entry of the key-combination list: the keys' usages in pressing order (first) with a
// second number that is kept but used nowhere.
struct MacroCombKey {
  std::wstring name;
  std::vector<std::pair<int, int>> pairs;
  bool operator==(const MacroCombKey&) const = default;
};

}  // namespace kestrava

namespace kestrava::kit {

struct KeyRect {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive
  bool operator==(const KeyRect&) const = default;
};

// One key region of the keyboard image. id is the key's USB HID usage.
struct CoordButtonInfo {
  int id = -1;
  int value = 0;
  std::wstring name;
  KeyRect rect;
  uint32_t color = 0xFFFFFF;
  std::wstring tip;
  int checked = 0;
  int hot = 0;
  int pressed = 0;
  int reserved = 1;
  bool operator==(const CoordButtonInfo&) const = default;
};

}  // namespace kestrava::kit
