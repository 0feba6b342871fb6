// Test helper: talks to a Keyboard model the way a host does, through the vendor collection of
// the current plug, without any transport in between.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "emulator/keyboard.h"
#include "tests/support/wait_until.h"

namespace kestrava::emulator::testing {

using Report = std::array<uint8_t, kReportLength>;

class KeyboardHost {
 public:
  explicit KeyboardHost(std::shared_ptr<Keyboard> keyboard) : kb_(std::move(keyboard)) { Reopen(); }

  // Takes a handle on the keyboard as it is plugged now.
  bool Reopen() {
    const auto g = kb_->OpenHandle();
    generation_ = g.value_or(0);
    return g.has_value();
  }

  bool Set(const Report& r) { return kb_->SetFeature(generation_, 1, 7, r.data(), r.size()); }

  std::optional<Report> Get() {
    Report r{kReportId};
    if (!kb_->GetFeature(generation_, 1, 7, r.data(), r.size())) return std::nullopt;
    return r;
  }

  // Sends a 168-byte block as the host does: the first piece under F1, the others under 00.
  int SendMacroBlock(const std::array<uint8_t, kMacroBlockLength>& block, size_t pieces = 28) {
    int accepted = 0;
    for (size_t k = 0; k < pieces; ++k) {
      Report r{kReportId, static_cast<uint8_t>(k == 0 ? 0xF1 : 0x00)};
      std::copy(block.begin() + 6 * k, block.begin() + 6 * k + 6, r.begin() + 2);
      accepted += Set(r) ? 1 : 0;
    }
    return accepted;
  }

  // Bytes 1..7 of the four replies that follow ReadKeyTables: table A then table B.
  std::optional<std::array<uint8_t, 28>> ReadKeyTables() {
    if (!Set(Report{kReportId, 0xFB})) return std::nullopt;
    std::array<uint8_t, 28> tables{};
    for (int i = 0; i < 4; ++i) {
      const auto reply = Get();
      if (!reply) return std::nullopt;
      std::copy(reply->begin() + 1, reply->end(), tables.begin() + 7 * i);
    }
    return tables;
  }

  uint64_t generation() const { return generation_; }

 private:
  std::shared_ptr<Keyboard> kb_;
  uint64_t generation_ = 0;
};

// For state that changes on the model's own timer (restart, erase).
using kestrava::testing::WaitUntil;

}  // namespace kestrava::emulator::testing
