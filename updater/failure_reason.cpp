#include "updater/failure_reason.h"

#include "updater/upgrade_texts.h"

namespace kestrava::updater {

std::wstring ReportFailureReason(const device::HidDevice& device, bool removed, bool replugged) {
  // The device tells only whether a call succeeded; what the updater saw says the rest.
  if (removed) return text::kReasonRemoved;
  if (replugged) return text::kReasonReplugged;
  if (!device.IsOpen()) return text::kReasonNotOpen;
  return text::kReasonRefused;
}

}  // namespace kestrava::updater
