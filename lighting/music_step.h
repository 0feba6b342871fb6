// What the music mode does with each captured audio block: reduce it to a level step and send
// the keyboard one music frame for the active profile's music mode, exclusive with every
// property handler so that a frame never lands between a command and its reply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/profile_model.h"
#include "device/hid_device.h"

namespace kestrava::lighting {

// The level step 0 to 5 of a sample: its magnitude in steps of 256, banded 0-2, 3-5, 6-8,
// 9-11, 12-13 and 14 or more.
int MusicLevel(int16_t sample);

// The level of a block is the level of its last sample; an empty block is silent.
int MusicLevelOfBlock(const int16_t* samples, size_t count);

class MusicStep {
 public:
  // Both must outlive every call of OnSamples.
  MusicStep(device::HidDevice& device, ProfileModel& model) : device_(device), model_(model) {}

  // One captured block, on the capture thread: holds the notifier's handler lock throughout,
  // sends the frame (level, music mode of the keyboard's active profile in "mode.gp.sel",
  // current colour) unless that is not 0 to 2, waits the frame's 20 ms, and advances the colour
  // timer. A lost frame goes unnoticed; the next block sends the next one.
  void OnSamples(const int16_t* samples, size_t count);

 private:
  device::HidDevice& device_;
  ProfileModel& model_;
};

}  // namespace kestrava::lighting
