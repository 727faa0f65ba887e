// The dravenix tool in the lab: bad input sends nothing, every --json output
// matches docs/cli-json.schema.json, addresses in use are refused, moves are
// confirmed by MAC, device texts reach the terminal escaped.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/address_cases.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

ToolResult Dravenix(std::vector<std::string> args) {
  args.insert(args.begin(), DRAVENIX_CLI);
  return RunTool(args);
}

// Only standard output (the JSON, without the messages on stderr), and the
// exit status; `isolated`: in a namespace of its own with no IPv4 address.
ToolResult StdoutOf(const std::vector<std::string>& args, bool isolated = false) {
  std::string command = std::string(isolated ? "unshare -n " : "") + "'" + DRAVENIX_CLI + "'";
  for (const std::string& a : args) command += " '" + a + "'";  // the tests' arguments hold no quote
  return RunTool({"/bin/sh", "-c", command + " 2>/dev/null"});
}
std::string JsonOf(const std::vector<std::string>& args) { return StdoutOf(args).output; }

class CliLab : public LabTest {};

TEST_F(CliLab, BadInputExitsTwoAndSendsNothing) {
  const std::string mac = "02:61:00:00:00:40", oid = "1.3.6.1.2.1.1.5.0";
  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"get", "10.61.0.021", oid},                            // octal to inet_addr
      {"get", "10.61.0.21", "1.3.6.1.2.1.1.5.4294967296"},    // beyond 32 bits
      {"get", "10.61.0.21", "4.3.6.1"},                       // no first arc 4
      {"get", "10.61.0.21", "1.40.1"},                        // second arc under 1
      {"get", "10.61.0.21", "1.3.06.1"},
      {"get", "-t", "0", "10.61.0.21", oid},
      {"get", "-r", "11", "10.61.0.21", oid},
      {"get", "-c", "x", "--community-file", "/nonexistent", "10.61.0.21", oid},
      {"set", "10.61.0.21", oid, "i", "12abc"},
      {"set", "10.61.0.21", oid, "i", "0x"},
      {"set", "10.61.0.21", oid, "a", "10.0.0.01"},
      {"walk", "--max", "0", "10.61.0.21", "1.3.6.1.2.1.1"},
      {"broadcast", "--from", "10.61.0.01", oid},
      {"attr", "10.61.0.021"},
      {"search", "--kind-mask", "1x"},
      {"search", "--interface", "10.99.0.1"},
      {"recommend", "--interface", "10.99.0.1"},
      {"check-name", "lobby", "10.61.0.021"},
      {"identify", "10.61.0.21", "DX-410", "--mac", "02:61:00:00:00:zz"},
      {"diagnose", "010.61.0.21", "DX-410"},                  // the library and the resolver read it apart
      {"identify", "10.61.0.021", "DX-410", "--mac", mac},
      {"set-ip", "--mac", mac, "--ip", "0.0.0.0"},
      {"set-ip", "--mac", mac, "--ip", "127.0.0.5"},
      {"set-ip", "--mac", mac, "--ip", "224.0.0.5"},
      {"set-ip", "--mac", mac, "--ip", "255.255.255.255"},
      {"set-ip", "--mac", mac, "--ip", "10.61.0.0"},          // network address of the host's /24
      {"set-ip", "--mac", mac, "--ip", "10.61.0.255"},        // its broadcast address
      {"set-ip", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.0.255.0"},
      {"set-ip", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.255"},
      {"set-ip", "--mac", "02:61:00:00:00", "--ip", "10.61.0.50"},
      {"set-ip", "--mac", "0261.0000.0040", "--ip", "10.61.0.50"},
      {"restore", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.0", "--method", "4"},
      {"restore", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.0", "--method", "dhcp"},
      {"restore", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.0.255", "--method", "0"},
      {"configure", "--mac", mac, "--ip", "10.61.0.050", "--mask", "255.255.255.0", "--gateway", "0.0.0.0"},
      {"configure", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.0", "--gateway", "10.61.0.50"},
      {"configure", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.0", "--gateway", "10.62.0.254"},
      {"configure", "--mac", mac, "--ip", "10.61.0.50", "--mask", "255.255.255.0", "--gateway", "10.61.0.255"},
      {"configure", "--mac", mac, "--ip", "10.61.0.127", "--mask", "255.255.255.128", "--gateway", "0.0.0.0"},
  };
  for (const auto& args : cases) {
    const long before = SentSoFar();
    const ToolResult r = Dravenix(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line << "\n" << r.output;
    EXPECT_EQ(r.output.rfind("dravenix: ", 0) == 0 || r.output.find("--") != std::string::npos, true) << line;
    // With --json: one object on standard output that says so.
    std::vector<std::string> withJson = args;
    withJson.push_back("--json");
    const ToolResult j = StdoutOf(withJson);
    EXPECT_EQ(j.status, 2) << line << "--json\n" << j.output;
    ASSERT_TRUE(json::accept(j.output)) << line << "--json\n" << j.output;
    const ToolResult check = CheckSchema(DRAVENIX_JSON_SCHEMA, j.output, "usage");
    EXPECT_EQ(check.status, 0) << line << "--json\n" << j.output << "\n" << check.output;
    EXPECT_EQ(SentSoFar(), before) << line << " sent something";
  }
}

// Every subcommand, succeeding and failing: exactly one object, valid for its
// definition. Also the exit statuses: diagnose and identify exit 1 for a problem found.
TEST_F(CliLab, EveryJsonOutputMatchesTheSchema) {
  // Each run: the schema definition, the exit status expected, the arguments,
  // and whether it runs where the host has no IPv4 address.
  struct Run {
    std::string definition;
    int status;
    std::vector<std::string> args;
    bool isolated = false;
  };
  const std::vector<Run> runs = {
      {"get", 0, {"get", "--json", "lobby", "1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.4817.2.4.3.3906.5.2.3.0"}},
      {"get", 1, {"get", "--json", "10.61.0.21", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0"}},
      {"get", 1, {"get", "--json", "-t", "0.2", "10.61.0.99", "1.3.6.1.2.1.1.5.0"}},
      {"get", 1, {"get", "--json", "nosuchhost", "1.3.6.1.2.1.1.5.0"}},
      {"get", 1, {"get", "--json", "192.0.0.192", "1.3.6.1.2.1.1.5.0"}},
      {"set", 1, {"set", "--json", "-t", "0.5", "10.61.0.21", "1.3.6.1.2.1.1.5.0", "s", "PRN-LOBBY"}},  // a Set without a selector: silence
      {"walk", 0, {"walk", "--json", "10.61.0.21", "1.3.6.1.2.1.1"}},
      {"walk", 1, {"walk", "--json", "-t", "0.2", "10.61.0.99", "1.3.6.1.2.1.1"}},
      {"broadcast", 0, {"broadcast", "--json", "--wait", "1", "1.3.6.1.2.1.1.5.0"}},
      {"broadcast", 1, {"broadcast", "--json", "--wait", "1", "1.3.6.1.2.1.1.5.0"}, true},
      {"search", 0, {"search", "--json", "--wait", "1"}},
      {"search", 1, {"search", "--json", "--wait", "1"}, true},
      {"attr", 0, {"attr", "--json", "10.61.0.21"}},
      {"attr", 1, {"attr", "--json", "nosuchhost"}},
      {"resolve", 0, {"resolve", "--json", "lobby"}},
      {"resolve", 1, {"resolve", "--json", "nosuchhost"}},
      // "lobby" is not the printer's own name, yet it points at the printer.
      {"diagnose", 0, {"diagnose", "--json", "lobby", "DX-410"}},
      {"diagnose", 1, {"diagnose", "--json", "outside", "DX-170"}},
      {"diagnose", 0, {"diagnose", "--json", "10.61.0.21", "DX-410"}},
      {"identify", 0, {"identify", "--json", "10.61.0.21", "DX-410", "--key", "LOBBY-01"}},
      // Seen through two host interfaces, one device, answering at the target.
      {"identify", 0, {"identify", "--json", "10.61.0.30", "CX-300", "--mac", "02:61:00:00:00:30"}},
      {"diagnose", 1, {"diagnose", "--json", "nosuchhost", "DX-410"}},
      {"identify", 1, {"identify", "--json", "10.61.0.21", "DX-410", "--mac", "02:61:00:00:00:99"}},
      {"recommend", 0, {"recommend", "--json"}},
      {"recommend", 0, {"recommend", "--json", "--interface", "10.62.0.1"}},
      {"recommend", 1, {"recommend", "--json"}, true},
      {"check-name", 0, {"check-name", "--json", "lobby", "10.61.0.21"}},
      {"check-name", 1, {"check-name", "--json", "lobby", "10.61.0.22"}},
      // The address is the lobby printer's: refused before anything is sent.
      {"set-ip", 1, {"set-ip", "--json", "--mac", "02:61:00:00:00:42", "--ip", "10.61.0.21"}},
      {"restore", 1, {"restore", "--json", "--mac", "02:61:00:00:00:42", "--ip", "10.61.0.21", "--mask",
                   "255.255.255.0", "--method", "0"}},
      {"configure", 1, {"configure", "--json", "--mac", "02:61:00:00:00:43", "--ip", "10.61.0.21", "--mask",
                     "255.255.255.0", "--gateway", "10.61.0.254"}},
      {"set-ip", 0, {"set-ip", "--json", "--mac", "02:61:00:00:00:42", "--ip", "10.61.0.142"}},
      {"restore", 0, {"restore", "--json", "--mac", "02:61:00:00:00:42", "--ip", "10.61.0.42", "--mask",
                   "255.255.255.0", "--method", "0"}},
      {"configure", 0, {"configure", "--json", "--mac", "02:61:00:00:00:43", "--ip", "10.61.0.143", "--mask",
                     "255.255.255.0", "--gateway", "10.61.0.254"}},
  };
  for (const auto& [definition, status, args, isolated] : runs) {
    const ToolResult run = StdoutOf(args, isolated);
    const std::string& out = run.output;
    ASSERT_TRUE(json::accept(out) && json::parse(out).is_object()) << args[0] << ":\n" << out;
    EXPECT_EQ(run.status, status) << args[0] << " " << args[2] << ":\n" << out;
    const ToolResult check = CheckSchema(DRAVENIX_JSON_SCHEMA, out, definition);
    EXPECT_EQ(check.status, 0) << definition << " " << args.back() << ":\n" << out << "\n" << check.output;
  }
}

// Output that cannot be written fails the run; a host without an IPv4
// address is told so, not sent to check its community.
TEST_F(CliLab, WriteErrorsFailAndNoAddressIsSaid) {
  const std::string cli = std::string("'") + DRAVENIX_CLI + "'";
  for (const char* args : {"search --wait 1", "search --json --wait 1", "resolve lobby"}) {
    const ToolResult full = RunTool({"/bin/sh", "-c", cli + " " + args + " > /dev/full"});
    EXPECT_EQ(full.status, 1) << args << ": " << full.output;
    EXPECT_NE(full.output.find("could not write the output"), std::string::npos) << args << ": " << full.output;
  }
  // A reader that went away before the output came: the same, not a death by SIGPIPE.
  const ToolResult closed = RunTool(
      {"/bin/bash", "-c", "exec 3>&1; { " + cli + " search --wait 1 2>&3; echo \"status $?\" >&3; } | true"});
  EXPECT_NE(closed.output.find("status 1"), std::string::npos) << closed.output;
  EXPECT_NE(closed.output.find("could not write the output"), std::string::npos) << closed.output;
  // A namespace of its own with loopback only (down): no IPv4 address at all.
  const ToolResult none = RunTool({"/bin/sh", "-c", "unshare -n " + cli + " search --json 2>/dev/null"});
  EXPECT_EQ(none.status, 1);
  ASSERT_TRUE(json::accept(none.output)) << none.output;
  const json j = json::parse(none.output);
  EXPECT_EQ(j["result"], -63) << "the tool's own code for it";
  EXPECT_NE(j["message"].get<std::string>().find("no IPv4 address"), std::string::npos);
  const ToolResult table = RunTool({"/bin/sh", "-c", "unshare -n " + cli + " search 2>&1"});
  EXPECT_EQ(table.output.find("community"), std::string::npos) << table.output;

  // Twenty host addresses (the exports stop at 16): the tool searches from
  // all of them, in a namespace of its own whose veth pair leads nowhere.
  const ToolResult many = RunTool(
      {"/bin/sh", "-c",
       "unshare -n sh -c 'ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up && "
       "for i in $(seq 1 20); do ip addr add 10.99.0.$i/24 dev v0; done && " + cli +
           " search --json --wait 1 2>/dev/null'"});
  EXPECT_EQ(many.status, 0) << many.output;
  ASSERT_TRUE(json::accept(many.output)) << many.output;
  EXPECT_EQ(json::parse(many.output)["result"], 0);
}

// The shared device answers through both interfaces: one row, through the
// first interface, and rows in interface order, then by address, in the
// table and the JSON alike.
TEST_F(CliLab, TwoInterfaceDeviceHasOneRowInAStableOrder) {
  auto addressKey = [](const std::string& a) {
    unsigned p[4] = {};
    std::sscanf(a.c_str(), "%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]);
    return p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  for (int run = 0; run < 2; ++run) {
    const json j = json::parse(JsonOf({"search", "--json", "--wait", "1"}));
    int shared = 0;
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (const auto& d : j["devices"]) {
      shared += d["mac"] == "02:61:00:00:00:30";
      if (d["mac"] == "02:61:00:00:00:30") {
        EXPECT_EQ(d["localAddress"], "10.61.0.1") << "the first interface's";
      }
      keys.emplace_back(d["localAddress"].get<std::string>(), addressKey(d["ipAddress"].get<std::string>()));
    }
    EXPECT_EQ(shared, 1) << j.dump(1);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << j.dump(1);  // 10.61.0.1 is the first interface
  }
  const ToolResult table = Dravenix({"search", "--wait", "1"});
  std::istringstream lines(table.output);
  std::vector<std::pair<std::string, uint32_t>> rows;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("02:61:") == std::string::npos && line.find("02:62:") == std::string::npos) continue;
    const size_t via = line.rfind("  10.6") + 2;
    std::string address = line.substr(line.find("  10.") + 2);
    address = address.substr(0, address.find(' '));
    rows.emplace_back(line.substr(via, line.find(' ', via) - via), addressKey(address));
  }
  EXPECT_EQ(rows.size(), 10u) << table.output;
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << table.output;

  // One device seen through two interfaces is the device at the target.
  const ToolResult identify = Dravenix({"identify", "10.61.0.30", "CX-300", "--mac", "02:61:00:00:00:30"});
  EXPECT_EQ(identify.status, 0) << identify.output;
  EXPECT_NE(identify.output.find("answers at 10.61.0.30"), std::string::npos) << identify.output;
}

TEST_F(CliLab, DeviceTextsAreEscapedInTheTableAndExactInJson) {
  const ToolResult table = Dravenix({"search", "--wait", "1"});
  ASSERT_EQ(table.status, 0) << table.output;
  EXPECT_EQ(table.output.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
  EXPECT_EQ(table.output.find('\x07'), std::string::npos);
  EXPECT_NE(table.output.find("EVIL\\x1B]0;pwned\\x07\\x1B[2J"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("Basement\\x1B[31m"), std::string::npos);
  // Columns stay aligned with multi-byte and double-width letters: VIA starts
  // at the same display column on every row.
  std::istringstream lines(table.output);
  std::vector<size_t> viaColumns;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("10.6");
    if (line.find("02:61:") == std::string::npos) continue;
    const size_t via = line.rfind("  10.6");
    ASSERT_NE(at, std::string::npos);
    std::string before = line.substr(0, via);
    size_t width = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(before[i]);
      if ((c & 0xC0) == 0x80) continue;
      width += c >= 0xE3 ? 2 : 1;  // the CJK letters of the scenario; Latin-1 letters are one
    }
    viaColumns.push_back(width);
  }
  ASSERT_GE(viaColumns.size(), 3u);
  for (size_t w : viaColumns) EXPECT_EQ(w, viaColumns.front()) << table.output;

  const json j = json::parse(JsonOf({"search", "--json", "--wait", "1"}));
  bool found = false;
  for (const auto& d : j["devices"])
    if (d["mac"] == "02:61:00:00:00:22") {
      found = true;
      EXPECT_EQ(d["nodeName"], "EVIL\x1b]0;pwned\x07\x1b[2J");
    }
  EXPECT_TRUE(found);

  const ToolResult trace = Dravenix({"diagnose", "--trace", "10.61.0.22", "DX-260"});
  EXPECT_EQ(trace.output.find('\x1b'), std::string::npos) << trace.output;
}

TEST_F(CliLab, AddressInUseIsRefusedUnlessForced) {
  // 10.61.0.21 is PRN-LOBBY's.
  const long before = SentSoFar();
  const ToolResult refused = Dravenix({"set-ip", "--mac", "02:61:00:00:00:41", "--ip", "10.61.0.21"});
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("already in use: the device PRN-LOBBY (MAC 02:61:00:00:00:21)"), std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("--force"), std::string::npos);
  EXPECT_LE(SentSoFar() - before, 6) << "only the MAC query on each interface, the echo and the SNMP probes";
  EXPECT_NE(Dravenix({"get", "10.61.0.41", "1.3.6.1.2.1.1.5.0"}).output.find("MOVER-B"), std::string::npos)
      << "the device stayed";

  const ToolResult configure = Dravenix({"configure", "--mac", "02:61:00:00:00:41", "--ip", "10.61.0.21", "--mask",
                                         "255.255.255.0", "--gateway", "0.0.0.0"});
  EXPECT_EQ(configure.status, 1) << configure.output;

  const ToolResult forced = Dravenix({"set-ip", "--force", "--mac", "02:61:00:00:00:41", "--ip", "10.61.0.21"});
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_NE(forced.output.find("the device 02:61:00:00:00:41 answers at 10.61.0.21"), std::string::npos)
      << forced.output;
  // Back where it was, so that PRN-LOBBY is alone again.
  EXPECT_EQ(Dravenix({"restore", "--mac", "02:61:00:00:00:41", "--ip", "10.61.0.41", "--mask", "255.255.255.0",
                      "--method", "0"})
                .status,
            0);
}

TEST_F(CliLab, MoveIsConfirmedByTheDevicesMac) {
  const ToolResult moved = Dravenix({"set-ip", "--json", "--mac", "02:61:00:00:00:40", "--ip", "10.61.0.140"});
  ASSERT_EQ(moved.status, 0) << moved.output;
  const json j = json::parse(moved.output);
  EXPECT_EQ(j["verified"], true);
  EXPECT_EQ(j["mac"], "02:61:00:00:00:40");
  EXPECT_NE(Dravenix({"get", "10.61.0.140", "1.3.6.1.2.1.1.5.0"}).output.find("MOVER-A"), std::string::npos);

  // No device has this MAC: nothing answers, and the tool says so.
  const ToolResult nobody = Dravenix({"set-ip", "--mac", "02:61:00:00:00:99", "--ip", "10.61.0.199"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_NE(nobody.output.find("did not answer at 10.61.0.199 nor anywhere else"), std::string::npos)
      << nobody.output;

  // The factory address has no route from this host: refused unless forced,
  // and then sent but not called verified, as the host cannot reach it there.
  const std::vector<std::string> toFactory = {"restore", "--mac", "02:62:00:00:00:50", "--ip", "192.0.0.192",
                                              "--mask", "255.255.255.0", "--method", "0"};
  EXPECT_EQ(Dravenix(toFactory).status, 2);
  std::vector<std::string> forced = toFactory;
  forced.insert(forced.begin() + 1, "--force");
  const ToolResult factory = Dravenix(forced);
  EXPECT_EQ(factory.status, 1) << factory.output;
  EXPECT_NE(factory.output.find("answers a broadcast from 192.0.0.192"), std::string::npos) << factory.output;
  EXPECT_NE(factory.output.find("not reachable from here"), std::string::npos) << factory.output;
}

// Every settings command refuses what the address rules refuse, before
// anything is sent.
TEST_F(CliLab, SettingsCommandsRefuseWhatTheAddressRulesRefuse) {
  const std::string mac = "02:61:00:00:00:42";
  for (const AddressCase& c : kAddressCases) {
    if (c.field == 0) continue;
    SCOPED_TRACE(std::string(c.ip) + " / " + c.mask + " / " + c.gateway + ": " + c.why);
    const long before = SentSoFar();
    if (c.field != 'g') {
      EXPECT_EQ(Dravenix({"set-ip", "--mac", mac, "--ip", c.ip, "--mask", c.mask}).status, 2);
      EXPECT_EQ(Dravenix({"restore", "--mac", mac, "--ip", c.ip, "--mask", c.mask, "--method", "0"}).status, 2);
    }
    EXPECT_EQ(Dravenix({"configure", "--mac", mac, "--ip", c.ip, "--mask", c.mask, "--gateway", c.gateway}).status, 2);
    EXPECT_EQ(SentSoFar(), before) << "sent something";
  }
}

// A device that answers at its target is not moved by --fix, whichever way
// it was picked.
TEST_F(CliLab, FixLeavesAReachableDeviceAlone) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diagnose", "--json", "--fix", "10.61.0.21", "DX-410"},
        std::vector<std::string>{"identify", "--json", "--fix", "--mac", "02:61:00:00:00:21", "10.61.0.21", "DX-410"}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = StdoutOf(args);
    ASSERT_TRUE(json::accept(r.output)) << r.output;
    const json j = json::parse(r.output);
    EXPECT_EQ(j["code"], 0) << j.dump(1);
    ASSERT_TRUE(j.contains("fix")) << j.dump(1);
    EXPECT_EQ(j["fix"]["sent"], false);
    EXPECT_EQ(j["fix"]["message"], "nothing to fix: the device answers at the target");
    EXPECT_FALSE(j.contains("recommend")) << j.dump(1);
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_NE(Dravenix({"get", "10.61.0.21", "1.3.6.1.2.1.1.5.0"}).output.find("PRN-LOBBY"), std::string::npos)
      << "still at its address";
}

// After --fix the output shows where the device is now, found by its MAC.
TEST_F(CliLab, FixShowsTheNewState) {
  const ToolResult fixed = StdoutOf({"diagnose", "--json", "--fix", "outside", "DX-170"});
  ASSERT_TRUE(json::accept(fixed.output)) << fixed.output;
  const json j = json::parse(fixed.output);
  EXPECT_EQ(j["code"], 7) << j.dump(1);
  EXPECT_EQ(j["device"]["ipAddress"], "10.70.0.5");
  ASSERT_TRUE(j.contains("fix")) << j.dump(1);
  EXPECT_EQ(j["fix"]["verified"], true) << j.dump(1);
  EXPECT_EQ(j["fix"]["now"]["ipAddress"], j["fix"]["ipAddress"]);
  EXPECT_EQ(j["fix"]["now"]["ipAddress"].get<std::string>().rfind("10.62.0.", 0), 0u) << j.dump(1);
  EXPECT_EQ(j["fix"]["now"]["mask"], "255.255.255.0");
  EXPECT_EQ(j["reachable"], true);
  EXPECT_EQ(fixed.status, 0);
}

TEST_F(CliLab, WalkListsASubtreeAndStops) {
  const ToolResult walk = Dravenix({"walk", "10.61.0.21", "1.3.6.1.2.1.1"});
  ASSERT_EQ(walk.status, 0) << walk.output;
  EXPECT_EQ(walk.output,
            "1.3.6.1.2.1.1.1.0 = STRING: \"\"\n"
            "1.3.6.1.2.1.1.5.0 = STRING: \"PRN-LOBBY\"\n"
            "1.3.6.1.2.1.1.6.0 = STRING: \"Lobby\"\n");
  const json capped = json::parse(JsonOf({"walk", "--json", "--max", "2", "10.61.0.21", "1.3.6.1"}));
  EXPECT_EQ(capped["count"], 2);
  EXPECT_EQ(capped["end"], "max");
  const json last = json::parse(JsonOf({"walk", "--json", "10.61.0.21", "1.3.6.1.4.1.4817.2.4.4"}));
  EXPECT_EQ(last["end"], "endOfMib") << last.dump();  // the device's last objects: then noSuchName
}

TEST_F(CliLab, ErrorsSayWhatHappened) {
  const ToolResult noRoute = Dravenix({"get", "192.0.0.192", "1.3.6.1.2.1.1.5.0"});
  EXPECT_EQ(noRoute.status, 1);
  EXPECT_NE(noRoute.output.find("refused to send to 192.0.0.192"), std::string::npos) << noRoute.output;
  const ToolResult noSuch = Dravenix({"get", "10.61.0.21", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0"});
  EXPECT_NE(noSuch.output.find("for 1.3.6.1.2.1.1.99.0: the agent has no such object"), std::string::npos)
      << noSuch.output;
  const ToolResult unresolved = Dravenix({"attr", "nosuchhost"});
  EXPECT_EQ(unresolved.status, 1);
  EXPECT_NE(unresolved.output.find("did not resolve"), std::string::npos);
  EXPECT_EQ(unresolved.output.find("option0"), std::string::npos) << "no table of flags for nothing";
  const ToolResult wrong = Dravenix({"search", "--wait", "1", "-c", "not-the-community"});
  EXPECT_NE(wrong.output.find("check the read community"), std::string::npos) << wrong.output;
  EXPECT_EQ(wrong.output.find("not-the-community"), std::string::npos);
  const ToolResult hostName = Dravenix({"get", "lobby", "1.3.6.1.2.1.1.5.0"});
  EXPECT_EQ(hostName.output, "1.3.6.1.2.1.1.5.0 = STRING: \"PRN-LOBBY\"\n");
}

}  // namespace
}  // namespace dravenix::test
