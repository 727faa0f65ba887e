// Runs one command and reports its wall time, CPU time (user + system, with
// the children it reaped, from wait4) and peak resident size: the largest
// VmHWM of the command's processes, each its own, which a preloaded library
// (own_peak.c) writes as each exits.
// wait4's ru_maxrss, the fallback for a command that cannot be preloaded
// (static, or ended by a signal), starts from the starter's resident size.
//
//   bench_peer_run USAGE_FILE COMMAND [ARGS...]
//
// USAGE_FILE gets one line: exit status, wall s, CPU s, peak RSS KiB, and
// where the peak came from (own or wait4). The command's standard streams
// are this program's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_peer_run USAGE_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  const std::string peakFile = std::string(argv[1]) + ".peak";
  std::remove(peakFile.c_str());
  const char* preload = std::getenv("LD_PRELOAD");
  const std::string preloads =
      preload != nullptr && *preload != '\0' ? std::string(DRAVENIX_OWN_PEAK) + ":" + preload : DRAVENIX_OWN_PEAK;
  setenv("LD_PRELOAD", preloads.c_str(), 1);
  setenv("DRAVENIX_OWN_PEAK_FILE", peakFile.c_str(), 1);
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
  long peak = usage.ru_maxrss;
  const char* source = "wait4";
  if (std::FILE* own = std::fopen(peakFile.c_str(), "r")) {
    // Every process of the command's tree inherits the preload and writes its
    // own line: the largest is the figure (a sweep's snmpget rather than its
    // xargs, nmap rather than the timeout that runs it).
    long who = 0, kib = 0, largest = -1;
    while (std::fscanf(own, "%ld %ld", &who, &kib) == 2) largest = std::max(largest, kib);
    // A process ended by a signal (a run stopped by timeout, exit 124) wrote
    // nothing: then the own figures are incomplete and wait4's stands.
    const bool cut = !WIFEXITED(status) || WEXITSTATUS(status) == 124;
    if (largest >= 0 && !cut) {
      peak = largest;
      source = "own";
    }
    std::fclose(own);
    std::remove(peakFile.c_str());
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%d %.6f %.6f %ld %s\n", code, wall, cpu, peak, source);
  std::fclose(out);
  return code;
}
