// Child processes of the lab: started from an argument vector (never through
// a shell), waited for with bounded times, stopped by their own id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dravenix::lab {

struct SpawnOptions {
  std::vector<std::string> env;  // NAME=VALUE added to the child's environment
  int stdinFd = -1;              // becomes the child's standard input
  int passFd = -1;               // becomes the child's descriptor 3
  bool stdoutToStderr = false;   // keeps the lab's standard output for the command alone
  bool ownProcessGroup = false;  // out of reach of the terminal's Ctrl-C
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // argv[0] must be a path; the child's signal mask and handlers are reset.
  static ChildProcess Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  bool Running() const { return pid_ > 0 && !done_; }
  // The exit status, or 128 + the signal that ended it.
  int ExitCode() const { return code_; }

  // Waits without limit; returns ExitCode().
  int Wait();
  // Waits at most `ms`; false when the child still runs.
  bool WaitFor(int ms);
  void Signal(int sig) const;
  // Sends `sig`, then SIGKILL when the child outlives `graceMs`; returns ExitCode().
  int Stop(int sig, int graceMs);
  // Records a status already collected by waitpid.
  void Reaped(int status);

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

// Runs a tool to its end, feeding `input` on its standard input when given;
// its exit code, or -1 when it could not be started.
int RunTool(const std::vector<std::string>& argv, const std::string* input = nullptr);

// A system tool (ip, sysctl) in the usual places, then in PATH; empty when absent.
std::string FindTool(const std::string& name);
// An executable named like a shell would find it; empty when none.
std::string FindInPath(const std::string& name);

}  // namespace dravenix::lab
