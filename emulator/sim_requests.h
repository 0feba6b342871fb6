// The kbsim daemon's answers to its request lines (emulator/sim_protocol.h lists them), apart
// from "watch": the same whatever carries them, a local socket or a named pipe.
#pragma once

#include <string>

#include "emulator/keyboard.h"

namespace kestrava::emulator {

struct SimAnswer {
  std::string reply;      // the whole reply, its last line terminated
  bool keepGoing = true;  // false after "quit": the daemon stops once the reply is sent
};

SimAnswer AnswerSimRequest(Keyboard& keyboard, const std::string& line);

// "data N" and the N bytes of block.
std::string SimDataReply(const std::string& block);

}  // namespace kestrava::emulator
