/*
 * Starts programs by fork and execv, waits for them and stops them, and finds tools on disk. Spawn
 * resets the child's signals, redirects its descriptors and merges its environment before exec.
 * Wait, WaitFor and Stop all end in Reaped, which records the exit code once. RunTool pairs Spawn
 * with a pipe on standard input and a full Wait.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace dravenix::lab {
namespace {

// A normal exit gives its status; a signal gives 128 plus its number, e.g. SIGTERM (15) gives 143;
// anything else gives 1.
int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// A regular file with execute permission for this process; directories never match.
bool Executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// In the child, between fork and exec: only what is safe in a single-threaded parent's child.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const SpawnOptions& o) {
  // The child inherits the parent's blocked-signal mask, so it is cleared here.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // exec resets caught signals to default but keeps ignored ones, so all five are reset
  // explicitly.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) std::signal(sig, SIG_DFL);
  // Should the lab itself be killed, its children do not outlive it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Done in the parent as well; either call creates the group.
  if (o.ownProcessGroup) setpgid(0, 0);
  if (o.stdinFd >= 0 && dup2(o.stdinFd, 0) < 0) _exit(127);
  if (o.stdoutToStderr && dup2(2, 1) < 0) _exit(127);
  if (o.passFd >= 0) {
    // dup2 onto the same number would leave close-on-exec set, so the flag is cleared instead; a
    // dup2 to 3 yields a descriptor without it.
    if (o.passFd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (dup2(o.passFd, 3) < 0) {
      _exit(127);
    }
  }
  // Entries without '=' are skipped; existing names are overwritten.
  for (const std::string& kv : o.env) {
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  // execv searches no PATH, so argv[0] must be a path; the pointers stay valid because argv
  // outlives the call.
  execv(raw[0], raw.data());
  _exit(127);
}

}  // namespace

// An empty argv or a failed fork leaves pid -1, so Started() is false.
ChildProcess ChildProcess::Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  ChildProcess child;
  if (argv.empty()) return child;
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, options);
  child.pid_ = pid;
  if (pid < 0) child.pid_ = -1;
  if (pid > 0 && options.ownProcessGroup) setpgid(pid, pid);  // either side may win the race
  return child;
}

// EINTR retries; any other error, such as ECHILD, marks the child done with code 0.
int ChildProcess::Wait() {
  while (Running()) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, 0);
    if (r == pid_) {
      Reaped(status);
    } else if (r < 0 && errno != EINTR) {
      Reaped(0);  // not ours to wait for any more
    }
  }
  return code_;
}

// Polls every 10 ms; with ms = 25 the checks run at 0, 10, 20 and 30 ms, and false comes after the
// last. A child that never started returns true at once.
bool ChildProcess::WaitFor(int ms) {
  for (int waited = 0; Running(); waited += 10) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      Reaped(status);
      break;
    }
    if (r < 0 && errno != EINTR) {
      Reaped(0);
      break;
    }
    if (waited >= ms) return false;
    usleep(10000);
  }
  return true;
}

// Running() excludes pid -1 and 0, so kill never reaches a process group by accident.
void ChildProcess::Signal(int sig) const {
  if (Running()) kill(pid_, sig);
}

// Never started or already reaped: returns the recorded code, -1 when never started.
int ChildProcess::Stop(int sig, int graceMs) {
  if (!Running()) return code_;
  Signal(sig);
  if (!WaitFor(graceMs)) {
    Signal(SIGKILL);
    Wait();
  }
  return code_;
}

void ChildProcess::Reaped(int status) {
  done_ = true;
  code_ = CodeOf(status);
}

// Returns -1 when the pipe or the start fails.
int RunTool(const std::vector<std::string>& argv, const std::string* input) {
  SpawnOptions options;
  int fds[2] = {-1, -1};
  if (input) {
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    options.stdinFd = fds[0];
  }
  ChildProcess child = ChildProcess::Spawn(argv, options);
  if (input) {
    // The parent drops its read end, so a child that stops reading makes the write fail instead of
    // blocking forever.
    close(fds[0]);
    if (child.Started()) {
      // The tool reads as we write; a tool that stops reading ends with EPIPE here.
      const char* p = input->data();
      size_t left = input->size();
      while (left > 0) {
        const ssize_t n = write(fds[1], p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
      }
    }
    // Closing the write end gives the child EOF.
    close(fds[1]);
  }
  if (!child.Started()) return -1;
  return child.Wait();
}

// Fixed system directories come before PATH, e.g. "ip" is /usr/sbin/ip when that exists.
std::string FindTool(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    const std::string path = dir + name;
    if (Executable(path)) return path;
  }
  return FindInPath(name);
}

// A name with a slash is checked as given; an empty PATH entry means ".", so "/a::/b" tries /a, .,
// /b; an unset PATH uses a default list.
std::string FindInPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return Executable(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (Executable(candidate)) return candidate;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

}  // namespace dravenix::lab
