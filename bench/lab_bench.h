// What the lab benchmarks share: where they run and the kernel's counters.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace dravenix::bench {

inline bool SameFile(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && a.st_dev == b.st_dev; }

// True when this process runs in the host namespace of a lab (never in the
// machine's own); otherwise says why not.
inline bool InLabHostNamespace(std::string* why) {
  const char* ns = std::getenv("DRAVENIX_LAB_HOST_NS");
  if (ns == nullptr || *ns == '\0') {
    *why = "not inside a lab: run it as the command of dravenix-lab (the bench/run_*.sh scripts do)";
    return false;
  }
  struct stat self {}, named {}, init {};
  if (stat("/proc/self/ns/net", &self) != 0 || stat((std::string("/run/netns/") + ns).c_str(), &named) != 0 ||
      !SameFile(self, named)) {
    *why = std::string("this process is not in the lab namespace ") + ns;
    return false;
  }
  if (stat("/proc/1/ns/net", &init) == 0 && SameFile(init, self)) {
    *why = "refusing to run in the machine's own network namespace";
    return false;
  }
  return true;
}

// The Udp counters of /proc/net/snmp as seen from `path`.
std::map<std::string, long long> UdpCounters(const std::string& path) {
  std::map<std::string, long long> counters;
  std::ifstream in(path);
  std::string names, values;
  while (std::getline(in, names)) {
    if (names.rfind("Udp: ", 0) != 0) continue;
    if (!std::getline(in, values)) break;
    std::istringstream n(names.substr(5)), v(values.substr(5));
    std::string name;
    long long value = 0;
    while (n >> name && v >> value) counters[name] = value;
    break;
  }
  return counters;
}

inline long long Delta(const std::map<std::string, long long>& before, const std::map<std::string, long long>& after,
                const std::string& name) {
  const auto a = after.find(name), b = before.find(name);
  if (a == after.end() || b == before.end()) return -1;
  return a->second - b->second;
}

// A process inside the named lab namespace, whose /proc/PID/net shows that
// namespace's counters; 0 when none is found.
inline long PidInNamespace(const std::string& name) {
  struct stat target {};
  if (stat(("/run/netns/" + name).c_str(), &target) != 0) return 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  long found = 0;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    struct stat ns {};
    if (stat(("/proc/" + std::string(e->d_name) + "/ns/net").c_str(), &ns) == 0 && SameFile(ns, target)) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace dravenix::bench
