#include "macro/pc_playback.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "macro/key_name_table.h"

namespace kestrava::macro {

namespace {

bool SameEvent(const RecordItem& a, const RecordItem& b) {
  return a.code == b.code && a.state == b.state && a.delay == b.delay;
}

}  // namespace

PcPlayback::PcPlayback(ProfileModel& model, const device::HidDevice& device, WorkerThread& worker,
                       std::shared_ptr<platform::KeyInjection> injection, DelayWait wait)
    : model_(model),
      device_(device),
      worker_(worker),
      injection_(injection ? std::move(injection) : platform::SystemKeyInjection()),
      wait_(std::move(wait)) {}

bool PcPlayback::OnKeyPlayback(const platform::KeyEvent& event) {
  if (event.extraInfo == platform::kInjectedMarker) return false;  // our own synthetic keys

  const int usage =
      KeyNameTable::UsageOf(KeyNameTable::FindByVirtualKey(event.virtualKey, event.extended));
  if (model_.recordParams.Get(0).type == AssignType::SingleKey) {
    // The editor is capturing a single key: every key event updates it and passes.
    model_.recordParams.Modify([&](RecordParam* values, int count) {
      if (count > 0) values[0].skcode = usage;
    });
    model_.recordParams.Notify(kNoParam, kIfChanged, kScopeAll);
    return false;
  }
  if (!device_.IsOpen()) return false;

  auto groups = model_.recordGroup.Load();
  if (groups->empty()) return false;
  for (const RecordGroup& group : (*groups)[0]) {
    if (group.code != usage) continue;
    auto itemsValue = group.items.Load();
    static const std::vector<RecordItem> kNoItems;
    const std::vector<RecordItem>& items = itemsValue->empty() ? kNoItems : (*itemsValue)[0];
    switch (group.type) {
      case AssignType::Macro:
        // The key's own events never pass; the macro starts when the key is released.
        if (event.message == platform::kKeyUp) {
          for (const RecordItem& item : items) Enqueue(item);
        }
        return true;
      case AssignType::SingleKey:
      case AssignType::MediaKey: {
        if (items.empty()) continue;
        const int code = items.front().code;
        if (group.type == AssignType::MediaKey && code >= kFirstPcActionCode) {
          auto mediaKeys = model_.functionKey.Load();
          const bool listed =
              !mediaKeys->empty() &&
              std::any_of((*mediaKeys)[0].begin(), (*mediaKeys)[0].end(),
                          [&](const MacroFuncKey& key) { return key.code == code; });
          if (listed) return true;
          continue;
        }
        if (event.IsPress()) {
          SendKey(code, false);
        } else if (event.IsRelease()) {
          SendKey(code, true);
        }
        return true;
      }
      case AssignType::FunctionKey:
        return PlayFunctionKey(event, group);
      default:
        continue;
    }
  }
  return false;
}

bool PcPlayback::PlayFunctionKey(const platform::KeyEvent& event, const RecordGroup& group) {
  auto itemsValue = group.items.Load();
  if (event.IsPress()) {
    {
      std::lock_guard lock(worker_.UserLock());
      // A key repeat while the combination's presses are still queued adds nothing.
      if (!queue_.empty() && SameEvent(queue_.back(), lastQueuedPress_)) return true;
    }
    if (!itemsValue->empty()) {
      for (const RecordItem& item : (*itemsValue)[0]) {
        if (item.state == 0) continue;
        Enqueue(item);
        lastQueuedPress_ = item;
      }
    }
  } else if (event.IsRelease()) {
    if (!itemsValue->empty()) {
      for (const RecordItem& item : (*itemsValue)[0]) {
        if (item.state == 0) Enqueue(item);
      }
    }
    lastQueuedPress_ = RecordItem{};
  }
  return true;
}

void PcPlayback::Enqueue(const RecordItem& item) {
  {
    std::lock_guard lock(worker_.UserLock());
    queue_.push_back(item);
  }
  worker_.Wake();
}

bool PcPlayback::HasQueuedEvents() {
  std::lock_guard lock(worker_.UserLock());
  return !queue_.empty();
}

void PcPlayback::SendKey(int usage, bool release) {
  // The events hold keyboard usages; the system takes virtual keys.
  const KeyNameEntry* entry = KeyNameTable::FindByUsage(static_cast<uint32_t>(usage & 0xFF));
  if (!entry) return;  // a key the table does not know cannot be typed
  const uint32_t virtualKey = entry->vk & 0xFFu;
  const bool extended = (entry->vk & KeyNameTable::kExtendedFlag) != 0;
  injection_->SendKey(virtualKey, extended, release, platform::kInjectedMarker);
}

void PcPlayback::PlaybackTick() {
  RecordItem first;
  {
    std::lock_guard lock(worker_.UserLock());
    if (queue_.empty()) return;
    first = queue_.front();
  }
  SendKey(first.code, first.state == 0);
  const auto delay = std::min<uint64_t>(static_cast<uint32_t>(first.delay),
                                        static_cast<uint64_t>(kLongestPlaybackDelay.count()));
  Wait(std::chrono::milliseconds(delay));
  std::lock_guard lock(worker_.UserLock());
  if (!queue_.empty()) queue_.pop_front();  // Stop may have emptied it meanwhile
}

void PcPlayback::Wait(std::chrono::milliseconds delay) {
  if (delay.count() <= 0 || stopping_.load(std::memory_order_acquire)) return;
  if (wait_) {
    wait_(delay);
    return;
  }
  // One wake-up at the end of the delay, or at once when shutdown comes first.
  std::unique_lock lock(stopMutex_);
  stopped_.wait_for(lock, delay, [this] { return stopping_.load(std::memory_order_acquire); });
}

void PcPlayback::Stop() {
  // Empty the queue first: a worker cut short in its delay then finds nothing more to send.
  {
    std::lock_guard lock(worker_.UserLock());
    queue_.clear();
  }
  {
    std::lock_guard lock(stopMutex_);
    stopping_.store(true, std::memory_order_release);
  }
  stopped_.notify_all();
}

std::vector<RecordItem> PcPlayback::QueuedEvents() {
  std::lock_guard lock(worker_.UserLock());
  return std::vector<RecordItem>(queue_.begin(), queue_.end());
}

}  // namespace kestrava::macro
