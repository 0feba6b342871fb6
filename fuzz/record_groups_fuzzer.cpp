// libFuzzer target for "recordgroup.xml": any bytes give a verdict; the numbers read survive
// being written and read again, and a file we wrote reads back into the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shape_vector.h"
#include "macro/macro_files.h"

namespace {

using kestrava::RecordGroup;
using kestrava::RecordItem;

std::vector<RecordItem> Items(const RecordGroup& group) {
  auto values = group.items.Load();
  return values->empty() ? std::vector<RecordItem>{} : (*values)[0];
}

// Equal but for the names, which a first read may normalise (text that is not UTF-8).
bool SameNumbers(const std::vector<RecordGroup>& a, const std::vector<RecordGroup>& b) {
  if (a.size() != b.size()) return false;
  for (size_t g = 0; g < a.size(); ++g) {
    if (a[g].code != b[g].code || a[g].type != b[g].type) return false;
    const std::vector<RecordItem> x = Items(a[g]);
    const std::vector<RecordItem> y = Items(b[g]);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i].code != y[i].code || x[i].state != y[i].state || x[i].delay != y[i].delay) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrava::macro;
  std::optional<std::vector<RecordGroup>> groups =
      ParseRecordGroups(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!groups || groups->empty()) return 0;
  const std::string written = FormatRecordGroups(*groups);
  std::optional<std::vector<RecordGroup>> again = ParseRecordGroups(written);
  if (!again || !SameNumbers(*groups, *again)) std::abort();
  if (FormatRecordGroups(*again) != written) std::abort();
  return 0;
}
