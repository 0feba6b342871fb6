/*
 * Keeps a window's handlers in three lists and picks one for an event. The adders append in call
 * order and return the map so that calls chain; Dispatch tries names, then id ranges, then entries
 * on event id alone, and stops at the first match.
 */
#include "kit/event_map.h"

namespace kestrava::kit {

EventMap& EventMap::OnName(int eventId, const QString& senderName, Handler handler) {
  names_.push_back({eventId, senderName, std::move(handler)});
  return *this;
}

EventMap& EventMap::OnIds(int eventId, int firstId, int lastId, Handler handler) {
  ranges_.push_back({eventId, firstId, lastId, std::move(handler)});
  return *this;
}

EventMap& EventMap::On(int eventId, Handler handler) {
  any_.emplace_back(eventId, std::move(handler));
  return *this;
}

bool EventMap::Dispatch(const KitEvent& event) const {
  // An unnamed sender skips this list, so an entry with an empty name takes nothing.
  if (!event.senderName.isEmpty()) {
    for (const ByName& entry : names_) {
      if (entry.eventId == event.id && entry.name == event.senderName) {
        entry.handler(event);
        return true;
      }
    }
  }
  // Both ends count: 65607 to 65613 covers seven ids.
  for (const ByIds& entry : ranges_) {
    if (entry.eventId == event.id && event.senderId >= entry.first &&
        event.senderId <= entry.last) {
      entry.handler(event);
      return true;
    }
  }
  for (const auto& [eventId, handler] : any_) {
    if (eventId == event.id) {
      handler(event);
      return true;
    }
  }
  return false;
}

}  // namespace kestrava::kit
