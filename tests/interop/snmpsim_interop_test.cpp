// dravenix get against pysnmp's snmpsimd, a second third-party agent,
// serving a recording this test writes: the values real devices hold that
// stretch an SNMPv1 codec. Each object must read as snmpget -v1 reads it
// from the same agent. Runs in a private network namespace (root).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/run_command.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

constexpr const char* kSnmpsimd = "/usr/bin/snmpsimd";
constexpr const char* kSnmpget = "/usr/bin/snmpget";

std::string Repeat(const std::string& piece, int times, const char* separator) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

// An inetCidrRouteIfIndex name: two IPv6 addresses in the index, 51 sub-identifiers.
const std::string kRouteName = "1.3.6.1.2.1.4.24.7.1.7.2.16.254.128.0.0.0.0.0.0.2.17.34.255.254.51.68.85"
                               ".128.2.0.0.2.16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1";
const std::string kLongText(300, 'L');
const std::string kOidWithLargeArc = "1.3.6.1.4.1.4294967295." + Repeat("1", 40, ".");

struct Row {
  const char* what;
  std::string oid;
  std::string recorded;  // "TAG|VALUE" as snmpsimd's .snmprec holds it
  uint32_t type;         // the tag that must come back
  std::string value;     // as both tools show it, normalised by CliValue / SnmpgetValue
};

const std::vector<Row>& Rows() {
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
const char* const kCounter64 = "1.3.6.1.2.1.31.1.1.1.6.1";

// The value of one varbind of `dravenix get --json`, in the row's form. The
// CLI's JSON keys are read here only.
std::string CliValue(const json& varbind) {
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

// snmpget -On -Oq -Ot -Oe prints ".OID VALUE": strings quoted (binary ones
// as quoted hex with a trailing space), OIDs with a leading dot.
std::string SnmpgetValue(std::string line) {
  const size_t space = line.find(' ');
  std::string value = space == std::string::npos ? "" : line.substr(space + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (!value.empty() && value.front() == '.') value.erase(0, 1);
  return value;
}

bool Numeric(const std::string& oid) {
  return std::all_of(oid.begin(), oid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

std::vector<uint32_t> Arcs(const std::string& oid) {
  std::vector<uint32_t> out;
  std::stringstream in(oid);
  for (std::string piece; std::getline(in, piece, '.');) out.push_back(static_cast<uint32_t>(std::stoul(piece)));
  return out;
}

class SnmpsimAgent {
 public:
  bool Start(std::string* error) {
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
      execl(kSnmpsimd, "snmpsimd", dataDir.c_str(), cacheDir.c_str(), "--agent-udpv4-endpoint=127.0.0.1:161",
            "--process-user=nobody", "--process-group=nogroup", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      *error = "fork failed";
      return false;
    }
    // Ready when snmpget reads an object; the recording is indexed at start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      CommandResult r = RunCommand({kSnmpget, "-v1", "-c", "quidam", "-t", "0.5", "-r", "0", "-On", "127.0.0.1",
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

class SnmpsimInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = std::make_unique<SnmpsimAgent>();
    std::string error;
    if (!agent_->Start(&error)) startError_ = error;
  }
  static void TearDownTestSuite() { agent_.reset(); }
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

  static CommandResult Dravenix(std::vector<std::string> args) {
    args.insert(args.begin(), DRAVENIX_CLI);
    return RunCommand(args);
  }
  static CommandResult Snmpget(const std::string& oid) {
    return RunCommand({kSnmpget, "-v1", "-c", "quidam", "-t", "2", "-r", "0", "-On", "-Oq", "-Ot", "-Oe",
                       "127.0.0.1", oid});
  }

 private:
  static inline std::unique_ptr<SnmpsimAgent> agent_;
  static inline std::string startError_;
};

TEST_F(SnmpsimInterop, EachObjectReadsAsSnmpgetReadsIt) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(Numeric(row.oid));
    CommandResult theirs = Snmpget(row.oid);
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    EXPECT_EQ(SnmpgetValue(theirs.out.substr(0, theirs.out.find('\n'))), row.value) << "snmpget: " << theirs.out;

    CommandResult ours = Dravenix({"get", "--json", "--community", "quidam", "127.0.0.1", row.oid});
    ASSERT_EQ(ours.exitStatus, 0) << ours.err << ours.out;
    const json j = json::parse(ours.out);
    ASSERT_EQ(j["varbinds"].size(), 1u);
    const json& vb = j["varbinds"][0];
    EXPECT_EQ(vb["oid"], row.oid);
    EXPECT_EQ(vb["type"], row.type);
    EXPECT_EQ(CliValue(vb), row.value);
  }
}

// All objects in one request: one datagram carries every quirk at once.
TEST_F(SnmpsimInterop, AllObjectsInOneRequest) {
  std::vector<std::string> args = {"get", "--json", "--community", "quidam", "127.0.0.1"};
  for (const Row& row : Rows()) args.push_back(row.oid);
  CommandResult ours = Dravenix(args);
  ASSERT_EQ(ours.exitStatus, 0) << ours.err;
  const json j = json::parse(ours.out);
  ASSERT_EQ(j["varbinds"].size(), Rows().size());
  for (size_t i = 0; i < Rows().size(); ++i) {
    SCOPED_TRACE(Rows()[i].what);
    EXPECT_EQ(CliValue(j["varbinds"][i]), Rows()[i].value);
  }
}

TEST_F(SnmpsimInterop, Counter64IsNoSuchNameForBoth) {
  CommandResult theirs = Snmpget(kCounter64);
  EXPECT_NE(theirs.out.find("noSuchName") == std::string::npos ? theirs.err.find("noSuchName") : 0,
            std::string::npos)
      << theirs.out << theirs.err;

  CommandResult ours = Dravenix({"get", "--json", "--community", "quidam", "127.0.0.1", kCounter64});
  EXPECT_EQ(ours.exitStatus, 1);
  EXPECT_EQ(json::parse(ours.out)["result"], 2) << ours.out;
}

}  // namespace
}  // namespace dravenix::test
