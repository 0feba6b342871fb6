// Report descriptor reading: a walk over the short and long items that keeps the global state
// (with push and pop), the first usage of each collection, and the bits each main item adds to
// its report.
#include "platform/linux/report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>

namespace kestrava::platform {

namespace {

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag {
  kInput = 0x8,
  kOutput = 0x9,
  kCollection = 0xA,
  kFeature = 0xB,
  kEndCollection = 0xC
};

enum GlobalTag {
  kUsagePage = 0x0,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB
};

enum LocalTag { kUsage = 0x0, kUsageMinimum = 0x1 };

constexpr uint32_t kApplicationCollection = 0x01;
constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr size_t kMaxPushDepth = 64;
// Report lengths are 16-bit; anything longer is a broken descriptor, counted as the maximum.
constexpr uint64_t kMaxReportBits = (0xFFFFull - 1) * 8;

struct Globals {
  uint32_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

// Bits per report id, for each kind of report, within one top-level collection.
struct ReportBits {
  std::array<std::map<uint8_t, uint64_t>, 3> byKind;  // input, output, feature
};

int KindIndex(uint32_t tag) { return tag == kInput ? 0 : tag == kOutput ? 1 : 2; }

void Finish(TopLevelCollection& collection, const ReportBits& bits, bool usesReportIds) {
  std::array<std::vector<uint8_t>*, 3> ids = {
      &collection.inputReportIds, &collection.outputReportIds, &collection.featureReportIds};
  std::array<uint16_t*, 3> lengths = {&collection.inputReportByteLength,
                                      &collection.outputReportByteLength,
                                      &collection.featureReportByteLength};
  for (int kind = 0; kind < 3; ++kind) {
    uint64_t longest = 0;
    bool any = false;
    for (const auto& [id, count] : bits.byKind[kind]) {
      if (usesReportIds) ids[kind]->push_back(id);
      longest = std::max(longest, count);
      any = true;
    }
    if (any)
      *lengths[kind] = static_cast<uint16_t>((std::min(longest, kMaxReportBits) + 7) / 8 + 1);
  }
}

}  // namespace

ReportDescriptor ReportDescriptor::Parse(const uint8_t* data, size_t size) {
  ReportDescriptor result;
  std::vector<ReportBits> bits;
  Globals globals;
  std::vector<Globals> pushed;
  bool haveUsage = false;
  uint32_t firstUsage = 0;  // extended: page in the high 16 bits
  int depth = 0;
  bool inApplication = false;  // inside a top-level application collection

  size_t pos = 0;
  if (data == nullptr) size = 0;
  while (pos < size) {
    const uint8_t prefix = data[pos];
    if (prefix == kLongItemPrefix) {
      // Long items carry nothing we use; skip them whole.
      if (size - pos < 3 || size - pos - 3 < data[pos + 1]) {
        result.wellFormed = false;
        break;
      }
      pos += 3 + data[pos + 1];
      continue;
    }
    const size_t length = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (size - pos - 1 < length) {
      result.wellFormed = false;
      break;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
      value |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
    const uint32_t type = (prefix >> 2) & 3;
    const uint32_t tag = prefix >> 4;
    pos += 1 + length;

    if (type == kGlobal) {
      switch (tag) {
        case kUsagePage:
          globals.usagePage = value;
          break;
        case kReportSize:
          globals.reportSize = value;
          break;
        case kReportCount:
          globals.reportCount = value;
          break;
        case kReportId:
          if (value == 0 || value > 0xFF) result.wellFormed = false;
          globals.reportId = static_cast<uint8_t>(value);
          result.usesReportIds = true;
          break;
        case kPush:
          if (pushed.size() >= kMaxPushDepth)
            result.wellFormed = false;
          else
            pushed.push_back(globals);
          break;
        case kPop:
          if (pushed.empty()) {
            result.wellFormed = false;
          } else {
            globals = pushed.back();
            pushed.pop_back();
          }
          break;
        default:
          break;
      }
      if (!result.wellFormed) break;
    } else if (type == kLocal) {
      if ((tag == kUsage || tag == kUsageMinimum) && !haveUsage) {
        // A 4-byte usage names its own page; a shorter one takes the current page.
        firstUsage = length == 4 ? value : (globals.usagePage << 16) | (value & 0xFFFF);
        haveUsage = true;
      }
    } else if (type == kMain) {
      if (tag == kCollection) {
        if (depth == 0) {
          inApplication = (value == kApplicationCollection);
          if (inApplication) {
            TopLevelCollection collection;
            collection.usagePage = haveUsage ? static_cast<uint16_t>(firstUsage >> 16)
                                             : static_cast<uint16_t>(globals.usagePage);
            collection.usage = haveUsage ? static_cast<uint16_t>(firstUsage) : 0;
            result.collections.push_back(collection);
            bits.emplace_back();
          }
        }
        ++depth;
      } else if (tag == kEndCollection) {
        if (depth == 0) {
          result.wellFormed = false;
          break;
        }
        if (--depth == 0) inApplication = false;
      } else if ((tag == kInput || tag == kOutput || tag == kFeature) && inApplication) {
        uint64_t& count = bits.back().byKind[KindIndex(tag)][globals.reportId];
        count = std::min(count + uint64_t{globals.reportSize} * globals.reportCount,
                         kMaxReportBits + 8);
      }
      haveUsage = false;  // local items last until the next main item
    }
  }
  if (depth != 0) result.wellFormed = false;

  for (size_t i = 0; i < result.collections.size(); ++i) {
    Finish(result.collections[i], bits[i], result.usesReportIds);
  }
  return result;
}

}  // namespace kestrava::platform
