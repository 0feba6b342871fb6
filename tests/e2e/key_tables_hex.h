// The key tables A and B as the hex digits the two-program test and its reader pass between
// them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "device/keyboard_protocol.h"

namespace kestrava::testing {

inline std::string KeyTablesHex(const device::KeyTables& tables) {
  std::string text;
  char digits[3];
  for (const auto* table : {&tables.tableA, &tables.tableB}) {
    for (uint8_t byte : *table) {
      std::snprintf(digits, sizeof digits, "%02x", byte);
      text += digits;
    }
  }
  return text;
}

}  // namespace kestrava::testing
