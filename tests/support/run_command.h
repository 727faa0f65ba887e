// Runs a program with an argument vector (no shell) and captures its output.
#pragma once

#include <string>
#include <vector>

namespace dravenix::test {

struct CommandResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

CommandResult RunCommand(const std::vector<std::string>& argv);

}  // namespace dravenix::test
