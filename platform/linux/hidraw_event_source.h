// Where the hidraw watch learns that nodes come and go: the udev monitor in the program, a
// stand-in in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kestrava::platform {

struct HidrawEvent {
  enum class Kind { kAdd, kRemove, kOther };
  Kind kind = Kind::kOther;
  std::string node;  // "hidraw3"
};

class HidrawEventSource {
 public:
  virtual ~HidrawEventSource() = default;

  // A descriptor that polls readable when Receive has something.
  virtual int fd() const = 0;

  // The next event; nullopt when what arrived was nothing to report.
  virtual std::optional<HidrawEvent> Receive() = 0;
};

}  // namespace kestrava::platform
