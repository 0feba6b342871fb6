// libFuzzer target for what the system and the keyboard hand the device layer: the interface
// paths, attributes, capabilities and strings of an enumeration, and the replies to the
// version, profile and slot-table requests. Whatever they hold, opening by match and reading
// the keyboard's state end without a fault, strings cut to what a caller's buffer holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "device/hid_device.h"
#include "device/hid_discovery.h"
#include "device/keyboard_protocol.h"
#include "device/pause.h"
#include "platform/hid_transport.h"

namespace {

using kestrava::platform::HidAttributes;
using kestrava::platform::HidCaps;
using kestrava::platform::HidConnection;
using kestrava::platform::HidInterface;
using kestrava::platform::HidTransport;

// Paths are mostly ASCII; a byte above 0x7F stands for a character beyond it.
std::wstring Wide(FuzzedDataProvider& in, size_t maxLength) {
  std::wstring text;
  for (unsigned char c : in.ConsumeRandomLengthString(maxLength)) {
    text.push_back(c < 0x80 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(0x100 + c * 0x101));
  }
  return text;
}

std::optional<std::wstring> MaybeWide(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return Wide(in, 1200);  // past the 511 characters a string is cut to
}

class FuzzedConnection : public HidConnection {
 public:
  explicit FuzzedConnection(FuzzedDataProvider& in) : in_(in) {}
  bool GetFeature(uint8_t* report, size_t length) override {
    const std::vector<uint8_t> bytes = in_.ConsumeBytes<uint8_t>(length);
    std::copy(bytes.begin(), bytes.end(), report);
    return in_.ConsumeBool();
  }
  bool SetFeature(const uint8_t*, size_t) override { return in_.ConsumeBool(); }
  bool GetAttributes(HidAttributes& out) override {
    out.vendorId = in_.ConsumeIntegral<uint16_t>();
    out.productId = in_.ConsumeIntegral<uint16_t>();
    out.versionNumber = in_.ConsumeIntegral<uint16_t>();
    return in_.ConsumeBool();
  }
  bool GetCaps(HidCaps& out) override {
    out.usage = in_.ConsumeIntegral<uint16_t>();
    out.usagePage = in_.ConsumeIntegral<uint16_t>();
    out.inputReportByteLength = in_.ConsumeIntegral<uint16_t>();
    out.outputReportByteLength = in_.ConsumeIntegral<uint16_t>();
    out.featureReportByteLength = in_.ConsumeIntegral<uint16_t>();
    return in_.ConsumeBool();
  }
  std::optional<std::wstring> SerialNumber() override { return MaybeWide(in_); }
  std::optional<std::wstring> Manufacturer() override { return MaybeWide(in_); }
  std::optional<std::wstring> Product() override { return MaybeWide(in_); }
  long ReadInput(uint8_t*, size_t, int) override { return 0; }
  long WriteOutput(const uint8_t*, size_t, int) override { return 0; }
  // One keyboard whatever the path: each identity gets a system-wide lock of its own, and a
  // new one per input would pile up in /dev/shm.
  std::wstring DeviceIdentity() const override { return L"fuzzed keyboard"; }

 private:
  FuzzedDataProvider& in_;
};

class FuzzedTransport : public HidTransport {
 public:
  explicit FuzzedTransport(FuzzedDataProvider& in) : in_(in) {}
  std::vector<HidInterface> Enumerate() override {
    std::vector<HidInterface> interfaces(in_.ConsumeIntegralInRange<size_t>(0, 4));
    for (HidInterface& i : interfaces) i.path = Wide(in_, 200);
    return interfaces;
  }
  std::unique_ptr<HidConnection> Open(const std::wstring&, uint32_t) override {
    if (!in_.ConsumeBool()) return nullptr;
    return std::make_unique<FuzzedConnection>(in_);
  }

 private:
  FuzzedDataProvider& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrava::device;
  static ScopedSleeper noPauses([](std::chrono::milliseconds) {});
  kestrava::SetDiagnosticsEnabled(false);
  FuzzedDataProvider in(data, size);
  auto transport = std::make_shared<FuzzedTransport>(in);

  // The interface and subdevice filters as a settings file may give them.
  const int interfaceNumber = in.ConsumeIntegralInRange(-2, 2);
  const int subdevice = in.ConsumeIntegralInRange(-2, 2);
  for (const HidDeviceInfo& info :
       EnumerateHidDevices(0x1A2C, {0x8B03}, interfaceNumber, subdevice, transport.get())) {
    const std::optional<HidPathIds> ids = ParseHidPath(info.path);
    if (!ids || ids->vid != 0x1A2C || ids->pid != 0x8B03) std::abort();
    if (!MatchesHidFilter(*ids, 0x1A2C, {0x8B03}, interfaceNumber, subdevice)) std::abort();
    for (const auto* text : {&info.serialNumber, &info.manufacturer, &info.product}) {
      if (*text && (*text)->size() > 511) std::abort();
    }
  }

  HidDevice device(kConfigAttempts, transport);
  uint16_t version = 0;
  if (!device.Open(0x1A2C, {0x8B03}, interfaceNumber, subdevice, kDefaultAccessMode, &version)) {
    return 0;
  }
  QueryVersion(device);
  if (std::optional<int> profile = QueryProfile(device)) {
    if (*profile < 0 || *profile > 254) std::abort();
  }
  const KeyTables tables = ReadKeyTables(device);
  // Touch what was read so that nothing is optimised away.
  volatile int sink = tables.activeProfile + tables.macroSlotsUsed + tables.singleSlotsUsed;
  (void)sink;
  return 0;
}
