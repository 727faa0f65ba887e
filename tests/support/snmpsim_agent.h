// pysnmp's snmpsimd as a second third-party agent, serving a recording the
// tests write: the values real devices hold that stretch an SNMPv1 codec,
// each with what must come back, in the form dravenix's JSON and snmpget -v1
// show it. Used by the interop tests (loopback, private namespace) and the
// lab's broadcast test.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_command.h"

namespace dravenix::test::snmpsim {

using nlohmann::json;

inline constexpr const char* kSnmpsimd = "/usr/bin/snmpsimd";
inline constexpr const char* kSnmpget = "/usr/bin/snmpget";

inline std::string Repeat(const std::string& piece, int times, const char* separator) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

// An inetCidrRouteIfIndex name: two IPv6 addresses in the index, 51 sub-identifiers.
inline const std::string kRouteName = "1.3.6.1.2.1.4.24.7.1.7.2.16.254.128.0.0.0.0.0.0.2.17.34.255.254.51.68.85"
                               ".128.2.0.0.2.16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1";
inline const std::string kLongText(300, 'L');
inline const std::string kOidWithLargeArc = "1.3.6.1.4.1.4294967295." + Repeat("1", 40, ".");

struct Row {
  const char* what;
  std::string oid;
  std::string recorded;  // "TAG|VALUE" as snmpsimd's .snmprec holds it
  uint32_t type;         // the tag that must come back
  std::string value;     // as both tools show it, normalised by CliValue / SnmpgetValue
};

inline const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"text of 300 bytes", "1.3.6.1.2.1.1.1.0", "4|" + kLongText, 0x04, kLongText},
      {"zeroDotZero", "1.3.6.1.2.1.1.2.0", "6|0.0", 0x06, "0.0"},
      {"TimeTicks above 2^31", "1.3.6.1.2.1.1.3.0", "67|4000000000", 0x43, "4000000000"},
      {"empty text", "1.3.6.1.2.1.1.4.0", "4|", 0x04, ""},
      {"Gauge32 above 2^31", "1.3.6.1.2.1.2.2.1.5.1", "66|3000000000", 0x42, "3000000000"},
      {"binary octets", "1.3.6.1.2.1.2.2.1.6.1", "4x|001ba90a0b0c", 0x04, "00 1B A9 0A 0B 0C"},
      {"INTEGER -2^31, sent in 5 bytes", "1.3.6.1.2.1.2.2.1.8.1", "2|-2147483648", 0x02, "-2147483648"},
      {"Counter32 at its maximum", "1.3.6.1.2.1.2.2.1.10.1", "65|4294967295", 0x41, "4294967295"},
      {"IpAddress", "1.3.6.1.2.1.4.20.1.1.10.0.0.1", "64|10.0.0.1", 0x40, "10.0.0.1"},
      {"name of 51 sub-identifiers", kRouteName, "2|7", 0x02, "7"},
      {"OID value of 46 sub-identifiers, one of 2^32-1", "1.3.6.1.4.1.99999.1.0", "6|" + kOidWithLargeArc,
       0x06, kOidWithLargeArc},
  };
  return rows;
}

// Counter64 has no SNMPv1 form: both tools must report the agent's noSuchName.
inline const char* const kCounter64 = "1.3.6.1.2.1.31.1.1.1.6.1";

// The value of one varbind of `dravenix get --json`, in the row's form. The
// CLI's JSON keys are read here only.
inline std::string CliValue(const json& varbind) {
  if (varbind.contains("int")) return varbind["int"].dump();
  const uint32_t type = varbind["type"];
  if (type == 0x04 && !varbind.contains("text")) {
    std::string hex = varbind["hex"], out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      if (i) out += ' ';
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i + 1])));
    }
    return out;
  }
  return varbind.value("text", std::string());
}

// Whether `dravenix broadcast --json` marks the value as cut to what an item holds.
inline bool CliCut(const json& varbind) { return varbind.value("cut", false); }

// snmpget -On -Oq -Ot -Oe prints ".OID VALUE": strings quoted (binary ones
// as quoted hex with a trailing space), OIDs with a leading dot.
inline std::string SnmpgetValue(std::string line) {
  const size_t space = line.find(' ');
  std::string value = space == std::string::npos ? "" : line.substr(space + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (!value.empty() && value.front() == '.') value.erase(0, 1);
  return value;
}

inline bool Numeric(const std::string& oid) {
  return std::all_of(oid.begin(), oid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

inline std::vector<uint32_t> Arcs(const std::string& oid) {
  std::vector<uint32_t> out;
  std::stringstream in(oid);
  for (std::string piece; std::getline(in, piece, '.');) out.push_back(static_cast<uint32_t>(std::stoul(piece)));
  return out;
}

class SnmpsimAgent {
 public:
  // Serves the recording on `endpoint` ("127.0.0.1:161"); with `netns`, inside
  // that named network namespace (a lab's device namespace). `probeAddress`
  // is where snmpget finds it once it is up.
  bool Start(std::string* error, const std::string& endpoint = "127.0.0.1:161", const std::string& netns = "",
             const std::string& probeAddress = "127.0.0.1") {
    if (access(kSnmpsimd, X_OK) != 0 || access(kSnmpget, X_OK) != 0) {
      *error = "snmpsimd or snmpget is missing (Debian packages snmpsim and snmp)";
      return false;
    }
    char tmpl[] = "/tmp/dravenix-snmpsim-XXXXXX";
    if (!mkdtemp(tmpl)) {
      *error = "cannot make a temporary folder";
      return false;
    }
    dir_ = tmpl;
    // snmpsimd drops to nobody: it must read the recording and write its cache.
    chmod(dir_.c_str(), 0755);
    const std::string cache = dir_ + "/cache";
    mkdir(cache.c_str(), 0777);
    chmod(cache.c_str(), 0777);

    // A recording is sorted by OID; its file name is the community it serves.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Row& r : Rows()) lines.emplace_back(r.oid, r.recorded);
    lines.emplace_back(kCounter64, "70|18446744073709551615");
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return Arcs(a.first) < Arcs(b.first); });
    std::ofstream recording(dir_ + "/quidam.snmprec");
    for (const auto& [oid, value] : lines) recording << oid << "|" << value << "\n";
    recording.close();

    const std::string log = dir_ + "/snmpsimd.log";
    pid_ = fork();
    if (pid_ == 0) {
      setsid();  // its own group, so that Stop ends whatever it starts
      FILE* out = std::freopen(log.c_str(), "w", stdout);
      (void)out;
      dup2(STDOUT_FILENO, STDERR_FILENO);
      const std::string dataDir = "--data-dir=" + dir_;
      const std::string cacheDir = "--cache-dir=" + cache;
      const std::string agentEndpoint = "--agent-udpv4-endpoint=" + endpoint;
      if (netns.empty()) {
        execl(kSnmpsimd, "snmpsimd", dataDir.c_str(), cacheDir.c_str(), agentEndpoint.c_str(),
              "--process-user=nobody", "--process-group=nogroup", static_cast<char*>(nullptr));
      } else {
        execl("/usr/sbin/ip", "ip", "netns", "exec", netns.c_str(), kSnmpsimd, dataDir.c_str(), cacheDir.c_str(),
              agentEndpoint.c_str(), "--process-user=nobody", "--process-group=nogroup", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    if (pid_ < 0) {
      *error = "fork failed";
      return false;
    }
    // Ready when snmpget reads an object; the recording is indexed at start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      CommandResult r = RunCommand({kSnmpget, "-v1", "-c", "quidam", "-t", "0.5", "-r", "0", "-On", probeAddress,
                                    "1.3.6.1.2.1.1.2.0"});
      if (r.exitStatus == 0) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        std::ifstream in(log);
        *error = "snmpsimd exited at start: " + std::string(std::istreambuf_iterator<char>(in), {});
        return false;
      }
    }
    *error = "snmpsimd did not answer within 30 s";
    return false;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }
  ~SnmpsimAgent() { Stop(); }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

}  // namespace dravenix::test::snmpsim
