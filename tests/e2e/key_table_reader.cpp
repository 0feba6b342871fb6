// A second program of ours talking to the keyboard: opens it through the process's HID
// transport (the emulated keyboard when KESTRAVA_SIM names its socket), reads the key tables
// again and again as both programs' device code does, and checks every read.
//
//   key_table_reader READS EXPECTED
//
// EXPECTED: the 28 bytes of tables A and B as 56 hex digits. Exit 0 when every read matched,
// 1 when one did not (each printed), 2 on bad usage or no keyboard.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/hid_device.h"
#include "device/keyboard_protocol.h"
#include "tests/e2e/key_tables_hex.h"

namespace {

constexpr int kVendorId = 0x1A2C;
constexpr int kProductId = 0x8B03;
constexpr int kInterface = 1;
constexpr int kCollection = 7;
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrava::device;
  if (argc != 3) {
    std::fprintf(stderr, "usage: key_table_reader READS EXPECTED\n");
    return kUsageError;
  }
  const int reads = std::atoi(argv[1]);
  const std::string expected = argv[2];
  HidDevice device;
  if (reads <= 0 || !device.Open(kVendorId, {kProductId}, kInterface, kCollection)) {
    std::fprintf(stderr, "key_table_reader: no keyboard or no reads\n");
    return kUsageError;
  }
  int wrong = 0;
  for (int i = 0; i < reads; ++i) {
    const std::string read = kestrava::testing::KeyTablesHex(ReadKeyTables(device));
    if (read != expected) {
      std::printf("read %d: %s\n", i, read.c_str());
      ++wrong;
    }
  }
  return wrong == 0 ? 0 : 1;
}
