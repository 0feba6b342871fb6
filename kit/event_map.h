// A window's event map: which handler takes which event, by the sender's name or by a range of
// sender ids. Names are compared exactly, and a name is tested before the id ranges; the first
// entry that matches takes the event.
//
//     map.OnName(kEventCommand, "btn_close", [this](const KitEvent&) { close(); })
//        .OnIds(kEventCommand, 65607, 65613, [this](const KitEvent& e) { PickColor(e.senderId); });
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "kit/kit_event.h"

namespace kestrava::kit {

class EventMap {
 public:
  using Handler = std::function<void(const KitEvent&)>;

  EventMap& OnName(int eventId, const QString& senderName, Handler handler);
  EventMap& OnIds(int eventId, int firstId, int lastId, Handler handler);
  // Every event with this id, whatever sent it (notification-centre events).
  EventMap& On(int eventId, Handler handler);

  // True when an entry took the event.
  bool Dispatch(const KitEvent& event) const;

 private:
  struct ByName {
    int eventId;
    QString name;
    Handler handler;
  };
  struct ByIds {
    int eventId;
    int first;
    int last;
    Handler handler;
  };

  std::vector<ByName> names_;
  std::vector<ByIds> ranges_;
  std::vector<std::pair<int, Handler>> any_;
};

}  // namespace kestrava::kit
