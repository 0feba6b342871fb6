// The one exception of the property family: an element index outside the stored array.
#pragma once

#include <string>

namespace kestrava {

class ShapeException {
 public:
  ShapeException(int arrayLength, int accessIndex);

  const std::wstring& Message() const { return message_; }

 private:
  std::wstring message_;
};

}  // namespace kestrava
