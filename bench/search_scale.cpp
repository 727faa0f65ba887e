// Search scale: `dravenix search --json`, the real command-line tool, in a lab
// whose one segment holds N simulated devices. Measures what a whole search
// of a large network costs: devices listed against devices that answered,
// wall time beyond the broadcast's wait (start-up, de-duplication, JSON,
// exit), CPU time and peak resident memory of the dravenix process.
//
// The tool runs as a child of this program: wait4 gives its own CPU time, and
// a preloaded library its own peak RSS (VmHWM), untouched by this program's. It is the command of a lab (the
// search broadcasts, so it refuses to run anywhere else);
// bench/run_search_scale.sh runs one lab per size:
//
//   dravenix-lab --quiet bench/scenarios/scale_10000.json -- bench_search_scale --devices 10000
//   dravenix-lab --quiet bench/scenarios/factory_1000.json -- bench_search_scale --devices 1000 --one-address
//
// Targets, up to a whole /16 (bench/scenarios/scale_65536.json): no device
// lost, wall time at most the wait + 0.5 s, peak RSS of the dravenix process
// at most 64 MiB.
#include <dirent.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab_bench.h"

extern char** environ;

namespace {

using namespace dravenix::bench;

using Clock = std::chrono::steady_clock;

constexpr double kWallBudgetSeconds = 0.5;  // beyond the wait
constexpr double kRssBudgetMib = 64.0;

struct Options {
  long devices = 0;
  bool oneAddress = false;  // every device answers from one address (factory-fresh)
  int waitSeconds = 2;
  std::string dravenix;  // the tool; default: beside this program in the build tree
  std::string keepOutput;
};

void Usage() {
  std::fprintf(stderr,
               "usage: bench_search_scale --devices N [--wait SECONDS] [--dravenix PATH] [--keep-output FILE]\n"
               "  runs inside dravenix-lab only; N is the number of devices the lab's scenario serves\n");
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::string Mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / (1024.0 * 1024.0));
  return text;
}

// The tool that sits beside this program in the build tree (bench/ and tools/cli/).
std::string DefaultTool() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "dravenix";
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.find_last_of('/'));
  return dir + "/../tools/cli/dravenix";
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--one-address") {
      o->oneAddress = true;
    } else if (a == "--devices" && hasValue) {
      o->devices = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--wait" && hasValue) {
      o->waitSeconds = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (a == "--dravenix" && hasValue) {
      o->dravenix = argv[++i];
    } else if (a == "--keep-output" && hasValue) {
      o->keepOutput = argv[++i];
    } else {
      return false;
    }
  }
  return o->devices > 0 && o->waitSeconds >= 1 && o->waitSeconds <= 60;
}

std::string ReadAll(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  return text;
}

struct ChildRun {
  bool started = false;
  int status = 0;
  double wallSeconds = 0;
  rusage usage{};
  long ownPeakKib = -1;  // the tool's own VmHWM, written by own_peak.c as it exits
};

// Runs the tool with stdout into `outFd` and reaps it with wait4, which
// reports the child's own CPU time. Its peak RSS is the tool's own VmHWM,
// which the preloaded own_peak.c writes as it exits: wait4's figure would
// start from this process's resident size (posix_spawn shares its memory
// until the exec), and is only the fallback.
ChildRun RunTool(const std::vector<std::string>& args, int outFd) {
  ChildRun run;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  const std::string peakFile = "/tmp/bench-search-scale-peak-" + std::to_string(getpid());
  std::remove(peakFile.c_str());
  setenv("LD_PRELOAD", DRAVENIX_OWN_PEAK, 1);
  setenv("DRAVENIX_OWN_PEAK_FILE", peakFile.c_str(), 1);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  unsetenv("LD_PRELOAD");
  unsetenv("DRAVENIX_OWN_PEAK_FILE");
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "bench_search_scale: cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return run;
  }
  while (wait4(pid, &run.status, 0, &run.usage) < 0) {
    if (errno != EINTR) return run;
  }
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.started = true;
  if (std::FILE* own = std::fopen(peakFile.c_str(), "r")) {
    long who = 0, kib = 0;
    while (std::fscanf(own, "%ld %ld", &who, &kib) == 2)
      if (who == static_cast<long>(pid)) run.ownPeakKib = kib;
    std::fclose(own);
    std::remove(peakFile.c_str());
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    Usage();
    return 2;
  }
  std::string why;
  if (!InLabHostNamespace(&why)) {
    std::fprintf(stderr, "bench_search_scale: %s\n", why.c_str());
    return 2;
  }
  if (o.dravenix.empty()) o.dravenix = DefaultTool();
  if (access(o.dravenix.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_search_scale: no dravenix tool at %s (--dravenix)\n", o.dravenix.c_str());
    return 2;
  }
  std::string deviceNamespace;
  if (const char* names = std::getenv("DRAVENIX_LAB_DEVICE_NS")) std::istringstream(names) >> deviceNamespace;
  const char* addresses = std::getenv("DRAVENIX_LAB_HOST_ADDRESSES");

  // The tool's JSON goes to an anonymous file: a pipe would make its exit
  // wait for this program's reading.
  const int out = memfd_create("search-json", MFD_CLOEXEC);
  if (out < 0) {
    std::perror("bench_search_scale: memfd_create");
    return 2;
  }

  const long devicePid = deviceNamespace.empty() ? 0 : PidInNamespace(deviceNamespace);
  const std::string deviceSnmp = devicePid ? "/proc/" + std::to_string(devicePid) + "/net/snmp" : "";
  const auto hostBefore = UdpCounters("/proc/net/snmp");
  const auto deviceBefore = deviceSnmp.empty() ? std::map<std::string, long long>{} : UdpCounters(deviceSnmp);
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  const double benchRss = static_cast<double>(self.ru_maxrss) * 1024.0;

  const std::vector<std::string> args = {o.dravenix, "search", "--json", "--wait", std::to_string(o.waitSeconds)};
  const ChildRun run = RunTool(args, out);

  const auto hostAfter = UdpCounters("/proc/net/snmp");
  const auto deviceAfter = deviceSnmp.empty() ? std::map<std::string, long long>{} : UdpCounters(deviceSnmp);
  if (!run.started) return 2;
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    std::fprintf(stderr, "bench_search_scale: dravenix search ended with %s %d\n",
                 WIFEXITED(run.status) ? "status" : "signal",
                 WIFEXITED(run.status) ? WEXITSTATUS(run.status) : WTERMSIG(run.status));
    return 2;
  }

  const std::string text = ReadAll(out);
  close(out);
  if (!o.keepOutput.empty()) std::ofstream(o.keepOutput) << text;
  nlohmann::json result = nlohmann::json::parse(text, nullptr, false);
  if (result.is_discarded() || !result.contains("devices") || !result["devices"].is_array()) {
    std::fprintf(stderr, "bench_search_scale: the tool's output is not the search's JSON (%zu bytes)\n",
                 text.size());
    return 2;
  }
  const auto& devices = result["devices"];
  std::unordered_set<std::string> macs, ips;
  for (const auto& d : devices) {
    macs.insert(d.value("mac", ""));
    ips.insert(d.value("ipAddress", ""));
  }
  const long found = static_cast<long>(devices.size());
  const long long counted = result.value("count", -1LL);

  const long long served = deviceSnmp.empty() ? -1 : Delta(deviceBefore, deviceAfter, "OutDatagrams");
  const long long deviceSendErrors = deviceSnmp.empty() ? -1 : Delta(deviceBefore, deviceAfter, "SndbufErrors");
  const long long rcvbufErrors = Delta(hostBefore, hostAfter, "RcvbufErrors");
  const long long hostIn = Delta(hostBefore, hostAfter, "InDatagrams");
  const double beyondWait = run.wallSeconds - o.waitSeconds;
  const double cpuSeconds = Seconds(run.usage.ru_utime) + Seconds(run.usage.ru_stime);
  const double peakRss = static_cast<double>(run.ownPeakKib >= 0 ? run.ownPeakKib : run.usage.ru_maxrss) * 1024.0;
  const double peakMib = peakRss / (1024.0 * 1024.0);

  const long long expected = served >= 0 ? served : o.devices;
  const bool lossFree = found == o.devices && static_cast<long>(macs.size()) == o.devices &&
                        static_cast<long>(ips.size()) == (o.oneAddress ? 1 : o.devices) && expected == o.devices &&
                        rcvbufErrors == 0;
  const bool wallMet = beyondWait <= kWallBudgetSeconds;
  const bool rssMet = peakMib <= kRssBudgetMib;

  std::printf("dravenix search --json --wait %d from %s (%s)\n", o.waitSeconds, addresses ? addresses : "?",
              o.dravenix.c_str());
  std::printf("  devices in the scenario    %ld\n", o.devices);
  std::printf("  answers the devices sent   %lld (device namespace OutDatagrams; SndbufErrors %lld)\n", served,
              deviceSendErrors);
  std::printf("  devices listed             %ld, distinct MACs %zu, distinct addresses %zu, count %lld\n", found,
              macs.size(), ips.size(), counted);
  std::printf("  host Udp InDatagrams       %lld, RcvbufErrors %lld\n", hostIn, rcvbufErrors);
  std::printf("  JSON output                %zu bytes\n", text.size());
  std::printf("  wall time                  %.3f s (%.3f s beyond the wait; budget %.1f s)\n", run.wallSeconds,
              beyondWait, kWallBudgetSeconds);
  std::printf("  CPU, dravenix process      %.1f ms (user %.1f, system %.1f)\n", cpuSeconds * 1e3,
              Seconds(run.usage.ru_utime) * 1e3, Seconds(run.usage.ru_stime) * 1e3);
  std::printf("  peak RSS, dravenix process %s MiB (%s; budget %.0f MiB; this program's own %s MiB at the start)\n",
              Mib(peakRss).c_str(), run.ownPeakKib >= 0 ? "its own VmHWM" : "wait4, from this program's size",
              kRssBudgetMib, Mib(benchRss).c_str());
  std::printf("  page faults                %ld minor, %ld major\n", run.usage.ru_minflt, run.usage.ru_majflt);

  std::string verdict = lossFree ? "no loss" : "LOSS";
  verdict += wallMet ? ", wall ok" : ", WALL OVER";
  verdict += rssMet ? ", RSS ok" : ", RSS OVER";
  std::printf("\n| devices | served | found | distinct MACs | wall s | beyond wait s | CPU ms | peak RSS MiB | "
              "RcvbufErrors | verdict |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %ld | %lld | %ld | %zu | %.3f | %.3f | %.1f | %s | %lld | %s |\n", o.devices, served, found,
              macs.size(), run.wallSeconds, beyondWait, cpuSeconds * 1e3, Mib(peakRss).c_str(), rcvbufErrors,
              verdict.c_str());
  return lossFree && wallMet && rssMet ? 0 : 1;
}
