// Flood: a search of N honest devices while one more device floods answers
// that carry the broadcast's request id, as fast as the simulator can send,
// for longer than the search waits (the scenario's floodMs). Run inside the
// lab by bench/run_flood.sh:
//
//   dravenix-lab --quiet bench/scenarios/flood_1000.json -- bench_flood --devices 1000
//
// Reports honest devices found (target: all), the peak resident memory of
// this, the searching, process above its start (target: at most 64 MiB) and
// the answers the broadcast dropped. Exit 0 when the targets are met.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "lab_bench.h"

namespace {

constexpr double kRssBudgetMib = 64.0;
constexpr const char* kHonestPrefix = "PRN-FLOOD";

long long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  long devices = 0;
  int waitSeconds = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--devices") devices = std::strtol(argv[i + 1], nullptr, 10);
    if (a == "--wait") waitSeconds = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
  }
  if (devices <= 0 || waitSeconds < 1 || waitSeconds > 60) {
    std::fprintf(stderr, "usage: bench_flood --devices N [--wait SECONDS]  (inside dravenix-lab only)\n");
    return 2;
  }
  std::string why;
  if (!dravenix::bench::InLabHostNamespace(&why)) {
    std::fprintf(stderr, "bench_flood: %s\n", why.c_str());
    return 2;
  }

  namespace discovery = dravenix::discovery;
  discovery::WinsockScope sockets;
  const long long startKiB = StatusKiB("VmRSS");
  discovery::SearchQuery query;
  query.waitSeconds = waitSeconds;
  const discovery::SearchRun run = discovery::FindDevices(query, discovery::RealNetwork());
  const long long peakKiB = StatusKiB("VmHWM");

  long honest = 0, others = 0;
  for (const discovery::DeviceRecord& r : run.devices.Records()) {
    if (r.nodeName.rfind(kHonestPrefix, 0) == 0) {
      ++honest;
    } else {
      ++others;
    }
  }
  const double growthMib = static_cast<double>(peakKiB - startKiB) / 1024.0;
  const bool met = honest == devices && growthMib <= kRssBudgetMib;
  std::printf("| honest devices | found | other devices | answers dropped | peak RSS above start | targets |\n");
  std::printf("|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %ld | %ld | %ld | %llu | %.1f MiB | %s |\n", devices, honest, others,
              static_cast<unsigned long long>(run.dropped), growthMib, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
