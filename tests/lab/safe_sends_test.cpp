// Sending settings with the dravenix tool must not harm: a MAC that two
// devices carry moves neither, an address the host cannot reach is not
// called verified, two runs at once cannot take one address, and an
// interrupt after the Sets says what was sent.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

constexpr const char* kTwinMac = "02:63:00:00:00:10";
constexpr const char* kMover1 = "02:63:00:00:00:20";
constexpr const char* kMover2 = "02:63:00:00:00:21";
constexpr const char* kNameOid = "1.3.6.1.2.1.1.5.0";

ToolResult Dravenix(std::vector<std::string> args) {
  args.insert(args.begin(), DRAVENIX_CLI);
  return RunTool(args);
}

std::string NameAt(const std::string& address) { return Dravenix({"get", address, kNameOid}).output; }

class SafeSends : public LabTest {};

TEST_F(SafeSends, AMacThatTwoDevicesCarryIsRefusedUnlessOneInterfaceNarrowsIt) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set-ip", "--mac", kTwinMac, "--ip", "10.63.0.30"},
        std::vector<std::string>{"configure", "--mac", kTwinMac, "--ip", "10.63.0.30", "--mask", "255.255.255.0",
                                 "--gateway", "0.0.0.0"}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = Dravenix(args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("10.63.0.10 (via 10.63.0.1)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("10.64.0.10 (via 10.64.0.1)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--interface"), std::string::npos) << r.output;
  }
  EXPECT_NE(NameAt("10.63.0.10").find("TWIN-A"), std::string::npos);
  EXPECT_NE(NameAt("10.64.0.10").find("TWIN-B"), std::string::npos);

  // A clone that lacks the settings objects answers the first question with
  // an error; it is still seen, so nothing is sent to both.
  const ToolResult old = Dravenix({"set-ip", "--mac", "02:63:00:00:00:60", "--ip", "10.63.0.62"});
  EXPECT_EQ(old.status, 1) << old.output;
  EXPECT_NE(old.output.find("10.63.0.61"), std::string::npos) << old.output;
  EXPECT_NE(NameAt("10.63.0.60").find("FULL-60"), std::string::npos) << "nothing moved";

  const ToolResult narrowed =
      Dravenix({"set-ip", "--mac", kTwinMac, "--ip", "10.63.0.30", "--interface", "10.63.0.1"});
  EXPECT_EQ(narrowed.status, 0) << narrowed.output;
  EXPECT_NE(NameAt("10.63.0.30").find("TWIN-A"), std::string::npos);
  EXPECT_NE(NameAt("10.64.0.10").find("TWIN-B"), std::string::npos) << "the other one stays";

  EXPECT_EQ(Dravenix({"set-ip", "--mac", kTwinMac, "--ip", "10.63.0.31", "--interface", "10.99.0.1"}).status, 2);

  // Sent the other one's way onto the same address, both answer there: said.
  const ToolResult both =
      Dravenix({"set-ip", "--force", "--mac", kTwinMac, "--ip", "10.63.0.30", "--interface", "10.64.0.1"});
  EXPECT_NE(both.output.find("more than one device with this MAC may now have the address"), std::string::npos)
      << both.output;
}

TEST_F(SafeSends, AnAddressOutsideEveryHostSubnetIsRefusedOrReportedUnreachable) {
  const long before = SentSoFar();
  const ToolResult refused = Dravenix({"set-ip", "--mac", kMover1, "--ip", "10.99.0.5", "--mask", "255.255.255.0"});
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("outside every subnet of this host"), std::string::npos) << refused.output;
  EXPECT_EQ(SentSoFar(), before) << "sent something";

  const ToolResult forced = RunTool({"/bin/sh", "-c", std::string("'") + DRAVENIX_CLI +
                                      "' set-ip --json --force --mac " + kMover1 +
                                      " --ip 10.99.0.5 --mask 255.255.255.0 2>/dev/null"});
  EXPECT_EQ(forced.status, 1) << forced.output;
  ASSERT_TRUE(json::accept(forced.output)) << forced.output;
  const json j = json::parse(forced.output);
  EXPECT_EQ(j["verified"], false);
  EXPECT_EQ(j["result"], -62) << j.dump();
  EXPECT_NE(j["message"].get<std::string>().find("not reachable from here"), std::string::npos) << j.dump();

  // Back into the host's subnet: the move is verified by unicast.
  const ToolResult back = Dravenix({"set-ip", "--force", "--mac", kMover1, "--ip", "10.63.0.20", "--mask", "255.255.255.0"});
  EXPECT_EQ(back.status, 0) << back.output;
  EXPECT_NE(NameAt("10.63.0.20").find("MOVER-1"), std::string::npos);
}

// Each run checks that the address is free and then takes it; only one of
// two runs started together may find it free.
TEST_F(SafeSends, TwoRunsAtOnceCannotTakeOneAddress) {
  ToolResult first, second;
  std::thread a([&] { first = Dravenix({"set-ip", "--mac", kMover1, "--ip", "10.63.0.40"}); });
  std::thread b([&] { second = Dravenix({"set-ip", "--mac", kMover2, "--ip", "10.63.0.40"}); });
  a.join();
  b.join();
  EXPECT_EQ(first.status + second.status, 1) << first.output << "\n---\n" << second.output;
  const ToolResult& loser = first.status == 1 ? first : second;
  EXPECT_NE(loser.output.find("already in use"), std::string::npos) << loser.output;
  // Put back whichever moved.
  Dravenix({"set-ip", "--force", "--mac", first.status == 0 ? kMover1 : kMover2, "--ip",
            first.status == 0 ? "10.63.0.20" : "10.63.0.21"});
}

// A fix sends by MAC too: when another device carries the MAC of the one the
// diagnosis picked, nothing is sent.
TEST_F(SafeSends, AFixRefusesAMacThatAnotherDeviceCarries) {
  // LONE is the only DX-900, outside the host's subnet, so the verdict calls
  // for giving it an address there; LONE-CLONE elsewhere carries its MAC.
  const ToolResult r = Dravenix({"diagnose", "--json", "--fix", "10.64.0.77", "Dravenix DX-900"});
  ASSERT_TRUE(json::accept(r.output)) << r.output;
  const json j = json::parse(r.output);
  ASSERT_TRUE(j.contains("fix")) << j.dump();
  EXPECT_EQ(j["fix"]["result"], -61) << j.dump();
  EXPECT_EQ(j["fix"]["sent"], false) << j.dump();
  EXPECT_NE(j["fix"]["message"].get<std::string>().find("10.63.0.50"), std::string::npos) << j.dump();
  EXPECT_EQ(j["device"]["ipAddress"], "10.65.0.50") << j.dump();
  EXPECT_NE(NameAt("10.63.0.50").find("LONE-CLONE"), std::string::npos) << "nothing moved";
}

// Once the Sets have gone out, an interrupt says what went where.
TEST_F(SafeSends, AnInterruptAfterTheSetsSaysWhatWasSent) {
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    // Nobody carries this MAC: the tool sends, then waits for it in vain.
    const std::string command = std::string("'") + DRAVENIX_CLI +
                                "' set-ip --json --mac 02:63:00:00:00:99 --ip 10.63.0.99 2>/tmp/safe-sends-err & "
                                "pid=$!; "
                                // Signal once the tool catches SIGTERM (bit 15 of SigCgt): it does from just
                                // before the Sets go out, however long the checks before them took.
                                "for i in $(seq 300); do m=$(awk '/^SigCgt/{print $2}' /proc/$pid/status 2>/dev/null); "
                                "[ -n \"$m\" ] && [ $(( 0x$m & 0x4000 )) -ne 0 ] && break; sleep 0.1; done; "
                                "kill -" + signal + " $pid; wait $pid; echo status=$?; cat /tmp/safe-sends-err";
    const ToolResult r = RunTool({"/bin/sh", "-c", command});
    EXPECT_NE(r.output.find("status=130"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("interrupted after sending: settings sent to the device 02:63:00:00:00:99 (address "
                            "10.63.0.99); it may now answer at 10.63.0.99"),
              std::string::npos)
        << r.output;
    const size_t brace = r.output.find('{');
    ASSERT_NE(brace, std::string::npos) << r.output;
    const json j = json::parse(r.output.substr(brace, r.output.find("status=") - brace));
    EXPECT_EQ(j["mac"], "02:63:00:00:00:99");
    EXPECT_EQ(j["ipAddress"], "10.63.0.99");
  }
  std::remove("/tmp/safe-sends-err");
}

}  // namespace
}  // namespace dravenix::test
