/*
 * Formats the index error once, at construction, into the text that handlers of the exception
 * print.
 */
#include "core/shape_exception.h"

#include <cwchar>

namespace kestrava {

ShapeException::ShapeException(int arrayLength, int accessIndex) {
  wchar_t buffer[100];
  int n = std::swprintf(buffer, 100, L"Out of range( array length \"%d\", access index \"%d\"",
                        arrayLength, accessIndex);
  // A negative result means formatting failed; the message is then empty.
  message_.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace kestrava
