// Tells the user why a HID device we need cannot be opened when the system refuses us the node:
// on Linux that means the udev rule that gives the logged-in user the keyboard's configuration
// interface is missing or not applied, and "not connected" alone would hide the fix.
#pragma once

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/linux/hidraw_node.h"

namespace kestrava::platform {

// The rule's file name, as the package installs it below lib/udev/rules.d.
inline constexpr const char* kUdevRuleFileName = "70-kestrava.rules";

class HidrawAccessReport {
 public:
  // The process's report, written to standard error.
  static HidrawAccessReport& Instance();

  explicit HidrawAccessReport(std::FILE* out) : out_(out) {}
  HidrawAccessReport(const HidrawAccessReport&) = delete;
  HidrawAccessReport& operator=(const HidrawAccessReport&) = delete;

  // An open of `file` (node's device file) for reading or writing failed with `error` (an
  // errno value). Permission errors are explained once per file, until it opens again; other
  // errors are not ours to explain.
  void OpenFailed(const HidrawNode& node, const std::string& file, int error);
  // The file opened: a later refusal is news again.
  void Opened(const std::string& file);

  // The explanation, one line each, without the program's name in front.
  static std::string Explanation(const HidrawNode& node, const std::string& file, int error);

 private:
  std::FILE* out_;
  std::mutex mutex_;
  std::set<std::string> reported_;
};

}  // namespace kestrava::platform
