#include "device/upgrade_lock.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/named_lock.h"

namespace kestrava::device {

namespace {

std::string Suffix(const std::string& scope) {
  // FNV-1a, 64 bits: the same in every process and build.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : scope) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "#%016llx", static_cast<unsigned long long>(hash));
  return suffix;
}

// Tells this process apart from every other, without asking the system for its id.
const std::string& ProcessToken() {
  static const std::string token =
      std::to_string(std::random_device{}()) + "." +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  return token;
}

}  // namespace

std::string UpgradeLockName(const platform::HidTransport* transport) {
  if (transport) {
    return kUpgradeLockName + Suffix("transport " + ProcessToken() + " " +
                                     std::to_string(reinterpret_cast<uintptr_t>(transport)));
  }
  const char* socket = std::getenv("KESTRAVA_SIM");
  if (socket && *socket) return kUpgradeLockName + Suffix(std::string("kbsim ") + socket);
  return kUpgradeLockName;
}

bool UpgradeRunsElsewhere(const std::string& lockName) {
  const platform::NamedLock probe(lockName, std::try_to_lock);
  return !probe.OwnsLock();
}

}  // namespace kestrava::device
