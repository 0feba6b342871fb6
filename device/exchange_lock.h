// One exchange with the keyboard at a time, across every program of ours on the machine: a
// command with the replies it asks for and the pause it needs, or a multi-report transfer.
// Between a request and its replies the keyboard answers whoever reads next, so another
// program's reports must not come in between.
#pragma once

#include "device/hid_device.h"
#include "platform/named_lock.h"

namespace kestrava::device {

// Holds the device's exchange lock (HidDevice::ExchangeLockName) from construction to
// destruction. Recursive per thread, so an exchange may be made of smaller ones; taken before
// any per-operation lock of HidDevice, never while one is held.
class ExchangeLock {
 public:
  explicit ExchangeLock(const HidDevice& device) : lock_(device.ExchangeLockName()) {}
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

 private:
  platform::NamedLock lock_;
};

}  // namespace kestrava::device
