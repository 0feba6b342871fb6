// The HID interfaces and top-level collections the emulated keyboard presents, with their
// Windows-form interface paths, capabilities and strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::emulator {

inline constexpr uint16_t kSimVendorId = 0x1a2c;
inline constexpr uint16_t kSimProductId = 0x8b03;

// The one collection that carries feature report 7.
inline constexpr int kVendorInterface = 1;
inline constexpr int kVendorCollection = 7;

// The instance part of every path, between the hardware id and the class GUID.
inline constexpr std::string_view kSimInstance = "kbsim";
// Interface class GUID of HID devices, as Windows writes it into interface paths.
inline constexpr std::string_view kHidClassGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

struct KeyboardInterface {
  int interfaceNumber = 0;
  int collection = 0;  // 0: the interface has a single collection and its path no &colXX
  std::string path;    // ASCII
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
};

// Interface 0 (the plain boot keyboard), then interface 1 collections 1 to 7, in the order
// Windows lists them.
const std::vector<KeyboardInterface>& KeyboardInterfaces();

// The entry whose path equals path, ignoring ASCII case as Windows does.
std::optional<KeyboardInterface> FindKeyboardInterface(std::string_view path);

// The path of an interface: \\?\hid#vid_1a2c&pid_8b03&mi_01&col07#kbsim#{guid}.
std::string KeyboardInterfacePath(int interfaceNumber, int collection);

inline constexpr std::string_view kSimManufacturer = "Kbsim";
inline constexpr std::string_view kSimProduct = "Kbsim Gaming Keyboard";
inline constexpr std::string_view kSimLoaderProduct = "Kbsim Keyboard Loader";

}  // namespace kestrava::emulator
