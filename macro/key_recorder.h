// The macro editor's keystroke recorder: while recording is on it turns the key events of the
// keyboard hook into the events of the selected macro, or captures the one key of a single-key
// assignment, and swallows them so that other programs do not see the keys.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/model_records.h"
#include "core/profile_model.h"
#include "macro/keyboard_hook.h"
#include "platform/keyboard_hook_service.h"

namespace kestrava::macro {

// The editor's key list as the recorder sees it: the adapter over the working list and the
// list view that shows it.
class RecorderKeyList {
 public:
  virtual ~RecorderKeyList() = default;
  // Tells the adapter's observers that the working list changed.
  virtual void NotifyDataChanged() = 0;
  // Scrolls the list view vertically to its end (position 1000000, past any list's end).
  virtual void ScrollToEnd() = 0;
};

// The keyboard image as the recorder sees it.
class RecorderKeyImage {
 public:
  virtual ~RecorderKeyImage() = default;
  // Whether the image has a key with this identifier (a key usage).
  virtual bool HasKey(int id) const = 0;
};

class KeyRecorder {
 public:
  // Milliseconds of a steady clock; the recorder only takes differences.
  using Clock = std::function<int64_t()>;
  static constexpr int64_t kNoEvent = -1;

  // model: the main window's model. workingList: the editor's list being recorded into (the key
  // adapter's items). Registers with hook and unregisters on destruction. list and image may be
  // null. clock empty: the steady clock.
  KeyRecorder(ProfileModel& model, ShapeVector<RecordItem>& workingList, RecorderKeyList* list,
              RecorderKeyImage* image, KeyboardHook& hook, Clock clock = {});
  ~KeyRecorder();
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // The editor's window initialisation: no event recorded yet.
  void ResetTicks() { recordTicks_.store(kNoEvent, std::memory_order_relaxed); }
  int64_t RecordTicks() const { return recordTicks_.load(std::memory_order_relaxed); }

  // The hook callback; true swallows the event. Runs on the hook's thread while the notifier
  // may store new values into the model's properties, so it reads and writes them only through
  // copies and whole-value stores.
  bool OnKeyRecord(const platform::KeyEvent& event);

 private:
  bool CaptureSingleKey(const platform::KeyEvent& event);
  bool RecordEvent(const platform::KeyEvent& event, const RecordParam& params);
  // Stores into the last event of the list the delay since the previous event, by delay mode.
  void StorePreviousDelay(const RecordParam& params, int64_t now);

  ProfileModel& model_;
  ShapeVector<RecordItem>& workingList_;
  RecorderKeyList* const list_;
  RecorderKeyImage* const image_;
  KeyboardHook& hook_;
  const Clock clock_;
  std::atomic<int64_t> recordTicks_{kNoEvent};
};

}  // namespace kestrava::macro
