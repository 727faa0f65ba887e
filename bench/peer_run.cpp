// Runs one command and reports what wait4() says of it: wall time, CPU time
// (user + system, with the children it reaped) and peak resident size (the
// largest single process). A small program, so that the figure is the
// tool's own: a child inherits its parent's resident size as the floor of
// its peak (bench/run_peers.py starts the peers through this).
//
//   bench_peer_run USAGE_FILE COMMAND [ARGS...]
//
// USAGE_FILE gets one line: exit status, wall s, CPU s, peak RSS KiB. The
// command's standard streams are this program's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_peer_run USAGE_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "bench_peer_run: cannot start %s: %s\n", argv[2], std::strerror(spawned));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%d %.6f %.6f %ld\n", code, wall, cpu, usage.ru_maxrss);
  std::fclose(out);
  return code;
}
