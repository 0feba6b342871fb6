// Plug storms gathered into what they amount to.
#include "device/hot_plug_coalescer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrava::device {
namespace {

using platform::DeviceEvent;

// "+a" an arrival of path a, "-a" a removal.
std::vector<std::string> Coalesced(const std::vector<std::string>& events) {
  HotPlugCoalescer coalescer;
  for (const std::string& e : events) {
    coalescer.Add(e[0] == '+' ? DeviceEvent::kArrival : DeviceEvent::kRemoval,
                  std::wstring(e.begin() + 1, e.end()));
  }
  std::vector<std::string> out;
  for (const HotPlugCoalescer::Change& c : coalescer.Drain()) {
    out.push_back((c.event == DeviceEvent::kArrival ? "+" : "-") +
                  std::string(c.path.begin(), c.path.end()));
  }
  EXPECT_TRUE(coalescer.Empty());
  return out;
}

std::vector<std::string> Storm(int cycles) {
  std::vector<std::string> events;
  for (int i = 0; i < cycles; ++i) {
    for (const char* path : {"k0", "k7"}) events.push_back(std::string("-") + path);
    for (const char* path : {"k0", "k7"}) events.push_back(std::string("+") + path);
  }
  return events;
}

TEST(HotPlugCoalescer, AStormBecomesOneRemovalAndOneArrivalPerInterface) {
  struct Case {
    const char* what;
    std::vector<std::string> events;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"a plain arrival", {"+k7"}, {"+k7"}},
      {"a plain removal", {"-k7"}, {"-k7"}},
      {"gone and back: the old connection is stale", {"-k7", "+k7"}, {"-k7", "+k7"}},
      {"came and went: nothing to connect", {"+k7", "-k7"}, {"-k7"}},
      {"arrivals twice", {"+k7", "+k7"}, {"+k7"}},
      {"a storm that ends plugged in", Storm(400), {"-k0", "-k7", "+k0", "+k7"}},
      {"a storm that ends unplugged",
       [] {
         auto e = Storm(100);
         e.push_back("-k0");
         e.push_back("-k7");
         return e;
       }(),
       {"-k0", "-k7"}},
      {"another device in between keeps its own",
       {"-k7", "+mouse", "+k7"},
       {"-k7", "+k7", "+mouse"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Coalesced(c.events), c.want);
  }
}

}  // namespace
}  // namespace kestrava::device
