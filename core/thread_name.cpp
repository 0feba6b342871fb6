#include "core/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace kestrava {

namespace {

// Thread names hold 16 bytes with the terminating zero; a longer one would be refused whole.
constexpr size_t kLongestThreadName = 15;

}  // namespace

void NameThisThread(const char* name) {
  char cut[kLongestThreadName + 1] = {};
  std::strncpy(cut, name, kLongestThreadName);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace kestrava
