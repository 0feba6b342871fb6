// An open hidraw node seen through one of its top-level collections: feature reports by the
// kernel's HID ioctls, input and output reports by read and write, identity from sysfs.
#pragma once

#include <optional>
#include <string>

#include "platform/hid_transport.h"
#include "platform/linux/hidraw_node.h"

namespace kestrava::platform {

class HidrawConnection : public HidConnection {
 public:
  // Takes ownership of fd, opened from file; fd -1 makes a connection that answers queries only.
  HidrawConnection(int fd, std::string file, HidrawNode node, std::optional<size_t> collection);
  ~HidrawConnection() override;
  HidrawConnection(const HidrawConnection&) = delete;
  HidrawConnection& operator=(const HidrawConnection&) = delete;

  bool GetFeature(uint8_t* report, size_t length) override;
  bool SetFeature(const uint8_t* report, size_t length) override;
  bool GetAttributes(HidAttributes& out) override;
  bool GetCaps(HidCaps& out) override;
  std::optional<std::wstring> SerialNumber() override;
  std::optional<std::wstring> Manufacturer() override;
  std::optional<std::wstring> Product() override;
  long ReadInput(uint8_t* buffer, size_t length, int timeoutMs) override;
  long WriteOutput(const uint8_t* buffer, size_t length, int timeoutMs) override;

 private:
  // Notes why a feature call cannot be made at all; true then.
  bool RefusesFeatureCall(const char* call, const uint8_t* report, size_t length);
  void NoteCallFailed(const char* call, size_t length, int error);
  // Whether an input report read from the node belongs to this connection's collection.
  bool IsOurInputReport(uint8_t reportId) const;

  int fd_;
  std::string file_;  // the device node, for the reasons of failures
  HidrawNode node_;
  std::optional<size_t> collection_;  // index into node_.descriptor.collections
};

}  // namespace kestrava::platform
