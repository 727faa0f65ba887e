// Broadcast scale: one search broadcast answered by N simulated devices on one
// segment, collected by SnmpRequest::Broadcast. Measures what a search of a
// large network costs the host: answers found against answers the devices
// sent, wall and CPU time of the call, peak memory, and the receive buffer
// the socket got and whether it overflowed.
//
// It is the command of a lab (it sends a broadcast, so it refuses to run
// anywhere else); bench/run_broadcast_scale.sh runs one lab per size:
//
//   dravenix-lab --quiet bench/scenarios/scale_10000.json -- bench_broadcast_scale --devices 10000
//
// Targets: no answer lost at 10,000 devices; at 100 devices the collecting
// thread uses at most 1% of the wait in CPU time.
#include <dirent.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "lab_bench.h"
#include "platform/sockets.h"
#include "snmp/snmp_request.h"

namespace {

using namespace dravenix::bench;

using dravenix::snmp::SnmpRequest;
using Clock = std::chrono::steady_clock;

// The search's identity objects, in the order the search asks for them.
constexpr const char* kSearchOids[] = {
    "1.3.6.1.4.1.4817.2.3.9.1.1.7.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.2.1.6.1",
    "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0",
    "1.3.6.1.4.1.3906.2.3.4.5.2.6.0",
};
constexpr size_t kSearchOidCount = sizeof kSearchOids / sizeof kSearchOids[0];
constexpr int kReadRequestId = 200;
// What the library asks of the system for its broadcast socket.
constexpr long kRequestedReceiveBuffer = 8L * 1024 * 1024;

struct Options {
  long devices = 0;
  int waitSeconds = 2;
  std::string from;
  std::string community = "quidam";
  bool timeline = false;
};

void Usage() {
  std::fprintf(stderr,
               "usage: bench_broadcast_scale --devices N [--wait SECONDS] [--from ADDRESS] [--community TEXT] [--timeline]\n"
               "  runs inside dravenix-lab only; N is the number of devices the lab's scenario serves\n");
}

// Packets dropped by the kernel's per-CPU input queues (all namespaces).
long long SoftnetDrops() {
  std::ifstream in("/proc/net/softnet_stat");
  long long total = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string processed, dropped;
    if (fields >> processed >> dropped) total += std::stoll(dropped, nullptr, 16);
  }
  return total;
}

long long ReadNumber(const char* path) {
  std::ifstream in(path);
  long long v = -1;
  in >> v;
  return v;
}

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Watches the library's broadcast socket from beside it while the call runs:
// the socket is not reachable through the library, but the descriptor is
// shared by the process. It takes the lowest free descriptor, which is known
// before the call; the watcher opens no descriptor of its own, so it cannot
// take that number itself.
struct SocketWatch {
  int fd = -1;
  uint32_t localAddress = 0;  // network order
  std::atomic<bool> stop{false};
  const std::atomic<int>* answers = nullptr;
  Clock::time_point start;
  // Results, read after join.
  bool found = false;
  int receiveBuffer = 0;        // SO_RCVBUF as the system reports it
  uint32_t peakQueued = 0;      // most bytes charged to the receive queue at one sample
  uint32_t drops = 0;           // the socket's own drop counter, last sample
  double lastAnswerMs = -1;     // when the answer count last grew
  int samples = 0;
  double cpuSeconds = 0;        // the watcher's own CPU time, kept out of the figures
  struct Sample {
    double ms;
    int answers;
    uint32_t queued;
  };
  std::vector<Sample> timeline;  // while answers arrive, for --timeline

  bool IsTheSocket() const {
    int domain = 0, type = 0;
    socklen_t len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_INET) return false;
    len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM) return false;
    sockaddr_in local{};
    len = sizeof local;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
           local.sin_addr.s_addr == localAddress && local.sin_port != 0;
  }

  void Run() {
    timeline.reserve(4096);
    int lastCount = 0;
    while (!stop.load(std::memory_order_acquire)) {
      if (!found) found = IsTheSocket();
      uint32_t queued = 0;
      if (found) {
        // Read at every sample: the socket may be seen before the library sized its buffer.
        int size = 0;
        socklen_t sizeLen = sizeof size;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &sizeLen) == 0) receiveBuffer = size;
        uint32_t mem[SK_MEMINFO_VARS] = {};
        socklen_t len = sizeof mem;
        if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, mem, &len) == 0) {
          queued = mem[SK_MEMINFO_RMEM_ALLOC];
          if (queued > peakQueued) peakQueued = queued;
          if (len > SK_MEMINFO_DROPS * sizeof(uint32_t)) drops = mem[SK_MEMINFO_DROPS];
          ++samples;
        }
      }
      const int count = answers->load(std::memory_order_relaxed);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (count != lastCount) {
        lastCount = count;
        lastAnswerMs = ms;
      }
      // The burst is over when nothing came for a while: sample it finely,
      // the quiet rest of the wait coarsely.
      const bool burst = lastCount == 0 ? ms < 500 : ms - lastAnswerMs < 100;
      if (found && burst && timeline.size() < timeline.capacity()) timeline.push_back(Sample{ms, count, queued});
      std::chrono::microseconds pause(10000);
      if (!found) pause = std::chrono::microseconds(50);
      else if (burst) pause = std::chrono::microseconds(1000);
      std::this_thread::sleep_for(pause);
    }
    rusage self{};
    getrusage(RUSAGE_THREAD, &self);
    cpuSeconds = CpuSeconds(self);
  }
};

int LowestFreeDescriptor() {
  // dup of any open descriptor returns the lowest free number.
  const int probe = dup(STDERR_FILENO);
  if (probe >= 0) close(probe);
  return probe;
}

std::string Mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / (1024.0 * 1024.0));
  return text;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--devices" && hasValue) {
      o->devices = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--wait" && hasValue) {
      o->waitSeconds = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (a == "--from" && hasValue) {
      o->from = argv[++i];
    } else if (a == "--community" && hasValue) {
      o->community = argv[++i];
    } else if (a == "--timeline") {
      o->timeline = true;
    } else {
      return false;
    }
  }
  return o->devices > 0 && o->waitSeconds >= 1 && o->waitSeconds <= 60;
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
    std::fprintf(stderr, "bench_broadcast_scale: %s\n", why.c_str());
    return 2;
  }
  if (o.from.empty()) {
    const char* first = std::getenv("DRAVENIX_LAB_HOST_ADDRESS_1");
    o.from = first ? first : "";
  }
  const uint32_t localAddress = dravenix::platform::InetAddr(o.from.c_str());
  if (o.from.empty() || localAddress == dravenix::platform::kAddressNone) {
    std::fprintf(stderr, "bench_broadcast_scale: no usable local address (--from)\n");
    return 2;
  }
  std::string deviceNamespace;
  if (const char* names = std::getenv("DRAVENIX_LAB_DEVICE_NS")) std::istringstream(names) >> deviceNamespace;

  dravenix::platform::SocketsStart();
  SnmpRequest request;
  request.SetHeader(o.community.c_str(), dravenix::snmp::kPduGetRequest, dravenix::snmp::SNMP_TRANSPORT_IP,
                    kReadRequestId);
  std::vector<VarbindRecord> records(kSearchOidCount);
  for (size_t i = 0; i < kSearchOidCount; ++i) {
    records[i] = VarbindRecord{};
    std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kSearchOids[i]);
    records[i].type = dravenix::snmp::kTagNull;
  }
  request.AddVarbinds(records.data(), static_cast<int>(records.size()));
  std::atomic<int> answers{0};
  request.SetAnswerCounter(&answers);

  // Counters before; the device side is read through one of its processes.
  const long devicePid = deviceNamespace.empty() ? 0 : PidInNamespace(deviceNamespace);
  const std::string deviceSnmp = devicePid ? "/proc/" + std::to_string(devicePid) + "/net/snmp" : "";
  const auto hostBefore = UdpCounters("/proc/net/snmp");
  const auto deviceBefore = deviceSnmp.empty() ? std::map<std::string, long long>{} : UdpCounters(deviceSnmp);
  const long long softnetBefore = SoftnetDrops();
  rusage selfBefore{}, threadBefore{};
  getrusage(RUSAGE_SELF, &selfBefore);

  SocketWatch watch;
  watch.fd = LowestFreeDescriptor();
  watch.localAddress = localAddress;
  watch.answers = &answers;
  watch.start = Clock::now();
  std::thread watcher([&watch] { watch.Run(); });

  getrusage(RUSAGE_THREAD, &threadBefore);
  const Clock::time_point start = Clock::now();
  const int prepared = request.Broadcast("255.255.255.255", o.from.c_str(), o.waitSeconds);
  const Clock::time_point end = Clock::now();
  rusage threadAfter{}, selfAfter{};
  getrusage(RUSAGE_THREAD, &threadAfter);
  watch.stop.store(true, std::memory_order_release);
  watcher.join();
  getrusage(RUSAGE_SELF, &selfAfter);

  const auto hostAfter = UdpCounters("/proc/net/snmp");
  const auto deviceAfter = deviceSnmp.empty() ? std::map<std::string, long long>{} : UdpCounters(deviceSnmp);
  const long long softnetAfter = SoftnetDrops();
  dravenix::platform::SocketsStop();

  if (!prepared) {
    std::fprintf(stderr, "bench_broadcast_scale: the broadcast socket could not be prepared on %s\n",
                 o.from.c_str());
    return 2;
  }

  // What came back.
  const int found = request.ResponderCount();
  std::unordered_set<std::string> distinct;
  long complete = 0;
  for (const auto& r : request.Responders()) {
    distinct.insert(r.address);
    if (r.RecordCount() == kSearchOidCount) ++complete;
  }
  const long long served = deviceSnmp.empty() ? -1 : Delta(deviceBefore, deviceAfter, "OutDatagrams");
  const long long deviceSendErrors = deviceSnmp.empty() ? -1 : Delta(deviceBefore, deviceAfter, "SndbufErrors");
  const long long rcvbufErrors = Delta(hostBefore, hostAfter, "RcvbufErrors");
  const long long hostIn = Delta(hostBefore, hostAfter, "InDatagrams");
  const long long hostInErrors = Delta(hostBefore, hostAfter, "InErrors");
  const double wallSeconds = std::chrono::duration<double>(end - start).count();
  const double cpuSeconds = CpuSeconds(threadAfter) - CpuSeconds(threadBefore);
  const double processCpuSeconds = CpuSeconds(selfAfter) - CpuSeconds(selfBefore);
  const double cpuPercent = 100.0 * cpuSeconds / wallSeconds;
  const double peakRss = static_cast<double>(selfAfter.ru_maxrss) * 1024.0;
  const double rssBefore = static_cast<double>(selfBefore.ru_maxrss) * 1024.0;

  const long long expected = served >= 0 ? served : o.devices;
  const bool lossFree = static_cast<long long>(distinct.size()) == o.devices && found >= expected &&
                        expected == o.devices && rcvbufErrors == 0;
  const bool cpuMet = o.devices > 100 || cpuPercent <= 1.0;

  std::printf("broadcast from %s to 255.255.255.255, %zu objects, community of %zu bytes, wait %d s\n",
              o.from.c_str(), kSearchOidCount, o.community.size(), o.waitSeconds);
  std::printf("  devices in the scenario    %ld\n", o.devices);
  std::printf("  answers the devices sent   %lld (device namespace OutDatagrams; SndbufErrors %lld)\n", served,
              deviceSendErrors);
  std::printf("  answers kept (responders)  %d, distinct addresses %zu, with all %zu values %ld\n", found,
              distinct.size(), kSearchOidCount, complete);
  std::printf("  host Udp InDatagrams       %lld, InErrors %lld, RcvbufErrors %lld\n", hostIn, hostInErrors,
              rcvbufErrors);
  std::printf("  softnet input drops        %lld (all namespaces)\n", softnetAfter - softnetBefore);
  if (watch.found) {
    std::printf("  receive buffer             %d bytes reported (%ld asked; rmem_max %lld)\n", watch.receiveBuffer,
                kRequestedReceiveBuffer, ReadNumber("/proc/sys/net/core/rmem_max"));
    std::printf("  receive queue peak         %u bytes (sampled each ms, %d samples); socket drops %u\n",
                watch.peakQueued, watch.samples, watch.drops);
  } else {
    std::printf("  receive buffer             not seen (the socket was not found beside the call)\n");
  }
  // The watcher's clock started just before the call's.
  const double watchLeadMs = std::chrono::duration<double, std::milli>(start - watch.start).count();
  std::printf("  last answer kept at        %.1f ms after the call began\n", watch.lastAnswerMs - watchLeadMs);
  std::printf("  wall time of Broadcast     %.3f s\n", wallSeconds);
  std::printf("  CPU, collecting thread     %.1f ms = %.3f%% of the wait (whole process without the watcher %.1f ms)\n",
              cpuSeconds * 1e3, cpuPercent, (processCpuSeconds - watch.cpuSeconds) * 1e3);
  std::printf("  peak RSS                   %s MiB (%s MiB before the call; %ld page faults in the call)\n",
              Mib(peakRss).c_str(), Mib(rssBefore).c_str(), threadAfter.ru_minflt - threadBefore.ru_minflt);
  if (o.timeline) {
    std::printf("  burst, sampled: ms after the call began, answers kept, bytes charged to the queue\n");
    for (const SocketWatch::Sample& t : watch.timeline)
      std::printf("    %8.1f %6d %9u\n", t.ms - watchLeadMs, t.answers, t.queued);
  }
  std::string verdict = lossFree ? "no loss" : "LOSS";
  if (o.devices <= 100) verdict += cpuMet ? ", CPU <= 1%" : ", CPU > 1%";

  std::printf("\n| devices | served | found | distinct | wall s | CPU ms | CPU %% of wait | peak RSS MiB | "
              "SO_RCVBUF | queue peak | RcvbufErrors | verdict |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  std::printf("| %ld | %lld | %d | %zu | %.3f | %.1f | %.3f | %s | %d | %u | %lld | %s |\n", o.devices, served,
              found, distinct.size(), wallSeconds, cpuSeconds * 1e3, cpuPercent, Mib(peakRss).c_str(),
              watch.receiveBuffer, watch.peakQueued, rcvbufErrors, verdict.c_str());
  return lossFree && cpuMet ? 0 : 1;
}
