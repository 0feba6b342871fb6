// What the HID transport needs from a device's report descriptor: its top-level collections with
// their usages, report ids and report lengths, as the interface capabilities present them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrava::platform {

struct TopLevelCollection {
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  std::vector<uint8_t> inputReportIds;  // sorted; empty when the device numbers no reports
  std::vector<uint8_t> outputReportIds;
  std::vector<uint8_t> featureReportIds;
  // Longest report of each kind in bytes, counting the leading report-id byte (which is there,
  // as 0, even when the device numbers no reports); 0 when the collection has none of the kind.
  uint16_t inputReportByteLength = 0;
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
};

struct ReportDescriptor {
  std::vector<TopLevelCollection> collections;  // application collections at the outer level
  bool usesReportIds = false;
  bool wellFormed = true;  // false: parsing stopped at a broken item; collections so far kept

  // Reads a descriptor of any content without reading past `size` bytes.
  static ReportDescriptor Parse(const uint8_t* data, size_t size);
};

}  // namespace kestrava::platform
