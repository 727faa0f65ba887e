// dravenix get and set against net-snmp's snmpd.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "../support/run_command.h"
#include "snmpd_agent.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

// Reuses SnmpdSuite's shared agent, so each test here is refused with the start error when snmpd
// could not start.
class CliInterop : public SnmpdSuite {
 protected:
  // Puts the DRAVENIX_CLI path in front as the program to run; RunCommand returns the exit status,
  // standard output and standard error.
  static CommandResult Dravenix(std::vector<std::string> args) {
    args.insert(args.begin(), DRAVENIX_CLI);
    return RunCommand(args);
  }
};

// Five objects give five lines in the asked order: quoted text, a decimal integer, spaced
// upper-case hex bytes, a dotted address and a dotted OID.
TEST_F(CliInterop, GetPrintsOneLinePerVarbind) {
  CommandResult r = Dravenix({"get", "127.0.0.1", SnmpdAgent::kSysName, SnmpdAgent::kInteger,
                              SnmpdAgent::kBinary, SnmpdAgent::kIpAddress, SnmpdAgent::kOidValue});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out,
            "1.3.6.1.2.1.1.5.0 = STRING: \"interop-agent\"\n"
            "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 = INTEGER: 4352\n"
            "1.3.6.1.4.1.99999.2.3.0 = Hex-STRING: 00 1B A9 0A 0B 0C\n"
            "1.3.6.1.4.1.99999.2.1.0 = IpAddress: 10.11.0.57\n"
            "1.3.6.1.4.1.99999.2.2.0 = OID: 1.3.6.1.4.1.4817\n");
}

TEST_F(CliInterop, GetJsonCarriesTypesAndValues) {
  CommandResult r = Dravenix({"get", "--json", "127.0.0.1", SnmpdAgent::kSysName,
                              SnmpdAgent::kInteger, SnmpdAgent::kBinary, SnmpdAgent::kIpAddress});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["result"], 0);
  ASSERT_EQ(j["varbinds"].size(), 4u);
  // 4 and 0x40 are the BER tags of OCTET STRING and IpAddress; the text string carries hex
  // alongside its text, while the binary one at index 2 has hex only.
  EXPECT_EQ(j["varbinds"][0]["type"], 4);
  EXPECT_EQ(j["varbinds"][0]["text"], "interop-agent");
  EXPECT_EQ(j["varbinds"][0]["hex"], "696e7465726f702d6167656e74");
  EXPECT_EQ(j["varbinds"][1]["int"], 4352);
  EXPECT_EQ(j["varbinds"][2]["hex"], "001ba90a0b0c");
  EXPECT_FALSE(j["varbinds"][2].contains("text"));
  EXPECT_EQ(j["varbinds"][3]["type"], 0x40);
  EXPECT_EQ(j["varbinds"][3]["text"], "10.11.0.57");
}

// An agent error gives exit 1 and a result holding the SNMPv1 error status, 2 for noSuchName, with
// no varbinds key; its meaning goes to standard error.
TEST_F(CliInterop, FailureExitsOneWithTheMeaning) {
  CommandResult r = Dravenix({"get", "--json", "127.0.0.1", "1.3.6.1.4.1.99999.7.7.0"});
  EXPECT_EQ(r.exitStatus, 1);
  json j = json::parse(r.out);
  EXPECT_EQ(j["result"], 2);
  EXPECT_FALSE(j.contains("varbinds"));
  EXPECT_NE(r.err.find("agent error status 2 (noSuchName)"), std::string::npos) << r.err;
}

TEST_F(CliInterop, SetWithWriteCommunityThenGet) {
  // The agent grants writes only to its read-write community and none is given here, so a passing
  // set shows the tool picks that one by default; the get then confirms -12 was stored.
  CommandResult set = Dravenix({"set", "127.0.0.1", SnmpdAgent::kSettable, "i", "-12"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(set.out, std::string(SnmpdAgent::kSettable) + " = INTEGER: -12\n");
  CommandResult get = Dravenix({"get", "127.0.0.1", SnmpdAgent::kSettable});
  EXPECT_EQ(get.out, std::string(SnmpdAgent::kSettable) + " = INTEGER: -12\n");
}

TEST_F(CliInterop, CommunityOptionIsUsedAndNeverPrinted) {
  // A wrong community gets no answer and so exit 1; the given string must appear in neither output
  // stream.
  CommandResult r = Dravenix({"get", "--community", "wrong-secret", "127.0.0.1", SnmpdAgent::kSysName});
  EXPECT_EQ(r.exitStatus, 1);  // snmpd ignores an unknown community
  EXPECT_EQ(r.out.find("wrong-secret"), std::string::npos);
  EXPECT_EQ(r.err.find("wrong-secret"), std::string::npos);
}

// The OIDs of `OID = ...` lines, without a leading dot.
std::vector<std::string> OidsOf(const std::string& lines) {
  std::vector<std::string> oids;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    // Keeps the text before " = " minus a leading dot: ".1.3.6 = X" gives eq 6, start 1 and length
    // 5, so "1.3.6"; snmpwalk -On prints that dot.
    oids.push_back(line.substr(line[0] == '.' ? 1 : 0, eq - (line[0] == '.' ? 1 : 0)));
  }
  return oids;
}

TEST_F(CliInterop, WalkVisitsWhatSnmpwalkVisits) {
  for (const char* root : {"1.3.6.1.2.1.1", "1.3.6.1.4.1.99999"}) {
    const CommandResult ours = Dravenix({"walk", "127.0.0.1", root});
    ASSERT_EQ(ours.exitStatus, 0) << ours.err;
    const CommandResult theirs =
        RunCommand({"/usr/bin/snmpwalk", "-v1", "-c", "quidam", "-On", "-m", "", "-t", "2", "-r", "0", "127.0.0.1", root});
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    EXPECT_EQ(OidsOf(ours.out), OidsOf(theirs.out)) << ours.out << "\n---\n" << theirs.out;
    // Rules out both walks being empty, which would match trivially.
    EXPECT_FALSE(OidsOf(ours.out).empty());
  }
  const CommandResult one = Dravenix({"walk", "127.0.0.1", "1.3.6.1.4.1.4817.2.4.3.3906.1"});
  EXPECT_EQ(one.out, "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 = INTEGER: 4352\n");
  // --max 1 stops after one object, and the JSON names the cap as the reason the walk ended.
  const json capped = json::parse(Dravenix({"walk", "--json", "--max", "1", "127.0.0.1", "1.3.6.1.2.1.1"}).out);
  EXPECT_EQ(capped["count"], 1);
  EXPECT_EQ(capped["end"], "max");
}

TEST(CliUsage, BadArgumentsExitTwoWithAReason) {
  // Each case is malformed: octet 256, a symbolic name, the type letter q, a missing value, an
  // integer past signed 32 bits, a three-part address, a non-hex digit.
  const std::vector<std::vector<std::string>> cases = {
      {"get", "10.0.0.256", "1.3.6.1.2.1.1.5.0"},
      {"get", "127.0.0.1", "system.sysName.0"},
      {"set", "127.0.0.1", "1.3.6.1.4.1.99999.1.1.0", "q", "1"},
      {"set", "127.0.0.1", "1.3.6.1.4.1.99999.1.1.0", "i"},
      {"set", "127.0.0.1", "1.3.6.1.4.1.99999.1.1.0", "i", "99999999999"},
      {"set", "127.0.0.1", "1.3.6.1.4.1.99999.1.1.0", "a", "10.0.0"},
      {"set", "127.0.0.1", "1.3.6.1.4.1.99999.1.1.0", "x", "0g"},
  };
  for (auto args : cases) {
    args.insert(args.begin(), DRAVENIX_CLI);
    CommandResult r = RunCommand(args);
    // After the insert, args[1] and args[2] are the command and the target, which name the failing
    // case.
    EXPECT_EQ(r.exitStatus, 2) << args[1] << " " << args[2];
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace dravenix::test
