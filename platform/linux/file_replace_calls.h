// The system calls that make a replacement durable, called through this table so that a test
// can watch them happen (which file was flushed, before or after which rename).
#pragma once

namespace kestrava::platform {

struct FileReplaceCalls {
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The table the replacement uses; the system's own calls unless a test put others in.
FileReplaceCalls& ReplaceCalls();

}  // namespace kestrava::platform
