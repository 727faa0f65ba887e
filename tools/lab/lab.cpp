/*
 * Builds a throwaway network of Linux namespaces from a scenario: one host namespace, one device
 * namespace per segment and one router namespace per routed segment, all named after this
 * process's id. Up creates them, configures them by ip -batch scripts, applies sysctls, writes a
 * per-namespace hosts file and starts a simulator per segment, checking for signals between steps.
 * Down, also run by the destructor, stops the simulators, kills what is left in each created
 * namespace, deletes them in reverse order and removes the /etc/netns files. Only namespaces
 * recorded in created_ are ever deleted.
 */
#include "lab.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace dravenix::lab {
namespace {

using sim::FormatIpv4;
using sim::FormatPrefix;
using sim::Ipv4Prefix;

// Grace time between SIGTERM and SIGKILL, both for simulators and for leftover processes.
constexpr int kStopGraceMs = 3000;

// A named namespace is a file under /run/netns, as iproute2 keeps them.
bool NamespaceExists(const std::string& name) {
  struct stat st {};
  return stat(("/run/netns/" + name).c_str(), &st) == 0;
}

// Processes whose network namespace is the named one (what `ip netns pids` lists).
std::vector<pid_t> ProcessesIn(const std::string& name) {
  // Same device and inode of /proc/<pid>/ns/net as the named file means the same namespace.
  std::vector<pid_t> pids;
  struct stat target {};
  if (stat(("/run/netns/" + name).c_str(), &target) != 0) return pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Non-numeric entries such as "self" are skipped, and so is this process, so the lab never
    // kills itself.
    if (*end || pid <= 0 || pid == getpid()) continue;
    struct stat ns {};
    if (stat(("/proc/" + std::string(e->d_name) + "/ns/net").c_str(), &ns) != 0) continue;  // gone, or a zombie
    if (ns.st_ino == target.st_ino && ns.st_dev == target.st_dev) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

std::string SegmentPrefix(const Ipv4Prefix& host) {
  return FormatPrefix(Ipv4Prefix{host.Network(), host.length});
}

// The address in a routed segment the router sends everything to: the one
// before its broadcast address, made local on the device side.
uint32_t SegmentNextHop(const Ipv4Prefix& host) { return (host.Network() | ~host.Mask()) - 1; }

}  // namespace

// With pid 4242 and two segments, the second routed: drvlab4242-host, -dev1, -dev2, -rtr2;
// routerNs_ holds "" for unrouted segments so its indices match the segments.
Lab::Lab(sim::Scenario scenario, LabOptions options)
    : scenario_(std::move(scenario)), options_(std::move(options)) {
  prefix_ = "drvlab" + std::to_string(getpid());
  hostNs_ = prefix_ + "-host";
  for (size_t i = 0; i < scenario_.segments.size(); ++i) {
    deviceNs_.push_back(prefix_ + "-dev" + std::to_string(i + 1));
    routerNs_.push_back(scenario_.segments[i].router ? prefix_ + "-rtr" + std::to_string(i + 1) : "");
  }
}

// Down is idempotent, so an explicit Down earlier makes this a no-op.
Lab::~Lab() { Down(); }

// Order matters: peers are moved into namespaces by name, the router's l<n>/d<n> pair must exist
// before its segment is configured, and sysctls name interfaces made earlier. On failure the
// partial setup stays recorded for Down.
bool Lab::Up(SignalWatch& signals) {
  ip_ = FindTool("ip");
  sysctl_ = FindTool("sysctl");
  if (ip_.empty() || sysctl_.empty()) {
    std::fprintf(stderr, "dravenix-lab: needs ip (iproute2) and sysctl (procps)\n");
    return false;
  }
  if (!MakeNamespace(hostNs_)) return false;
  for (const std::string& ns : deviceNs_)
    if (signals.Poll() || !MakeNamespace(ns)) return false;
  for (const std::string& ns : routerNs_)
    if (!ns.empty() && (signals.Poll() || !MakeNamespace(ns))) return false;
  if (signals.Poll() || !ConfigureHost()) return false;
  for (size_t i = 0; i < scenario_.segments.size(); ++i)
    if (signals.Poll() || !ConfigureRouter(i) || !ConfigureSegment(i)) return false;
  if (signals.Poll() || !ApplySysctls() || !WriteHosts()) return false;
  for (size_t i = 0; i < scenario_.segments.size(); ++i)
    if (signals.Poll() || (scenario_.segments[i].simulator && !StartSimulator(i, signals))) return false;
  return !signals.Poll();
}

bool Lab::MakeNamespace(const std::string& name) {
  // An existing name is refused and never recorded, so Down never deletes it.
  if (NamespaceExists(name)) {
    std::fprintf(stderr, "dravenix-lab: namespace %s exists already; not touching it\n", name.c_str());
    return false;
  }
  if (RunTool({ip_, "netns", "add", name}) != 0) {
    std::fprintf(stderr, "dravenix-lab: could not create namespace %s\n", name.c_str());
    return false;
  }
  created_.push_back(name);
  return true;
}

bool Lab::ConfigureHost() {
  // One script per namespace, fed to a single ip -batch run on standard input.
  std::string batch = "link set lo up\n";
  for (size_t i = 0; i < scenario_.segments.size(); ++i) {
    const sim::SegmentConfig& seg = scenario_.segments[i];
    const std::string n = std::to_string(i + 1);
    // Routed: the pair h<n>/u<n> goes into the router namespace, the host takes the router prefix,
    // and the segment and extra routes go via the router's uplink.
    if (seg.router) {
      batch += "link add h" + n + " type veth peer name u" + n + " netns " + routerNs_[i] + "\n";
      batch += "addr add " + FormatPrefix(*seg.router) + " dev h" + n + "\n";
      batch += "link set h" + n + " up\n";
      const std::string via = " via " + FormatIpv4(seg.RouterUplink()) + " dev h" + n + "\n";
      batch += "route add " + SegmentPrefix(seg.host) + via;
      for (const Ipv4Prefix& r : seg.routes) batch += "route add " + FormatPrefix(r) + via;
      continue;
    }
    // The pair is made inside the lab's namespaces, never in the machine's own.
    batch += "link add h" + n + " type veth peer name d" + n + " netns " + deviceNs_[i] + "\n";
    batch += "addr add " + FormatPrefix(seg.host) + " dev h" + n + "\n";
    batch += "link set h" + n + " up\n";
    // Unrouted: extra routes go straight onto the link.
    for (const Ipv4Prefix& r : seg.routes) batch += "route add " + FormatPrefix(r) + " dev h" + n + "\n";
  }
  if (RunTool({ip_, "-n", hostNs_, "-batch", "-"}, &batch) != 0) {
    std::fprintf(stderr, "dravenix-lab: could not configure %s\n", hostNs_.c_str());
    return false;
  }
  return true;
}

bool Lab::ConfigureRouter(size_t index) {
  const sim::SegmentConfig& seg = scenario_.segments[index];
  // An unrouted segment has no router namespace to configure.
  if (!seg.router) return true;
  const std::string n = std::to_string(index + 1);
  std::string batch = "link set lo up\n";
  // The uplink uses the router prefix's length, so host and router share that subnet.
  batch += "addr add " + FormatIpv4(seg.RouterUplink()) + "/" + std::to_string(seg.router->length) + " dev u" + n + "\n";
  batch += "link set u" + n + " up\n";
  // The device side is named d<n> here too, so ConfigureSegment handles routed and unrouted
  // segments alike.
  batch += "link add l" + n + " type veth peer name d" + n + " netns " + deviceNs_[index] + "\n";
  // Its own address only, no on-link prefix: the segment goes through one
  // next hop, so the router holds one neighbour entry however many devices answer.
  batch += "addr add " + FormatIpv4(seg.host.address) + "/32 dev l" + n + "\n";
  batch += "link set l" + n + " up\n";
  const std::string via = " via " + FormatIpv4(SegmentNextHop(seg.host)) + " dev l" + n + " onlink\n";
  batch += "route add " + SegmentPrefix(seg.host) + via;
  for (const Ipv4Prefix& r : seg.routes) batch += "route add " + FormatPrefix(r) + via;
  if (RunTool({ip_, "-n", routerNs_[index], "-batch", "-"}, &batch) != 0) {
    std::fprintf(stderr, "dravenix-lab: could not configure %s\n", routerNs_[index].c_str());
    return false;
  }
  return true;
}

bool Lab::ConfigureSegment(size_t index) {
  const sim::SegmentConfig& seg = scenario_.segments[index];
  const std::string dev = "d" + std::to_string(index + 1);
  const int number = static_cast<int>(index + 1);
  std::string batch = "link set lo up\nlink set " + dev + " up\n";
  // Device addresses are local through routes; no address on the veth.
  if (seg.anyip) batch += "route add local " + SegmentPrefix(seg.host) + " dev lo\n";
  // A set removes duplicates; d.segments holds 1-based numbers, hence number. Addresses already
  // covered by the anyip route are left out.
  std::set<uint32_t> single;
  for (const sim::DeviceConfig& d : scenario_.devices) {
    if (std::find(d.segments.begin(), d.segments.end(), number) == d.segments.end()) continue;
    if (!seg.anyip || !seg.host.Contains(d.ip)) single.insert(d.ip);
  }
  // The router's next hop becomes local here so this namespace answers for it; with anyip the
  // prefix route covers it.
  if (seg.router && !seg.anyip) single.insert(SegmentNextHop(seg.host));
  for (uint32_t a : single) batch += "route add local " + FormatIpv4(a) + "/32 dev lo\n";
  batch += "route add " + SegmentPrefix(seg.host) + " dev " + dev + "\n";
  // The host's own address must not be local here, else its broadcast is a
  // martian and the answers stay inside: a more specific unicast route.
  batch += "route add " + FormatIpv4(seg.host.address) + "/32 dev " + dev + " table local\n";
  // Behind a router, answers to the host go through it.
  if (seg.router) batch += "route add default via " + FormatIpv4(seg.host.address) + " dev " + dev + " onlink\n";
  else batch += "route add default dev " + dev + "\n";
  // -n runs the script inside the device namespace.
  if (RunTool({ip_, "-n", deviceNs_[index], "-batch", "-"}, &batch) != 0) {
    std::fprintf(stderr, "dravenix-lab: could not configure %s\n", deviceNs_[index].c_str());
    return false;
  }
  return true;
}

bool Lab::ApplySysctls() {
  // Applied in every namespace; port start 0 lets an unprivileged process bind ports below 1024.
  const std::vector<std::string> base = {
      "net.ipv6.conf.all.disable_ipv6=1",  "net.ipv6.conf.default.disable_ipv6=1",
      "net.ipv4.conf.all.rp_filter=0",     "net.ipv4.conf.default.rp_filter=0",
      "net.ipv4.ip_unprivileged_port_start=0",
  };
  // Routers also forward; rp_filter is cleared per interface, since Linux uses the higher of the
  // all and per-interface values.
  for (size_t i = 0; i < routerNs_.size(); ++i) {
    if (routerNs_[i].empty()) continue;
    const std::string n = std::to_string(i + 1);
    // -e ignores unknown keys, -q suppresses echo, -w writes.
    std::vector<std::string> argv = {ip_, "netns", "exec", routerNs_[i], sysctl_, "-e", "-q", "-w"};
    argv.insert(argv.end(), base.begin(), base.end());
    argv.insert(argv.end(), {"net.ipv4.ip_forward=1", "net.ipv4.conf.u" + n + ".rp_filter=0",
                             "net.ipv4.conf.l" + n + ".rp_filter=0"});
    if (RunTool(argv) != 0) {
      std::fprintf(stderr, "dravenix-lab: sysctl failed in %s\n", routerNs_[i].c_str());
      return false;
    }
  }
  // k = 0 is the host, k = i + 1 is device namespace i; two segments give host, dev1, dev2.
  for (size_t k = 0; k <= deviceNs_.size(); ++k) {
    const bool host = k == 0;
    const std::string& ns = host ? hostNs_ : deviceNs_[k - 1];
    std::vector<std::string> argv = {ip_, "netns", "exec", ns, sysctl_, "-e", "-q", "-w"};
    argv.insert(argv.end(), base.begin(), base.end());
    if (host) {
      argv.push_back("net.ipv4.ping_group_range=0 2147483647");  // echo without raw sockets
      // Every segment has an h<n> in the host namespace, routed or not.
      for (size_t i = 0; i < deviceNs_.size(); ++i)
        argv.push_back("net.ipv4.conf.h" + std::to_string(i + 1) + ".rp_filter=0");
    } else {
      argv.push_back("net.ipv4.conf.d" + std::to_string(k) + ".rp_filter=0");
    }
    if (RunTool(argv) != 0) {
      std::fprintf(stderr, "dravenix-lab: sysctl failed in %s\n", ns.c_str());
      return false;
    }
  }
  return true;
}

bool Lab::WriteHosts() {
  // `ip netns exec` binds /etc/netns/<ns>/hosts over /etc/hosts for the command.
  const std::string dir = "/etc/netns/" + hostNs_;
  // Another lab that ends may remove an empty /etc/netns between the two mkdirs.
  int made = -1;
  // At most three tries; ENOENT means /etc/netns vanished between the mkdirs; any other error,
  // such as EEXIST, ends the tries and fails.
  for (int attempt = 0; attempt < 3 && made != 0; ++attempt) {
    // Result ignored: the directory may exist already.
    mkdir("/etc/netns", 0755);
    made = mkdir(dir.c_str(), 0755);
    if (made != 0 && errno != ENOENT) break;
  }
  if (made != 0) {
    std::fprintf(stderr, "dravenix-lab: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
  }
  // Recorded before writing, so Down removes the directory even when a write fails.
  etcDir_ = dir;
  std::ofstream out(dir + "/hosts");
  out << "127.0.0.1\tlocalhost\n";
  for (const sim::HostEntry& h : scenario_.hosts)
    for (uint32_t a : h.addresses) out << FormatIpv4(a) << '\t' << h.name << '\n';
  out.close();
  // Checked after close so errors on the final flush are caught too.
  if (!out) {
    std::fprintf(stderr, "dravenix-lab: cannot write %s/hosts\n", dir.c_str());
    return false;
  }
  // Names come from that file only: a DNS query from the lab would fail as
  // "try again" (no route to the machine's resolver), so an unknown name
  // would not read as unknown.
  std::ofstream nss(dir + "/nsswitch.conf");
  nss << "hosts: files\n";
  nss.close();
  if (!nss) {
    std::fprintf(stderr, "dravenix-lab: cannot write %s/nsswitch.conf\n", dir.c_str());
    return false;
  }
  return true;
}

// The write end of the pipe becomes the child's descriptor 3; one byte on it means ready.
bool Lab::StartSimulator(size_t index, SignalWatch& signals) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv = {ip_, "netns", "exec", deviceNs_[index], options_.simulatorPath,
                                   "--segment", std::to_string(index + 1), "--ready-fd", "3"};
  if (options_.quiet) argv.push_back("--quiet");
  if (!options_.scenarioPath.empty()) argv.push_back(options_.scenarioPath);
  SpawnOptions spawn;
  spawn.passFd = ready[1];
  spawn.stdoutToStderr = true;
  spawn.ownProcessGroup = true;  // stopped by the lab, after the command
  // Pushed even when not started; Started() false then skips the wait loop.
  simulators_.push_back(ChildProcess::Spawn(argv, spawn));
  // Closing the parent's copy leaves the child side as the only writer, so EOF arrives when the
  // simulator ends.
  close(ready[1]);

  // Ready once it has bound its socket; EOF means it ended first.
  bool ok = false;
  const int step = 100;
  // Polls in 100 ms steps up to kReadyTimeoutMs and stops early on a signal; a zero or failed poll
  // just continues.
  for (int waited = 0; simulators_.back().Started() && waited < kReadyTimeoutMs && !signals.Poll();
       waited += step) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, step) <= 0) continue;
    char c = 0;
    // EOF reads 0 bytes, so ok stays false.
    ok = read(ready[0], &c, 1) == 1;
    break;
  }
  close(ready[0]);
  // No message when a signal cut the wait short.
  if (!ok && !signals.Poll())
    std::fprintf(stderr, "dravenix-lab: the simulator in %s did not start\n", deviceNs_[index].c_str());
  return ok;
}

// For a status already collected by waitpid; only running simulators match, and false means the
// pid is not one of them.
bool Lab::SimulatorReaped(pid_t pid, int status) {
  for (ChildProcess& s : simulators_) {
    if (s.Running() && s.Pid() == pid) {
      s.Reaped(status);
      std::fprintf(stderr, "dravenix-lab: a simulator ended (status %d)\n", s.ExitCode());
      return true;
    }
  }
  return false;
}

void Lab::StopSimulators() {
  // All are signalled first so their grace periods overlap; Stop then waits for each and kills
  // laggards.
  for (ChildProcess& s : simulators_) s.Signal(SIGTERM);
  for (ChildProcess& s : simulators_) s.Stop(SIGTERM, kStopGraceMs);
  simulators_.clear();
}

void Lab::EmptyNamespace(const std::string& name) {
  // Whatever the command left running there (it was started by this lab).
  for (int round = 0; round < 2; ++round) {
    std::vector<pid_t> pids = ProcessesIn(name);
    if (pids.empty()) return;
    for (pid_t p : pids) kill(p, round == 0 ? SIGTERM : SIGKILL);
    for (int waited = 0; waited < kStopGraceMs && !ProcessesIn(name).empty(); waited += 50) usleep(50000);
  }
}

// created_ holds host, devices, routers in that order, so reverse deletion removes routers first
// and the host last.
bool Lab::Down() {
  if (down_) return true;
  down_ = true;
  StopSimulators();
  bool clean = true;
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    EmptyNamespace(*it);
    // The exit code is ignored; whether the namespace still exists is what counts.
    RunTool({ip_, "netns", "del", *it});
    if (NamespaceExists(*it)) {
      std::fprintf(stderr, "dravenix-lab: namespace %s could not be removed\n", it->c_str());
      clean = false;
    }
  }
  created_.clear();
  if (!etcDir_.empty()) {
    // Unlink results are ignored; only rmdir's failure marks the teardown unclean.
    unlink((etcDir_ + "/hosts").c_str());
    unlink((etcDir_ + "/nsswitch.conf").c_str());
    if (rmdir(etcDir_.c_str()) != 0) {
      std::fprintf(stderr, "dravenix-lab: %s could not be removed\n", etcDir_.c_str());
      clean = false;
    }
    etcDir_.clear();
    rmdir("/etc/netns");  // only when no other lab uses it
  }
  return clean;
}

std::vector<std::string> Lab::Environment() const {
  std::vector<std::string> env;
  std::string addresses, devices;
  for (size_t i = 0; i < scenario_.segments.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const sim::SegmentConfig& seg = scenario_.segments[i];
    const Ipv4Prefix& host = seg.router ? *seg.router : seg.host;
    env.push_back("DRAVENIX_LAB_HOST_ADDRESS_" + n + "=" + FormatIpv4(host.address));
    env.push_back("DRAVENIX_LAB_HOST_PREFIX_" + n + "=" + FormatPrefix(host));
    env.push_back("DRAVENIX_LAB_HOST_IF_" + n + "=h" + n);
    if (!routerNs_[i].empty()) {
      env.push_back("DRAVENIX_LAB_ROUTER_NS_" + n + "=" + routerNs_[i]);
      env.push_back("DRAVENIX_LAB_SEGMENT_PREFIX_" + n + "=" + SegmentPrefix(seg.host));
    }
    addresses += (i ? " " : "") + FormatIpv4(host.address);
    devices += (i ? " " : "") + deviceNs_[i];
  }
  env.push_back("DRAVENIX_LAB_HOST_NS=" + hostNs_);
  env.push_back("DRAVENIX_LAB_DEVICE_NS=" + devices);
  env.push_back("DRAVENIX_LAB_SEGMENTS=" + std::to_string(scenario_.segments.size()));
  env.push_back("DRAVENIX_LAB_HOST_ADDRESSES=" + addresses);
  env.push_back("DRAVENIX_LAB_SCENARIO=" + options_.scenarioPath);
  return env;
}

}  // namespace dravenix::lab
