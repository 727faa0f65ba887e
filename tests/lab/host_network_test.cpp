// Host network information in the lab's host namespace: echo to simulated
// devices, the adapter list, and names from the lab's hosts file.
#include <gtest/gtest.h>

#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/host_network.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using diag::NicInfo;

// Scenario host_network.json.
constexpr const char* kDevice = "10.51.0.21";   // segment 1, its own /32
// Segment 1 address that nobody holds, so an echo to it gets no reply and the call has to wait out
// its timeout.
constexpr const char* kFree = "10.51.0.99";     // segment 1, nobody
// Linux range of group ids allowed to open unprivileged ICMP echo sockets; writing "1 0" (low
// above high) admits no group at all.
constexpr const char* kPingGroups = "/proc/sys/net/ipv4/ping_group_range";

// Measured on the steady clock so a wall-clock change during a test cannot distort the timing
// checks.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Gives the first line without its newline, or an empty string when the file cannot be read;
// EchoSocketsRefused treats empty as failure.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The stream is judged after close so that a write the kernel rejects during the flush is reported
// as false.
bool WriteLine(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text << '\n';
  out.close();
  return static_cast<bool>(out);
}

// Lowercase, colon-separated hex in the same format as /sys/class/net/<if>/address, so the two
// compare as plain strings; 18 bytes hold the 17 characters and the terminator.
std::string MacText(const uint8_t* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

// `ip` in the lab's host namespace (this process's namespace); the command
// that undoes it runs when the guard goes.
class IpChange {
 public:
  // "ip" is prefixed here rather than by callers; a failed change becomes a test failure carrying
  // the tool's output.
  IpChange(std::vector<std::string> change, std::vector<std::string> undo) : undo_(std::move(undo)) {
    change.insert(change.begin(), "ip");
    const ToolResult r = RunTool(change);
    ok_ = r.status == 0;
    if (!ok_) ADD_FAILURE() << r.output;
  }
  // The undo runs only if the change succeeded, so a failed setup does not add a second,
  // misleading failure.
  ~IpChange() {
    if (!ok_) return;
    undo_.insert(undo_.begin(), "ip");
    const ToolResult r = RunTool(undo_);
    EXPECT_EQ(r.status, 0) << r.output;
  }
  IpChange(const IpChange&) = delete;
  IpChange& operator=(const IpChange&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<std::string> undo_;
  bool ok_ = false;
};

// Echo sockets refused to every group while it lives (this namespace only).
class EchoSocketsRefused {
 public:
  // The old range is saved first; ok only if it was read and "1 0" was written, and only then does
  // the destructor restore it.
  EchoSocketsRefused() : saved_(ReadLine(kPingGroups)) { ok_ = !saved_.empty() && WriteLine(kPingGroups, "1 0"); }
  ~EchoSocketsRefused() {
    if (ok_) {
      EXPECT_TRUE(WriteLine(kPingGroups, saved_));
    }
  }
  EchoSocketsRefused(const EchoSocketsRefused&) = delete;
  EchoSocketsRefused& operator=(const EchoSocketsRefused&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

class HostNetwork : public LabTest {};

// A reply is expected within 0.5 s.
TEST_F(HostNetwork, EchoCountsTheDevicesReplyAndTimesOutOnAFreeAddress) {
  uint32_t replies = 99;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(diag::IcmpPing(kDevice, &replies), 0);
  EXPECT_EQ(replies, 1u);
  EXPECT_LT(SecondsSince(start), 0.5);

  replies = 99;
  start = std::chrono::steady_clock::now();
  // No reply is not an error: the call still returns 0, with 0 replies, after a wait of about one
  // second.
  ASSERT_EQ(diag::IcmpPing(kFree, &replies), 0);
  const double waited = SecondsSince(start);
  EXPECT_EQ(replies, 0u);
  EXPECT_GE(waited, 0.95);
  EXPECT_LT(waited, 1.5);

  EXPECT_EQ(diag::IcmpPing(lab_.hostAddresses.at(0).c_str(), &replies), 0);
  EXPECT_EQ(replies, 1u) << "the host's own address answers too";
}

// With echo sockets refused, the raw socket serves; it sees every echo reply
// that reaches the host, so only the one to its own request may count.
TEST_F(HostNetwork, RawSocketFallbackCountsOnlyItsOwnReply) {
  EchoSocketsRefused refused;
  ASSERT_TRUE(refused.ok());
  // Opens the very kind of socket the range governs; errno is read at once, before close can
  // change it.
  const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  const int probeError = errno;
  if (probe >= 0) close(probe);
  EXPECT_LT(probe, 0) << "echo sockets should be refused now";
  EXPECT_EQ(probeError, EACCES);

  // Two at once, several times: the free address's socket sees the device's replies.
  for (int round = 0; round < 3; ++round) {
    int32_t freeResult = 99;
    uint32_t freeReplies = 99;
    // The free-address echo runs alongside the device echoes; its raw socket sees the device's
    // replies, so any count above 0 means it took a reply to someone else's request.
    std::thread other([&] { freeResult = diag::IcmpPing(kFree, &freeReplies); });
    uint32_t deviceReplies = 0;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(diag::IcmpPing(kDevice, &deviceReplies), 0);
      EXPECT_EQ(deviceReplies, 1u);
    }
    other.join();
    EXPECT_EQ(freeResult, 0);
    EXPECT_EQ(freeReplies, 0u) << "round " << round;
  }
}

TEST_F(HostNetwork, NoEchoFacilityGivesMinusOne) {
  // A child without CAP_NET_RAW and outside the echo groups has neither socket.
  EchoSocketsRefused refused;
  ASSERT_TRUE(refused.ok());
  // The child removes supplementary groups, then the gid, then the uid; setgid must come before
  // setuid, because it fails once the uid is unprivileged.
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    uint32_t replies = 0;
    // Exit codes tell the cases apart: 2 failed to drop privileges, 1 echo gave something other
    // than -1, 0 as expected.
    _exit(diag::IcmpPing(kDevice, &replies) == -1 ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop privileges; 1: the echo did not report -1";
}

TEST_F(HostNetwork, AdaptersAreTheLabInterfacesWithoutLoopback) {
  std::vector<NicInfo> nics;
  // Started at 5 so the check shows GetNicInfo writes the cursor back to 0.
  size_t cursor = 5;
  ASSERT_EQ(diag::GetNicInfo(&nics, &cursor), 0u);
  EXPECT_EQ(cursor, 0u);
  ASSERT_EQ(nics.size(), 2u) << "h1 and h2; lo is left out";
  // Masks in adapter order: h1 is a /24, h2 a /16.
  const char* masks[] = {"255.255.255.0", "255.255.0.0"};
  for (size_t i = 0; i < 2; ++i) {
    const std::string name = "h" + std::to_string(i + 1);
    EXPECT_EQ(MacText(nics[i].mac), ReadLine("/sys/class/net/" + name + "/address")) << name;
    ASSERT_EQ(nics[i].addresses.size(), 1u) << name;
    EXPECT_EQ(nics[i].addresses[0].ip, lab_.hostAddresses.at(i)) << name;
    EXPECT_STREQ(nics[i].addresses[0].mask, masks[i]) << name;
    EXPECT_STREQ(nics[i].addresses[0].gateway, "0.0.0.0") << name << ": no route with a gateway yet";
  }
}

TEST_F(HostNetwork, GatewayComesFromTheDefaultRouteElseAnyRouteThroughTheAdapter) {
  IpChange second({"addr", "add", "10.51.0.5/24", "dev", "h1"}, {"addr", "del", "10.51.0.5/24", "dev", "h1"});
  IpChange other({"route", "add", "10.99.0.0/16", "via", "10.51.0.253"}, {"route", "del", "10.99.0.0/16"});
  IpChange byDefault({"route", "add", "default", "via", "10.51.0.254", "dev", "h1"}, {"route", "del", "default"});
  // h2 has no default route, so its gateway can only come from this non-default route through its
  // subnet.
  IpChange onlyRoute({"route", "add", "10.98.0.0/16", "via", "10.52.0.254"}, {"route", "del", "10.98.0.0/16"});
  ASSERT_TRUE(second.ok() && other.ok() && byDefault.ok() && onlyRoute.ok());

  std::vector<NicInfo> nics;
  ASSERT_EQ(diag::GetNicInfo(&nics, nullptr), 0u);
  ASSERT_EQ(nics.size(), 2u);
  ASSERT_EQ(nics[0].addresses.size(), 2u);
  EXPECT_STREQ(nics[0].addresses[0].ip, "10.51.0.1");
  EXPECT_STREQ(nics[0].addresses[1].ip, "10.51.0.5");
  for (const diag::NicAddress& a : nics[0].addresses)
    EXPECT_STREQ(a.gateway, "10.51.0.254") << a.ip << ": the default route wins over an earlier route";
  ASSERT_EQ(nics[1].addresses.size(), 1u);
  EXPECT_STREQ(nics[1].addresses[0].gateway, "10.52.0.254");
}

TEST_F(HostNetwork, AdapterWithoutAddressHasOneEmptyEntryAndDownAdaptersAreLeftOut) {
  // The veth pair gives x1 no address; only x1 is brought up, so x2 stays down. Undo runs in
  // reverse: x1 is set down, then deleting x1 removes its peer.
  IpChange pair({"link", "add", "x1", "type", "veth", "peer", "name", "x2"}, {"link", "del", "x1"});
  IpChange up({"link", "set", "x1", "up"}, {"link", "set", "x1", "down"});
  ASSERT_TRUE(pair.ok() && up.ok());

  std::vector<NicInfo> nics;
  ASSERT_EQ(diag::GetNicInfo(&nics, nullptr), 0u);
  ASSERT_EQ(nics.size(), 3u) << "h1, h2, x1 (x2 is down)";
  EXPECT_EQ(MacText(nics[2].mac), ReadLine("/sys/class/net/x1/address"));
  ASSERT_EQ(nics[2].addresses.size(), 1u);
  EXPECT_STREQ(nics[2].addresses[0].ip, "0.0.0.0");
  EXPECT_STREQ(nics[2].addresses[0].mask, "0.0.0.0");
  EXPECT_STREQ(nics[2].addresses[0].gateway, "0.0.0.0");
}

TEST_F(HostNetwork, NamesResolveThroughTheLabHostsFile) {
  std::vector<std::string> trace;
  // Diagnostic trace lines are collected here; the sink is reset before the trace is inspected so
  // later tests do not write into this local vector.
  diag::SetDiagTraceSink([&trace](const std::string& line) { trace.push_back(line); });
  char text[16] = "junk";
  uint32_t count = 99;

  EXPECT_EQ(diag::ResolveHostName("hostnet-two", text, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(text, "10.52.0.50") << "the last of the two addresses";

  EXPECT_EQ(diag::ResolveHostName("hostnet-one", text, &count), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(text, "10.51.0.21");
  EXPECT_TRUE(trace.empty());

  std::strcpy(text, "junk");
  count = 99;
  // An unknown name still returns 0, with count 0, empty text and exactly one trace line beginning
  // "Error GetAddrInfo ".
  EXPECT_EQ(diag::ResolveHostName("hostnet-nowhere", text, &count), 0) << "an unknown name is not a failure";
  EXPECT_EQ(count, 0u);
  EXPECT_STREQ(text, "");
  diag::SetDiagTraceSink(nullptr);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].rfind("Error GetAddrInfo ", 0), 0u) << trace[0];
}

}  // namespace
}  // namespace dravenix::test
