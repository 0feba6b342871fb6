// The kit's events: what a named control did (a click, a slider moved, a selection changed), each
// carrying the sender's id and name, so that a window's event map is a short table of names, id
// ranges and handlers (event_map.h). Events of the notification centre derive from KitEvent and
// add their own data.
#pragma once

#include <QObject>
#include <QString>

#include "kit/named_ids.h"

namespace kestrava::kit {

// Event ids and names.
inline constexpr int kEventCommand = 10000;         // a button or another clickable control
inline constexpr int kEventMenuCommand = 10001;     // a menu command; sender id and value: its id
inline constexpr int kEventSliderPos = 10010;       // the user moved a slider; value: new position
inline constexpr int kEventComboSelChange = 10020;  // value: the selected index
inline constexpr int kEventTabSelChanged = 10030;   // value: the new page index
inline constexpr int kEventEditChange = 10040;      // an edit's text changed
inline constexpr int kEventKeyEnter = 10000500;     // Enter went down in an edit

inline constexpr const char* kEventCommandName = "on_command";
inline constexpr const char* kEventMenuCommandName = "on_menu_command";
inline constexpr const char* kEventSliderPosName = "on_slider_pos";
inline constexpr const char* kEventComboSelChangeName = "on_combo_sel_change";
inline constexpr const char* kEventTabSelChangedName = "on_tab_sel_changed";
inline constexpr const char* kEventEditChangeName = "on_edit_change";
inline constexpr const char* kEventKeyEnterName = "on_key_enter";

struct KitEvent {
  KitEvent(int eventId, QString eventName) : id(eventId), name(std::move(eventName)) {}
  virtual ~KitEvent() = default;

  int id;        // one of the ids above, or one registered with the notification centre
  QString name;  // the event's name, e.g. "on_command"
  int senderId = kNoId;
  QString senderName;
  QObject* sender = nullptr;  // null for events raised away from a control
  int value = 0;              // see the event ids
};

}  // namespace kestrava::kit
