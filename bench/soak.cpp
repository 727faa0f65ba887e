// Soak: libdravenix.so called over and over in one process, as a host
// application calls it for hours. Three phases, one after the other: the
// search export, the attribute export and a diagnosis round (InitDiagnosis,
// DoDiagnosis, GetRecommendedIPSettings, QuitDiagnosis). After the first call
// of a phase and then every N calls (N/10 for the slow diagnosis rounds) it samples the process's open
// descriptors, threads and resident memory; a leak shows as a series that
// climbs.
//
// It broadcasts, so it runs only as the command of a lab (bench/run_soak.sh):
//
//   dravenix-lab --quiet bench/scenarios/soak.json -- bench_soak
//
// Flat means: descriptors and threads after every sample of a phase equal
// their value after its first call, and resident memory grows by at most
// kRssSlackKib from the phase's second sample to its last (the first calls
// warm up allocator arenas and lazily loaded code). Exit status: 0 flat, 1
// not flat or a call failed, 2 usage or environment.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dravenix.h"
#include "lab_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kRssSlackKib = 1024;

struct Options {
  long searches = 1000;
  long attributes = 1000;
  long diagnoses = 100;
  long every = 100;
  int waitSeconds = 2;
  long expectDevices = 3;
  std::string target = "10.44.0.21";
  std::string model = "Soak Printer One";
};

struct Sample {
  long calls = 0;
  long descriptors = 0;
  long threads = 0;
  long rssKib = 0;
  double seconds = 0;
};

long OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  long n = 0;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n - 1;  // the directory stream's own descriptor
}

long StatusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(in, line))
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  return -1;
}

Sample Take(long calls, Clock::time_point start) {
  Sample s;
  s.calls = calls;
  s.descriptors = OpenDescriptors();
  s.threads = StatusField("Threads");
  s.rssKib = StatusField("VmRSS");
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return s;
}

struct PhaseResult {
  std::string name;
  std::vector<Sample> samples;
  std::map<int, long> results;  // result code -> calls
  long wrong = 0;               // calls that returned 0 with a wrong answer
  bool flat = true;
  bool failed = false;
};

// Runs `call` `count` times; `call` returns the export's result and sets
// `wrong` when a successful call gave the wrong answer.
PhaseResult RunPhase(const char* name, long count, long every, const std::function<int(bool* wrong)>& call,
                     int expectedResult) {
  PhaseResult phase;
  phase.name = name;
  if (count <= 0) return phase;
  std::printf("== %s: %ld calls\n", name, count);
  std::fflush(stdout);
  const Clock::time_point start = Clock::now();
  for (long i = 1; i <= count; ++i) {
    bool wrong = false;
    const int r = call(&wrong);
    ++phase.results[r];
    if (r != expectedResult) phase.failed = true;
    if (wrong) ++phase.wrong;
    if (i == 1 || i % every == 0 || i == count) {
      phase.samples.push_back(Take(i, start));
      const Sample& s = phase.samples.back();
      std::printf("   %6ld calls  %3ld fds  %3ld threads  %7ld KiB  %8.1f s\n", s.calls, s.descriptors, s.threads,
                  s.rssKib, s.seconds);
      std::fflush(stdout);
    }
  }
  if (phase.wrong > 0) phase.failed = true;
  const Sample& first = phase.samples.front();
  for (const Sample& s : phase.samples)
    if (s.descriptors != first.descriptors || s.threads != first.threads) phase.flat = false;
  if (phase.samples.size() >= 3) {
    const long growth = phase.samples.back().rssKib - phase.samples[1].rssKib;
    if (growth > kRssSlackKib) phase.flat = false;
  }
  return phase;
}

void Usage() {
  std::fprintf(stderr,
               "usage: bench_soak [--searches N] [--attributes N] [--diagnoses N] [--every N] [--wait SECONDS]\n"
               "                  [--target ADDRESS] [--model MODEL] [--expect-devices N]\n"
               "defaults: 1000 searches, 1000 attribute calls, 100 diagnosis rounds, a sample every 100 calls,\n"
               "wait 2 s, target 10.44.0.21 of model \"Soak Printer One\", 3 devices (bench/scenarios/soak.json)\n");
}

bool ParseLong(const char* text, long min, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    bool ok = v != nullptr;
    if (ok && a == "--searches") ok = ParseLong(v, 0, &o.searches);
    else if (ok && a == "--attributes") ok = ParseLong(v, 0, &o.attributes);
    else if (ok && a == "--diagnoses") ok = ParseLong(v, 0, &o.diagnoses);
    else if (ok && a == "--every") ok = ParseLong(v, 1, &o.every);
    else if (ok && a == "--wait") {
      ok = ParseLong(v, 1, &n) && n <= 60;
      o.waitSeconds = static_cast<int>(n);
    }
    else if (ok && a == "--expect-devices") ok = ParseLong(v, 0, &o.expectDevices);
    else if (ok && a == "--target") o.target = v;
    else if (ok && a == "--model") o.model = v;
    else ok = false;
    if (!ok) {
      Usage();
      return 2;
    }
    ++i;
  }
  std::string why;
  if (!dravenix::bench::InLabHostNamespace(&why)) {
    std::fprintf(stderr, "bench_soak: %s\n", why.c_str());
    return 2;
  }
  if (o.target.size() >= 16) {
    std::fprintf(stderr, "bench_soak: the target must be a dotted address\n");
    return 2;
  }

  std::vector<PhaseResult> phases;
  phases.push_back(RunPhase(
      "search (GetNumOfDeviceEx)", o.searches, o.every,
      [&o](bool* wrong) {
        int32_t count = -1;
        char name[64] = {}, address[32] = {};
        uint32_t capabilities = 0;
        const int r = GetNumOfDeviceEx("", ' ', 0, &count, name, address, &capabilities, o.waitSeconds);
        *wrong = r == 0 && count != o.expectDevices;
        return r;
      },
      0));
  phases.push_back(RunPhase(
      "attributes (GetDeviceAttribute)", o.attributes, o.every,
      [&o](bool*) {
        char host[32] = {};
        std::snprintf(host, sizeof host, "%s", o.target.c_str());
        uint32_t flags = 0;
        return static_cast<int>(GetDeviceAttribute(host, &flags));
      },
      0));
  phases.push_back(RunPhase(
      "diagnosis round (Init, DoDiagnosis, GetRecommendedIPSettings, Quit)", o.diagnoses,
      std::max(1L, o.every / 10),
      [&o](bool* wrong) {
        DiagHandle h = nullptr;
        if (InitDiagnosis(&h) != 1) return -1000;
        int32_t code = -99, type = 0;
        char name[64] = {};
        DiagDeviceInfo info{};
        int r = DoDiagnosis(o.target.c_str(), o.model.c_str(), &code, name, &type, &info, h);
        if (r == 0) {
          char address[16] = {};
          r = GetRecommendedIPSettings(address, h);
          // A device at its target calls for no new address: the text stays empty.
          *wrong = code != 0 || (r == 0 && address[0] != '\0');
        }
        QuitDiagnosis(h);
        return r;
      },
      0));

  int status = 0;
  std::printf("\nSoak of libdravenix.so, %ld CPUs, a sample after the first call and every N calls:\n", sysconf(_SC_NPROCESSORS_ONLN));
  for (const PhaseResult& p : phases) {
    if (p.samples.empty()) continue;
    std::printf("\n%s: %s%s\n\n| calls | fds | threads | RSS KiB | s |\n|---:|---:|---:|---:|---:|\n", p.name.c_str(),
                p.flat ? "flat" : "NOT FLAT", p.failed ? ", CALLS FAILED" : "");
    for (const Sample& s : p.samples)
      std::printf("| %ld | %ld | %ld | %ld | %.1f |\n", s.calls, s.descriptors, s.threads, s.rssKib, s.seconds);
    std::printf("\nresults:");
    for (const auto& [code, calls] : p.results) std::printf(" %d x%ld", code, calls);
    if (p.wrong > 0) std::printf("; %ld successful calls with a wrong answer", p.wrong);
    std::printf("\n");
    if (!p.flat || p.failed) status = 1;
  }
  return status;
}
