/*
 * Reads an attribute by peeling off spaces, sign and 0x prefix in that order, then converting the
 * bare digits in 64 bits and checking the range of int.
 */
#include "ui/attribute_number.h"

#include <cstdint>
#include <cstdio>

#include "core/diagnostics.h"

namespace kestrava::ui {

namespace {
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;
}  // namespace

std::optional<int> ParseAttributeNumber(const QString& text) {
  QString digits = text.trimmed();
  bool negative = false;
  if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
    negative = digits.startsWith(u'-');
    digits.remove(0, 1);
  }
  int base = kDecimal;
  // The sign is already gone, so "-0x10" gives -16, while "0x-10" fails at the digit check.
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = kHexadecimal;
    digits.remove(0, 2);
  }
  // toLongLong would take a second sign or spaces inside; only plain digits are a number here.
  for (QChar c : digits) {
    if (!(c.isDigit() || (base == kHexadecimal && QStringLiteral("abcdefABCDEF").contains(c)))) {
      return std::nullopt;
    }
  }
  bool ok = false;
  const long long magnitude = digits.toLongLong(&ok, base);
  // Catches text with no digits left, such as "", "-" or "0x", and numbers beyond 64 bits.
  if (!ok) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  // "0xFFFFFFFF" is 4294967295 here and is refused, not wrapped to -1.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

int AttributeNumberOr(const QString& text, int fallback, const char* control,
                      const char* attribute) {
  // Tests for presence, not value, so "0" yields 0 and no warning.
  if (std::optional<int> value = ParseAttributeNumber(text)) return *value;
  WarnPrint("%s: attribute \"%s\" is not a number: \"%s\"; using %d\n", control, attribute,
            text.toUtf8().constData(), fallback);
  return fallback;
}

}  // namespace kestrava::ui
