/*
 * Turns a refused open into a multi-line explanation on the output stream, given once per file
 * until that file opens again. OpenFailed filters by errno, enters the file in the reported set
 * and prints what Explanation builds; Opened takes the file out of the set. Both hold the same
 * mutex, so threads share one set and their explanations do not interleave.
 */
#include "platform/linux/hidraw_access_report.h"

#include <cerrno>
#include <cstring>
#include <sstream>

namespace kestrava::platform {

namespace {

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

std::string Hex4(unsigned value) {
  // Four digits and the terminator fit easily because the mask drops higher bits; 0x2C gives
  // "002c".
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
  return text;
}

}  // namespace

HidrawAccessReport& HidrawAccessReport::Instance() {
  static HidrawAccessReport report(stderr);
  return report;
}

std::string HidrawAccessReport::Explanation(const HidrawNode& node, const std::string& file,
                                            int error) {
  std::ostringstream text;
  text << "cannot open " << file << " (HID device " << Hex4(node.vendorId) << ':'
       << Hex4(node.productId);
  if (node.interfaceNumber >= 0) text << ", interface " << node.interfaceNumber;
  text << "): " << std::strerror(error) << ".\n"
       << "The udev rule that gives the logged-in user access to the keyboard's configuration\n"
       << "interface is missing or not applied yet. The kestrava package installs it as\n"
       << "/usr/lib/udev/rules.d/" << kUdevRuleFileName << "; from the sources, install it with\n"
       << "  sudo install -m 644 dist/linux/" << kUdevRuleFileName << " /etc/udev/rules.d/\n"
       << "then apply it with\n"
       << "  sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw\n"
       << "or unplug the keyboard and plug it in again.\n";
  return text.str();
}

void HidrawAccessReport::OpenFailed(const HidrawNode& node, const std::string& file, int error) {
  if (!IsPermissionError(error)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The insert is both test and claim: a second refusal of the same file finds it present and
  // prints nothing.
  if (!reported_.insert(file).second) return;
  std::istringstream lines(Explanation(node, file, error));
  for (std::string line; std::getline(lines, line);) {
    std::fprintf(out_, "%s: %s\n", program_invocation_short_name, line.c_str());
  }
  // The stream is the caller's choice and may be buffered, unlike standard error.
  std::fflush(out_);
}

void HidrawAccessReport::Opened(const std::string& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  reported_.erase(file);
}

}  // namespace kestrava::platform
