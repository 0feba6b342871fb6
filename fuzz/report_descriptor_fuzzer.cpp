// libFuzzer target for the HID report descriptor reader: any bytes give collections whose
// report lengths and ids agree with what the descriptor said about report ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrava::platform::ReportDescriptor;
  using kestrava::platform::TopLevelCollection;
  const ReportDescriptor d = ReportDescriptor::Parse(data, size);
  for (const TopLevelCollection& c : d.collections) {
    const std::vector<uint8_t>* ids[] = {&c.inputReportIds, &c.outputReportIds,
                                         &c.featureReportIds};
    const uint16_t lengths[] = {c.inputReportByteLength, c.outputReportByteLength,
                                c.featureReportByteLength};
    for (int kind = 0; kind < 3; ++kind) {
      if (!d.usesReportIds && !ids[kind]->empty()) std::abort();
      // With numbered reports, a kind has ids exactly when it has a length.
      if (d.usesReportIds && ids[kind]->empty() != (lengths[kind] == 0)) std::abort();
      for (size_t i = 1; i < ids[kind]->size(); ++i) {
        if ((*ids[kind])[i - 1] >= (*ids[kind])[i]) std::abort();  // sorted, each id once
      }
    }
  }
  return 0;
}
