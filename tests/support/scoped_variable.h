// An environment variable set or cleared for one scope, and what was there restored after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrava::testing {

// Windows' C library has no setenv; an empty value there clears the variable.
inline void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void ClearVariable(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

class ScopedVariable {
 public:
  // value nullptr clears the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      SetVariable(name, value);
    } else {
      ClearVariable(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      SetVariable(name_.c_str(), old_->c_str());
    } else {
      ClearVariable(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kestrava::testing
