#include "macro/key_recorder.h"

#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include "macro/key_name_table.h"

namespace kestrava::macro {

namespace {

int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ClampToInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

KeyRecorder::KeyRecorder(ProfileModel& model, ShapeVector<RecordItem>& workingList,
                         RecorderKeyList* list, RecorderKeyImage* image, KeyboardHook& hook,
                         Clock clock)
    : model_(model),
      workingList_(workingList),
      list_(list),
      image_(image),
      hook_(hook),
      clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {
  hook_.Register(this, [this](const platform::KeyEvent& event) { return OnKeyRecord(event); });
}

KeyRecorder::~KeyRecorder() { hook_.Unregister(this); }

bool KeyRecorder::OnKeyRecord(const platform::KeyEvent& event) {
  if (!model_.startRecord.Get(0)) return false;
  const RecordParam params = model_.recordParams.Get(0);
  if (params.type != AssignType::Macro) {
    if (params.type != AssignType::SingleKey) return false;
    return CaptureSingleKey(event);
  }
  try {
    return RecordEvent(event, params);
  } catch (const std::exception&) {
    return true;  // a recorded key is swallowed even when its recording failed
  }
}

bool KeyRecorder::CaptureSingleKey(const platform::KeyEvent& event) {
  if (!event.IsPress()) return false;
  // The picture's keys are identified by their usages, so the key is looked up by the usage of
  // the event's virtual key: asking by the virtual-key code itself would find the wrong key, or
  // none at all for keys such as F1 (virtual key 0x70, usage 0x3A).
  const int usage =
      KeyNameTable::UsageOf(KeyNameTable::FindByVirtualKey(event.virtualKey, event.extended));
  if (usage != 0 && image_ && image_->HasKey(usage)) {
    model_.recordParams.Modify([&](RecordParam* values, int count) {
      if (count > 0) values[0].skcode = usage;
    });
    model_.recordParams.Notify(kNoParam, kIfChanged, kScopeAll);
  }
  return true;
}

void KeyRecorder::StorePreviousDelay(const RecordParam& params, int64_t now) {
  int delay = 0;
  switch (params.mode) {
    case DelayMode::RealDelay: {
      const int64_t previous = recordTicks_.load(std::memory_order_relaxed);
      // Nothing was recorded since the editor opened: there is no time to measure, and the
      // last event keeps the delay it has.
      if (previous == kNoEvent) return;
      delay = ClampToInt(now - previous);
      break;
    }
    case DelayMode::FixedDelay:
      delay = params.delay;
      break;
    default:
      break;
  }
  workingList_.Modify([&](std::vector<RecordItem>* values, int count) {
    if (count > 0 && !values[0].empty()) values[0].back().delay = delay;
  });
}

bool KeyRecorder::RecordEvent(const platform::KeyEvent& event, const RecordParam& params) {
  const bool press = event.IsPress();
  if (!press && !event.IsRelease()) return true;
  const int64_t now = clock_();
  const bool empty = workingList_.Size() == 0;
  // A release whose press was not recorded is swallowed and left out.
  if (!press && empty) return true;
  if (!empty) StorePreviousDelay(params, now);

  const KeyNameEntry* entry = KeyNameTable::FindByVirtualKey(event.virtualKey, event.extended);
  RecordItem item;
  item.code = KeyNameTable::UsageOf(entry) & 0xFF;
  item.state = press ? 1 : 0;
  item.delay = 0;
  item.name = KeyNameTable::LabelOf(entry);
  workingList_.Append(item);
  if (!press && list_) list_->ScrollToEnd();

  const int group = params.group;
  if (group >= 0 && group < model_.recordGroup.Size()) {
    // Taken over here rather than inside Modify, which holds the groups' value lock: that lock
    // is a leaf, and taking over the list takes the list's own locks.
    ShapeVector<RecordItem> events;
    events = workingList_;
    model_.recordGroup.Modify([&](std::vector<RecordGroup>* values, int count) {
      // Checked again on the value being changed: the groups may have changed meanwhile.
      if (count > 0 && group < static_cast<int>(values[0].size())) {
        values[0][static_cast<size_t>(group)].items = events;
      }
    });
    model_.recordParams.NotifyOthers(kNoParam, kIfChanged);
  }
  if (list_) list_->NotifyDataChanged();
  recordTicks_.store(now, std::memory_order_relaxed);
  return true;
}

}  // namespace kestrava::macro
