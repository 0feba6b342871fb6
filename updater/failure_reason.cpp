#include "updater/failure_reason.h"

#include "core/text.h"
#include "updater/upgrade_texts.h"

namespace kestrava::updater {

std::wstring ReportFailureReason(const device::HidDevice& device, bool removed, bool replugged) {
  // What the updater saw says why in the user's words; the device's own reason, the system
  // call and its text, goes with a refusal, which nothing else explains.
  if (removed) return text::kReasonRemoved;
  if (replugged) return text::kReasonReplugged;
  if (!device.IsOpen()) return text::kReasonNotOpen;
  const std::string why = device.LastError();
  if (why.empty()) return text::kReasonRefused;
  return std::wstring(text::kReasonRefused) + L" (" + WideFromUtf8(why) + L")";
}

}  // namespace kestrava::updater
