// UpgradeProgressEvent: how the upgrade's reports (upgrade_event_sink.h) travel to the window,
// as a notification-centre event delivered on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

#include "kit/kit_event.h"
#include "updater/upgrade_event_sink.h"

namespace kestrava::updater {

struct UpgradeProgressEvent : kit::KitEvent {
  UpgradeProgressEvent(int eventState, intptr_t eventData)
      : KitEvent(kUpgradeProgressEventId, QString::fromLatin1(kUpgradeProgressEventName)),
        state(eventState),
        data(eventData) {}

  int state;               // UpgradeState
  intptr_t data;           // by state: a progress value, or a constant wide string for kStateText
  UpgradeFailure failure;  // kStateFailure only
};

}  // namespace kestrava::updater
