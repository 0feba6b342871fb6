// One CreateFileW handle on a HID interface: feature reports and identity through hid.dll,
// input and output reports through overlapped ReadFile and WriteFile.
#pragma once

#include "platform/hid_transport.h"
#include "platform/windows/unique_handle.h"

namespace kestrava::platform {

class WinHidConnection : public HidConnection {
 public:
  explicit WinHidConnection(UniqueHandle handle);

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
  // Runs one overlapped ReadFile or WriteFile to its end, at most timeoutMs (below 0: no limit);
  // a request still pending then is cancelled, so that its buffer is free when we return.
  long Transfer(bool read, void* buffer, DWORD length, int timeoutMs);

  UniqueHandle handle_;
};

}  // namespace kestrava::platform
