// dravenix-sim: serves simulated devices' SNMP agents from one process, one
// socket, inside a lab device namespace (see tools/sim/README.md).
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_agent.h"
#include "dravenix_version.h"
#include "scenario.h"
#include "simulator.h"

namespace {

using namespace dravenix::sim;

// The one list of the options: the usage text, the parser's check of what it
// knows and the man page (--describe-options, not in the usage) come from it.
struct OptionDoc {
  const char* name;
  const char* value;  // "" for a switch
  const char* text;
};
// --segment, --port and --ready-fd take a number that main checks with ParseNumber.
constexpr OptionDoc kOptions[] = {
    {"--segment", "N", "serve the devices of segment N only (default: every segment's)"},
    {"--port", "P", "the UDP port to serve (default: 161)"},
    {"--ready-fd", "FD", "write one byte to FD once the socket is bound, then close it"},
    {"--no-routes", "", "do not change routes when a device's address changes"},
    {"--quiet", "", "do not list the devices served"},
    {"--help", "", "print this usage and end"},
    {"--version", "", "print the version and end"},
};
constexpr const char* kSynopsis = "[--segment N] [--port P] [--ready-fd FD] [--no-routes] [--quiet] [SCENARIO]";
constexpr const char* kScenarioText = "a scenario file (JSON); the built-in demo when omitted";

bool Known(const std::string& name) {
  for (const OptionDoc& o : kOptions)
    if (name == o.name) return true;
  return name == "-h";
}

void Usage(std::FILE* to) {
  std::fprintf(to, "usage: dravenix-sim %s\n  serves simulated printers' SNMP agents inside a lab device namespace\n",
               kSynopsis);
  std::fprintf(to, "  %-16s %s\n", "SCENARIO", kScenarioText);
  for (const OptionDoc& o : kOptions) {
    const std::string term = std::string(o.name) + (*o.value ? std::string(" ") + o.value : std::string());
    std::fprintf(to, "  %-16s %s\n", term.c_str(), o.text);
  }
}

void Describe() {
  nlohmann::json d = {{"name", "dravenix-sim"},
                      {"description", "serve simulated printers' SNMP agents inside a lab namespace"},
                      {"synopsis", kSynopsis},
                      {"options", nlohmann::json::array()}};
  d["options"].push_back({{"names", {"SCENARIO"}}, {"value", ""}, {"description", kScenarioText}, {"positional", true}});
  for (const OptionDoc& o : kOptions)
    d["options"].push_back({{"names", {o.name}}, {"value", o.value}, {"description", o.text}, {"positional", false}});
  std::printf("%s\n", d.dump(1).c_str());
}

// Accepts only a whole decimal number within [min, max]; trailing text, an empty string or
// overflow is rejected, e.g. "161x" or "70000" for a port.
bool ParseNumber(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

// The simulator answers broadcasts and changes routes: it belongs in a lab
// namespace, never in the one the machine itself uses.
bool InInitialNetworkNamespace() {
  // Same namespace when both /proc entries share inode and device; if either cannot be read, the
  // check passes and the simulator runs.
  struct stat self {}, init {};
  if (stat("/proc/self/ns/net", &self) != 0 || stat("/proc/1/ns/net", &init) != 0) return false;
  return self.st_ino == init.st_ino && self.st_dev == init.st_dev;
}

// One line per device for the startup listing; only faults that are set appear.
std::string Describe(const DeviceConfig& d) {
  std::string s = FormatIpv4(d.ip) + " " + FormatMac(d.mac);
  s += " \"" + d.sysName + "\" model \"" + d.model + "\"";
  s += d.interfaceKind ? " kind " + std::to_string(*d.interfaceKind) : " kind absent";
  const Faults& f = d.faults;
  if (f.silent) s += " silent";
  if (f.delayMs) s += " delay " + std::to_string(f.delayMs) + "ms";
  if (f.duplicates) s += " duplicates " + std::to_string(f.duplicates);
  if (f.errorStatus) s += " errorStatus " + std::to_string(f.errorStatus);
  if (f.garbage) s += " garbage";
  // A negative truncate is printed as "half", the agent's truncation to half the answer.
  if (f.truncate) s += " truncate " + (f.truncate < 0 ? std::string("half") : std::to_string(f.truncate));
  if (f.spoofFrom) s += " spoofFrom " + FormatIpv4(*f.spoofFrom);
  if (f.floodMs) s += " flood " + std::to_string(f.floodMs) + "ms";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Segment 0 means every segment; readyFd -1 means no ready byte is written.
  long segment = 0, port = 161, readyFd = -1;
  bool manageRoutes = true, quiet = false;
  std::string path;
  if (argc == 2 && std::strcmp(argv[1], "--describe-options") == 0) {
    Describe();
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a.size() > 1 && a[0] == '-' && !Known(a)) {
      std::fprintf(stderr, "dravenix-sim: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
    // A missing or out-of-range value is not consumed; the option word then falls through to the
    // usage error.
    if (a == "--segment" && hasValue && ParseNumber(argv[i + 1], 1, static_cast<long>(kMaxSegments), &segment)) {
      ++i;
    } else if (a == "--port" && hasValue && ParseNumber(argv[i + 1], 1, 65535, &port)) {
      ++i;
    } else if (a == "--ready-fd" && hasValue && ParseNumber(argv[i + 1], 0, 1 << 20, &readyFd)) {
      ++i;
    } else if (a == "--no-routes") {
      manageRoutes = false;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("dravenix-sim %s\n", DRAVENIX_VERSION);
      return 0;
    } else if (!a.empty() && a[0] != '-' && path.empty()) {
      path = a;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  // Line-buffered so each listing line is passed on as it is printed, even when stdout is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Checked after parsing, so --help and --version work in any namespace.
  if (InInitialNetworkNamespace()) {
    std::fprintf(stderr, "dravenix-sim: refusing to run in the machine's own network namespace; use dravenix-lab\n");
    return 2;
  }
  Scenario scenario;
  std::string error;
  if (!LoadScenario(path, &scenario, &error)) {
    std::fprintf(stderr, "dravenix-sim: %s\n", error.c_str());
    return 2;
  }
  // Segments count from 1; kMaxSegments only bounds the parser, so a number past this scenario's
  // count is refused here.
  if (segment > static_cast<long>(scenario.segments.size())) {
    std::fprintf(stderr, "dravenix-sim: the scenario has no segment %ld\n", segment);
    return 2;
  }
  std::vector<DeviceConfig> devices;
  for (const DeviceConfig& d : scenario.devices) {
    // A device on several segments is added once, at its first match, so serving all segments does
    // not duplicate it.
    for (int s : d.segments) {
      if (segment == 0 || s == segment) {
        devices.push_back(d);
        break;
      }
    }
  }

  // Stop signals arrive through a descriptor, so the loop never misses one.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGHUP);
  // Blocked before the socket opens, so a stop signal during setup waits in the descriptor for
  // Run; unlike the lab's descriptor this one blocks on read.
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int signalFd = signalfd(-1, &stops, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::perror("dravenix-sim: signalfd");
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);

  DeviceAgent agent(scenario.readCommunity, scenario.writeCommunity, devices);
  // The simulator holds a pointer to `agent`, which is declared first and so outlives it.
  Simulator simulator(&agent, manageRoutes);
  if (!simulator.Open(static_cast<uint16_t>(port), &error)) {
    std::fprintf(stderr, "dravenix-sim: %s\n", error.c_str());
    return 1;
  }
  if (!quiet) {
    const std::string where = segment ? "segment " + std::to_string(segment) : std::string("all segments");
    for (const SimDevice& d : agent.Devices())
      std::printf("dravenix-sim: %s: %s\n", where.c_str(), Describe(d.State()).c_str());
    std::printf("dravenix-sim: serving %zu devices\n", agent.Devices().size());
  }
  // Written only after Open succeeded, so whoever waits on the descriptor knows the port is bound;
  // it is closed even when the write fails, so the reader then sees end of file.
  if (readyFd >= 0) {
    const char ready = 'R';
    if (write(static_cast<int>(readyFd), &ready, 1) != 1) std::perror("dravenix-sim: ready-fd");
    close(static_cast<int>(readyFd));
  }
  // Run's result becomes the exit status.
  const int rc = simulator.Run(signalFd);
  close(signalFd);
  return rc;
}
