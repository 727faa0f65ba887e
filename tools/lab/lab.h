// One lab run: the namespaces of a scenario, joined by veth pairs made inside
// them (the machine's own namespace is never configured), a simulator per
// device namespace, host names for the resolver, and a teardown that leaves
// nothing behind.
//
//   ns drvlab<pid>-host                       ns drvlab<pid>-dev<N>, one per segment
//   h<N> host address/prefix  <-- veth -->  d<N>: no address; device addresses made
//                                           local by routes (whole prefix or /32 each)
//
// A segment with a router sits behind ns drvlab<pid>-rtr<N>, which forwards:
//   h<N> link address  <-->  u<N> next address | l<N> segment address  <-->  d<N>
// The router reaches the whole segment through one next hop, so neither it
// nor the host keeps a neighbour entry per device.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "scenario.h"
#include "signal_watch.h"

namespace dravenix::lab {

struct LabOptions {
  std::string scenarioPath;  // absolute; empty for the built-in demo
  std::string simulatorPath;
  bool quiet = false;
};

class Lab {
 public:
  static constexpr int kReadyTimeoutMs = 10000;

  Lab(sim::Scenario scenario, LabOptions options);
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // Builds everything and starts the simulators; false on failure or when
  // `signals` asks to stop (the cause is reported on stderr).
  bool Up(SignalWatch& signals);
  // Stops the simulators and whatever else runs in the lab's namespaces and
  // removes them; safe to call more than once. False when something remained.
  bool Down();

  const std::string& HostNamespace() const { return hostNs_; }
  // NAME=VALUE lines that tell a command where it runs.
  std::vector<std::string> Environment() const;

  // A child that waitpid(-1) collected: true when it was one of the simulators.
  bool SimulatorReaped(pid_t pid, int status);

 private:
  bool MakeNamespace(const std::string& name);
  bool ConfigureHost();
  bool ConfigureRouter(size_t index);
  bool ConfigureSegment(size_t index);
  bool ApplySysctls();
  bool WriteHosts();
  bool StartSimulator(size_t index, SignalWatch& signals);
  void StopSimulators();
  void EmptyNamespace(const std::string& name);

  sim::Scenario scenario_;
  LabOptions options_;
  std::string prefix_;
  std::string hostNs_;
  std::vector<std::string> deviceNs_;
  std::vector<std::string> routerNs_;  // "" for a segment joined to the host directly
  std::vector<std::string> created_;  // namespaces this run made
  std::string etcDir_;                // /etc/netns/<host ns> when this run made it
  std::vector<ChildProcess> simulators_;
  std::string ip_;
  std::string sysctl_;
  bool down_ = false;
};

}  // namespace dravenix::lab
