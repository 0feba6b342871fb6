// A program of ours started for a whole-program measurement: extra environment entries, standard
// output and error into a file, ended with SIGTERM (then SIGKILL) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrava::bench {

class SpawnedProgram {
 public:
  // env entries ("NAME=value") replace those of the same name; names in `drop` are left out.
  SpawnedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& output, const std::vector<std::string>& drop = {});
  // SIGTERM, then SIGKILL when it has not ended within 5 s.
  ~SpawnedProgram();
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  // -1 when it could not be started.
  pid_t pid() const { return pid_; }
  // Whether it still runs (it is reaped when it has ended).
  bool Running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace kestrava::bench
