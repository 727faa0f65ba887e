// dravenix-lab: builds the network lab of a scenario, runs one command in
// its host namespace and removes the lab again, whatever happens.
//
//   dravenix-lab [--keep-going] [--quiet] [--sim PATH] [SCENARIO] -- COMMAND [ARGS...]
//
// Exit status: the command's (128 + signal when a signal ended it); 125 when
// the lab could not be built or did not come down clean, or a simulator ended
// during the run (unless --keep-going); 127 when COMMAND is not found;
// 128 + signal when the lab itself was interrupted.
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "dravenix_version.h"
#include "lab.h"
#include "scenario.h"
#include "signal_watch.h"

namespace {

using namespace dravenix;

// Exit status for every failure of the lab itself: a bad command line, no root, a scenario that
// does not load, a missing simulator, a failed spawn, a lab that did not come down clean; only a
// missing command gets 127.
constexpr int kLabFailed = 125;
constexpr int kNotFound = 127;
// Grace period handed to ChildProcess::Stop whenever the command is ended by a stop signal or by a
// simulator's early end.
constexpr int kCommandGraceMs = 5000;

// The one list of the options: the usage text, the parser's check of what it
// knows and the man page (--describe-options, not in the usage) come from it.
struct OptionDoc {
  const char* name;
  const char* value;  // "" for a switch
  const char* text;
};
// An entry here reaches both Usage and Describe, but main's parser still needs its own branch for
// it; a non-empty `value` marks an option that takes an argument.
constexpr OptionDoc kOptions[] = {
    {"--keep-going", "", "a simulator that ends early does not end the run"},
    {"--quiet", "", "simulators do not list their devices"},
    {"--sim", "PATH",
     "the dravenix-sim to start (default: $DRAVENIX_SIM, then dravenix-sim next to this program)"},
    {"--help", "", "print this usage and end"},
    {"--version", "", "print the version and end"},
};
constexpr const char* kSynopsis = "[--keep-going] [--quiet] [--sim PATH] [SCENARIO] -- COMMAND [ARGS...]";
constexpr const char* kScenarioText = "a scenario file (JSON); the built-in demo when omitted";
constexpr const char* kCommandText = "the command to run in the lab's host namespace, with its arguments";

// "-h" has no entry of its own but is accepted as a short form of --help.
bool Known(const std::string& name) {
  for (const OptionDoc& o : kOptions)
    if (name == o.name) return true;
  return name == "-h";
}

void Usage(std::FILE* to) {
  std::fprintf(to, "usage: dravenix-lab %s\n  runs a command in a private network lab of simulated printers\n",
               kSynopsis);
  std::fprintf(to, "  %-14s %s\n  %-14s %s\n", "SCENARIO", kScenarioText, "COMMAND", kCommandText);
  for (const OptionDoc& o : kOptions) {
    // A switch prints as its bare name, an option with a value as its name and placeholder, e.g.
    // "--sim PATH".
    const std::string term = std::string(o.name) + (*o.value ? std::string(" ") + o.value : std::string());
    std::fprintf(to, "  %-14s %s\n", term.c_str(), o.text);
  }
}

void Describe() {
  nlohmann::json d = {{"name", "dravenix-lab"},
                      {"description", "run a command in a private network lab of simulated printers"},
                      {"synopsis", kSynopsis},
                      {"options", nlohmann::json::array()}};
  d["options"].push_back({{"names", {"SCENARIO"}}, {"value", ""}, {"description", kScenarioText}, {"positional", true}});
  d["options"].push_back({{"names", {"COMMAND"}}, {"value", ""}, {"description", kCommandText}, {"positional", true}});
  for (const OptionDoc& o : kOptions)
    d["options"].push_back({{"names", {o.name}}, {"value", o.value}, {"description", o.text}, {"positional", false}});
  std::printf("%s\n", d.dump(1).c_str());
}

// Directory of the running executable as the kernel reports it; "." when the link cannot be read.
// readlink does not terminate the buffer, so `n` bounds the string.
std::string SelfDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  // For "/usr/bin/dravenix-lab" this yields "/usr/bin".
  return path.substr(0, path.rfind('/'));
}

// --sim, then $DRAVENIX_SIM, then beside this program, then the build tree's layout.
std::string FindSimulator(const std::string& given) {
  // A bare name such as "sim" becomes "./sim", a path relative to the current directory; a given
  // --sim or non-empty $DRAVENIX_SIM that is not found ends the search empty, with no fallback to
  // the later places.
  if (!given.empty()) return lab::FindInPath(given.find('/') == std::string::npos ? "./" + given : given);
  if (const char* env = std::getenv("DRAVENIX_SIM"); env && *env) return lab::FindInPath(env);
  const std::string dir = SelfDirectory();
  // Beside the executable first, then the build tree's sibling directory.
  for (const std::string& candidate : {dir + "/dravenix-sim", dir + "/../sim/dravenix-sim"}) {
    const std::string found = lab::FindInPath(candidate);
    if (!found.empty()) return found;
  }
  return {};
}

std::string Absolute(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

}  // namespace

int main(int argc, char** argv) {
  bool keepGoing = false, quiet = false;
  std::string scenarioPath, simPath;
  std::vector<std::string> command;
  // Recognised only as the sole argument, before the parser, which does not know it.
  if (argc == 2 && std::strcmp(argv[1], "--describe-options") == 0) {
    Describe();
    return 0;
  }
  // `i` outlives the loop: after "--" it indexes the command's first word.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() > 1 && a[0] == '-' && !Known(a)) {
      std::fprintf(stderr, "dravenix-lab: unknown option %s\n", a.c_str());
      Usage(stderr);
      return kLabFailed;
    }
    if (a == "--keep-going") {
      keepGoing = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--sim" && i + 1 < argc) {
      simPath = argv[++i];
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("dravenix-lab %s\n", DRAVENIX_VERSION);
      return 0;
    } else if (!a.empty() && a[0] != '-' && scenarioPath.empty()) {
      scenarioPath = a;
    } else {
      Usage(stderr);
      return kLabFailed;
    }
  }
  // Everything after "--" belongs to the command, even words that look like options.
  for (; i < argc; ++i) command.push_back(argv[i]);
  if (command.empty()) {
    Usage(stderr);
    return kLabFailed;
  }

  if (geteuid() != 0) {
    std::fprintf(stderr, "dravenix-lab: needs root (network namespaces, veth pairs, port 161)\n");
    return kLabFailed;
  }
  sim::Scenario scenario;
  std::string error;
  if (!sim::LoadScenario(scenarioPath, &scenario, &error)) {
    std::fprintf(stderr, "dravenix-lab: %s\n", error.c_str());
    return kLabFailed;
  }
  // Checked before any namespace is made, so a misspelt command builds no lab.
  if (lab::FindInPath(command[0]).empty()) {
    std::fprintf(stderr, "dravenix-lab: %s: command not found\n", command[0].c_str());
    return kNotFound;
  }
  lab::LabOptions options;
  // An empty path stays empty so the simulators also use the built-in demo.
  options.scenarioPath = scenarioPath.empty() ? std::string() : Absolute(scenarioPath);
  options.simulatorPath = FindSimulator(simPath);
  options.quiet = quiet;
  if (options.simulatorPath.empty()) {
    std::fprintf(stderr, "dravenix-lab: dravenix-sim not found (use --sim PATH)\n");
    return kLabFailed;
  }

  // Created before the lab, so stop signals arriving during setup stay blocked and are seen by Up.
  lab::SignalWatch signals;
  if (!signals.Ok()) {
    std::perror("dravenix-lab: signalfd");
    return kLabFailed;
  }
  lab::Lab labRun(std::move(scenario), options);
  // Down runs even after a failed Up, which may have built part of the lab; a stop signal outranks
  // 125, e.g. SIGINT (2) gives 130.
  if (!labRun.Up(signals)) {
    labRun.Down();
    return signals.StopSignal() ? 128 + signals.StopSignal() : kLabFailed;
  }

  std::vector<std::string> run = {lab::FindTool("ip"), "netns", "exec", labRun.HostNamespace()};
  run.insert(run.end(), command.begin(), command.end());
  lab::SpawnOptions spawn;
  spawn.env = labRun.Environment();
  lab::ChildProcess child = lab::ChildProcess::Spawn(run, spawn);
  if (!child.Started()) {
    std::perror("dravenix-lab: fork");
    labRun.Down();
    return kLabFailed;
  }

  bool simulatorEnded = false;
  for (;;) {
    // Blocks until a watched signal arrives; SIGCHLD wakes it with false so children are reaped.
    const bool stop = signals.Wait(-1);
    int status = 0;
    pid_t pid;
    // Drains every ended child without waiting, since one SIGCHLD can stand for several; children
    // other than the command are offered to the lab.
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      if (pid == child.Pid())
        child.Reaped(status);
      else if (labRun.SimulatorReaped(pid, status))
        simulatorEnded = true;
    }
    // Tested before the stop flag, so a command that has already ended is not stopped.
    if (!child.Running()) break;
    if (stop) {
      child.Stop(signals.StopSignal(), kCommandGraceMs);
      break;
    }
    if (simulatorEnded && !keepGoing) {
      std::fprintf(stderr, "dravenix-lab: stopping the command\n");
      child.Stop(SIGTERM, kCommandGraceMs);
      break;
    }
  }

  // A stop signal overrides the command's status, then an early simulator end without --keep-going
  // does.
  int code = child.ExitCode();
  if (signals.StopSignal())
    code = 128 + signals.StopSignal();
  else if (simulatorEnded && !keepGoing)
    code = kLabFailed;
  // A lab that did not come down clean turns only a success into 125; a failing command keeps its
  // own status.
  if (!labRun.Down() && code == 0) code = kLabFailed;
  return code;
}
