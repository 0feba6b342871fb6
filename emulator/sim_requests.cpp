/*
 * Turns one request line into one complete reply, calling the keyboard for the work and keeping no
 * state of its own between requests. The line is split into words, and a chain of conditions picks
 * the command and checks its arguments together, so a command that fails its condition falls
 * through to the same error as an unknown one. Ok, Err and SimDataReply add the framing by which a
 * client finds the end of a reply. Sending the reply and stopping the daemon are left to the
 * caller.
 */
#include "emulator/sim_requests.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "emulator/keyboard_interfaces.h"
#include "emulator/sim_protocol.h"

namespace kestrava::emulator {
namespace {

bool ParseNumber(const std::string& text, uint64_t& out, int base = 10) {
  // strtoull would take "-1" and wrap it to a huge value, so signs are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // Overflow shows in errno, which strtoull leaves alone on success, so it is cleared first. The
  // end must also be reached, so "12x" fails.
  errno = 0;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return errno == 0 && end && *end == '\0';
}

std::optional<KeyboardInterface> InterfaceOf(uint64_t iface, uint64_t col) {
  for (const KeyboardInterface& k : KeyboardInterfaces()) {
    if (static_cast<uint64_t>(k.interfaceNumber) == iface &&
        static_cast<uint64_t>(k.collection) == col) {
      return k;
    }
  }
  return std::nullopt;
}

std::string Ok(const std::string& text = "") { return text.empty() ? "ok\n" : "ok " + text + "\n"; }
std::string Err(const std::string& text) { return "err " + text + "\n"; }

}  // namespace

// The count is in bytes and includes the block's own newlines: two lines of 4 characters give
// "data 10". An empty block gives "data 0" with nothing after it.
std::string SimDataReply(const std::string& block) {
  return "data " + std::to_string(block.size()) + "\n" + block;
}

SimAnswer AnswerSimRequest(Keyboard& keyboard, const std::string& line) {
  const std::vector<std::string> w = SplitWords(line);
  const std::string cmd = w.empty() ? "" : w[0];
  std::string reply;
  uint64_t a = 0, b = 0, g = 0;
  // set/get/caps name their handle as interface, collection and generation.
  auto handle = [&](size_t words) {
    // The check also fills a, b and g, which the chosen branch then uses.
    return w.size() == words && ParseNumber(w[1], a) && ParseNumber(w[2], b) &&
           ParseNumber(w[3], g);
  };
  bool keepGoing = true;
  if (cmd == "hello") {
    reply = Ok("kbsim 1");
  } else if (cmd == "list") {
    std::string block;
    for (const std::string& p : keyboard.PresentPaths()) block += p + "\n";
    reply = SimDataReply(block);
  } else if (cmd == "open" && line.size() > 5) {
    // The path is the raw line after the five characters of "open ", not w[1], so spaces inside it
    // survive.
    const auto k = FindKeyboardInterface(std::string_view(line).substr(5));
    const auto gen = keyboard.OpenHandle();
    if (k && gen) {
      reply = Ok(std::to_string(k->interfaceNumber) + " " + std::to_string(k->collection) + " " +
                 std::to_string(*gen));
    } else if (k) {
      reply = Err("no such device (the keyboard is unplugged)");
    } else {
      // SimClientTransport::Open compares this text to tell a foreign path from a real failure, so
      // both must change together.
      reply = Err("no such interface");
    }
  } else if ((cmd == "set" || cmd == "get") && handle(5)) {
    std::vector<uint8_t> bytes;
    if (!BytesFromHex(w[4], bytes) || bytes.empty() || bytes.size() > kMaxSimReport) {
      reply = Err("bad report");
    } else if (cmd == "set") {
      const bool ok = keyboard.SetFeature(g, static_cast<int>(a), static_cast<int>(b), bytes.data(),
                                          bytes.size());
      reply = ok ? Ok() : Err(keyboard.FailedReportReason(g));
    } else {
      // bytes is both request and result: the keyboard gets the buffer as sent, and the same
      // number of bytes goes back, which the client checks.
      const bool ok = keyboard.GetFeature(g, static_cast<int>(a), static_cast<int>(b), bytes.data(),
                                          bytes.size());
      reply =
          ok ? Ok(HexFromBytes(bytes.data(), bytes.size())) : Err(keyboard.FailedReportReason(g));
    }
  } else if (cmd == "attr" && w.size() == 2 && ParseNumber(w[1], g)) {
    if (const auto version = keyboard.DeviceVersion(g)) {
      char text[32];
      std::snprintf(text, sizeof text, "%04x %04x %04x", kSimVendorId, kSimProductId, *version);
      reply = Ok(text);
    } else {
      reply = Err("handle gone");
    }
  } else if (cmd == "caps" && handle(4)) {
    const auto k = InterfaceOf(a, b);
    // DeviceVersion serves here just to tell whether the generation is still alive.
    if (k && keyboard.DeviceVersion(g)) {
      reply = Ok(std::to_string(k->usage) + " " + std::to_string(k->usagePage) + " " +
                 std::to_string(k->inputReportByteLength) + " " +
                 std::to_string(k->outputReportByteLength) + " " +
                 std::to_string(k->featureReportByteLength));
    } else {
      reply = Err("handle gone");
    }
  } else if (cmd == "string" && w.size() == 3 && ParseNumber(w[2], g)) {
    // Asked for whichever string is wanted, because no value means the handle is gone. That error
    // therefore comes before "no such string".
    const auto product = keyboard.ProductString(g);
    if (!product) {
      reply = Err("handle gone");
    } else if (w[1] == "product") {
      reply = Ok(*product);
    } else if (w[1] == "manufacturer") {
      reply = Ok(std::string(kSimManufacturer));
    } else {
      reply = Err("no such string");  // the keyboard has no serial number
    }
  } else if (cmd == "plug" && w.size() == 1) {
    keyboard.Plug();
    reply = Ok();
  } else if (cmd == "unplug" && w.size() == 1) {
    keyboard.Unplug();
    reply = Ok();
  } else if (cmd == "state" && w.size() == 1) {
    reply = SimDataReply(keyboard.StateJson());
  } else if (cmd == "log" && w.size() == 1) {
    std::string block;
    for (const ReportLogEntry& e : keyboard.Log()) block += FormatLogLine(e) + "\n";
    reply = SimDataReply(block);
  } else if (cmd == "clearlog" && w.size() == 1) {
    keyboard.ClearLog();
    reply = Ok();
  } else if (cmd == "fail" && w.size() == 3 && (w[1] == "set" || w[1] == "get") &&
             ParseNumber(w[2], a) && a <= 1000000) {
    // The bound of 1000000 in the condition keeps both casts to int in range.
    if (w[1] == "set") {
      keyboard.FailNextSets(static_cast<int>(a));
    } else {
      keyboard.FailNextGets(static_cast<int>(a));
    }
    reply = Ok();
  } else if (cmd == "latency" && w.size() == 2 && ParseNumber(w[1], a) && a <= 10000000) {
    keyboard.SetLatency(std::chrono::microseconds(a));
    reply = Ok();
  } else if (cmd == "version" && w.size() == 2 && ParseNumber(w[1], a, 16) && a <= 0xFFFF) {
    keyboard.SetFirmwareVersion(static_cast<uint16_t>(a));
    reply = Ok();
  } else if (cmd == "erase-ms" && w.size() == 2 && ParseNumber(w[1], a) && a <= 3600000) {
    keyboard.SetEraseTime(std::chrono::milliseconds(a));
    reply = Ok();
  } else if (cmd == "profile" && w.size() == 2 && ParseNumber(w[1], a) && a >= 1 && a <= 3) {
    keyboard.PressProfileKey(static_cast<int>(a));
    reply = Ok();
  } else if (cmd == "quit" && w.size() == 1) {
    reply = Ok();
    // The reply is still returned, so the caller can send it before it stops.
    keepGoing = false;
  } else {
    reply = Err("unknown or malformed request");
  }
  return SimAnswer{reply, keepGoing};
}

}  // namespace kestrava::emulator
