// The emulated keyboard as a HID transport inside this process, around a model the caller
// keeps: enumeration, opening by path and reports go straight to the model.

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/keyboard.h"
#include "emulator/keyboard_interfaces.h"
#include "emulator/sim_protocol.h"
#include "emulator/sim_transport.h"

namespace kestrava::emulator {
namespace {

// Interfaces enumerate as present and enabled (SPINT_ACTIVE).
constexpr uint32_t kInterfaceActive = 1;

class InProcessConnection : public platform::HidConnection {
 public:
  InProcessConnection(std::shared_ptr<Keyboard> keyboard, KeyboardInterface info,
                      uint64_t generation, uint32_t accessMode)
      : keyboard_(std::move(keyboard)),
        info_(std::move(info)),
        generation_(generation),
        accessMode_(accessMode) {}

  bool GetFeature(uint8_t* report, size_t length) override {
    if (!(accessMode_ & platform::kGenericRead)) {
      NoteError("get feature: not opened for reading");
      return false;
    }
    if (keyboard_->GetFeature(generation_, info_.interfaceNumber, info_.collection, report,
                              length)) {
      return true;
    }
    NoteError("get feature: " + keyboard_->FailedReportReason(generation_));
    return false;
  }

  bool SetFeature(const uint8_t* report, size_t length) override {
    if (!(accessMode_ & platform::kGenericWrite)) {
      NoteError("set feature: not opened for writing");
      return false;
    }
    if (keyboard_->SetFeature(generation_, info_.interfaceNumber, info_.collection, report,
                              length)) {
      return true;
    }
    NoteError("set feature: " + keyboard_->FailedReportReason(generation_));
    return false;
  }

  bool GetAttributes(platform::HidAttributes& out) override {
    // Only the version comes from the model, the ids being constants; without one, out is left
    // untouched.
    const auto version = keyboard_->DeviceVersion(generation_);
    if (!version) return false;
    out = platform::HidAttributes{kSimVendorId, kSimProductId, *version};
    return true;
  }

  bool GetCaps(platform::HidCaps& out) override {
    // The version itself is not used. The call asks whether the model still answers for this
    // generation, since info_ was copied at opening and would otherwise be reported regardless.
    if (!keyboard_->DeviceVersion(generation_)) return false;
    out = platform::HidCaps{info_.usage, info_.usagePage, info_.inputReportByteLength,
                            info_.outputReportByteLength, info_.featureReportByteLength};
    return true;
  }

  std::optional<std::wstring> SerialNumber() override { return std::nullopt; }

  std::optional<std::wstring> Manufacturer() override {
    // The same test as in GetCaps, as the manufacturer is a constant too.
    if (!keyboard_->DeviceVersion(generation_)) return std::nullopt;
    return WidePathFromUtf8(kSimManufacturer);
  }

  std::optional<std::wstring> Product() override {
    const auto product = keyboard_->ProductString(generation_);
    if (!product) return std::nullopt;
    return WidePathFromUtf8(*product);
  }

  // The emulated keyboard sends and takes no interrupt reports.
  long ReadInput(uint8_t*, size_t, int) override { return 0; }
  long WriteOutput(const uint8_t*, size_t, int) override { return 0; }

  // Every in-process keyboard has the same paths; only this process can reach this one.
  std::wstring DeviceIdentity() const override {
    // The process id tells processes apart and the model's address tells keyboards within one
    // apart. Connections to the same model share an identity, and keyboard_ keeps the address from
    // being reused while this connection lives.
    return L"in-process keyboard " + std::to_wstring(::getpid()) + L" " +
           std::to_wstring(reinterpret_cast<uintptr_t>(keyboard_.get()));
  }

 private:
  std::shared_ptr<Keyboard> keyboard_;
  KeyboardInterface info_;
  uint64_t generation_;
  uint32_t accessMode_;
};

class InProcessTransport : public platform::HidTransport {
 public:
  explicit InProcessTransport(std::shared_ptr<Keyboard> keyboard)
      : keyboard_(std::move(keyboard)) {}

  std::vector<platform::HidInterface> Enumerate() override {
    std::vector<platform::HidInterface> list;
    // The model is asked afresh on each call and nothing is cached, so the list follows what is
    // present at that moment.
    for (const std::string& p : keyboard_->PresentPaths()) {
      list.push_back(platform::HidInterface{WidePathFromUtf8(p), kInterfaceActive});
    }
    return list;
  }

  std::unique_ptr<platform::HidConnection> Open(const std::wstring& path,
                                                uint32_t accessMode) override {
    auto info = FindKeyboardInterface(Utf8FromWidePath(path));
    if (!info) return nullptr;  // not a path of the keyboard's
    const auto generation = keyboard_->OpenHandle();
    if (!generation) {
      platform::SetLastOpenError("no such device (the keyboard is unplugged)");
      return nullptr;
    }
    return std::make_unique<InProcessConnection>(keyboard_, std::move(*info), *generation,
                                                 accessMode);
  }

 private:
  std::shared_ptr<Keyboard> keyboard_;
};

}  // namespace

// A null keyboard gives a null transport, because the methods above use the model without testing
// it.
std::shared_ptr<platform::HidTransport> InProcessSimTransport(std::shared_ptr<Keyboard> keyboard) {
  if (!keyboard) return nullptr;
  return std::make_shared<InProcessTransport>(std::move(keyboard));
}

}  // namespace kestrava::emulator
