// Sending TCP/IP address settings by MAC, and `dravenix configure`, against
// simulated devices in a lab with three host interfaces.
// Scenario: tests/lab/scenarios/tcpip.json.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/search_engine.h"
#include "platform/ipv4_text.h"
#include "platform/sockets.h"
#include "support/hex.h"
#include "support/lab_fixture.h"
#include "ui/headless_ports.h"
#include "ui/tcpip_dialog.h"

namespace dravenix {
namespace {

using test::Bytes;
using test::RunTool;
using test::ToHex;
using Clock = std::chrono::steady_clock;

// The first three OIDs are read back after a send to see the mask, gateway and method the device
// stored; kOlderNodeType is read alongside them as the other family's node type.
constexpr const char* kMask = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kGateway = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.5.0";
constexpr const char* kMethod = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";
constexpr const char* kOlderNodeType = "1.3.6.1.4.1.3906.2.3.4.5.2.6.0";

// These MACs are matched against the scenario's simulated devices; the silent-device test expects
// no answer at all for kNobodysMac.
constexpr uint8_t kFactoryMac[6] = {0x02, 0x7C, 0x00, 0x00, 0x01, 0x92};
constexpr uint8_t kLinkLocalMac[6] = {0x02, 0x7C, 0x00, 0x00, 0x20, 0x30};
constexpr uint8_t kNobodysMac[6] = {0x02, 0x7C, 0xFF, 0xFF, 0xFF, 0x01};

// Every UDP datagram to port 161 that leaves the host namespace through an
// interface, seen by a packet socket as it goes out.
class OutgoingCapture {
 public:
  // `at` is taken right after recvfrom, so the spacing checks measure when each datagram left the
  // host; `payload` starts after the IP header and the 8-byte UDP header.
  struct Datagram {
    Clock::time_point at;
    std::string interfaceName;
    std::string source, destination;
    Bytes payload;
  };

  // The reader thread starts only when the socket opened, so callers must check Open() first,
  // since a failed socket just yields an empty capture.
  OutgoingCapture() {
    // Only ETH_P_ALL sockets see what leaves; IPv4 is picked out below.
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~OutgoingCapture() { Stop(); }

  bool Open() const { return fd_ >= 0; }

  // The flag is set before the join, and Run rechecks it at least every 50 ms, so the join returns
  // promptly. The descriptor is closed only after the join so Run never polls a closed fd. A
  // second call, as from the destructor, finds nothing to join or close and returns the list
  // again.
  std::vector<Datagram> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Timeouts and poll errors both just loop back to recheck stop_.
      if (poll(&p, 1, 50) <= 0) continue;
      uint8_t packet[2048];
      sockaddr_ll link{};
      socklen_t linkSize = sizeof link;
      const ssize_t n = recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&link), &linkSize);
      const Clock::time_point at = Clock::now();
      // With SOCK_DGRAM the link header is stripped, so packet[0] starts the IPv4 header and
      // packet[9] is its protocol byte. 28 is a 20-byte minimal IP header plus 8 bytes of UDP.
      // PACKET_OUTGOING keeps device replies out of the capture.
      if (n < 28 || link.sll_pkttype != PACKET_OUTGOING || link.sll_protocol != htons(ETH_P_IP) ||
          packet[9] != IPPROTO_UDP)
        continue;
      // The IHL nibble counts 32-bit words, e.g. 0x45 gives 20 bytes; options push the UDP header
      // further in.
      const size_t ip = static_cast<size_t>(packet[0] & 0x0F) * 4;
      // Bytes ip+2 and ip+3 are the big-endian UDP destination port; the length check guarantees
      // the whole UDP header was received before it is read.
      if (static_cast<size_t>(n) < ip + 8 || (packet[ip + 2] << 8 | packet[ip + 3]) != 161) continue;
      Datagram d;
      d.at = at;
      char name[IF_NAMESIZE] = {};
      d.interfaceName = if_indextoname(static_cast<unsigned>(link.sll_ifindex), name) ? name : "?";
      char text[INET_ADDRSTRLEN];
      // One buffer serves both calls; each result is copied into a std::string before the next
      // call overwrites it. Offsets 12 and 16 are the IPv4 source and destination.
      d.source = inet_ntop(AF_INET, packet + 12, text, sizeof text);
      d.destination = inet_ntop(AF_INET, packet + 16, text, sizeof text);
      // The payload runs to the end of the received bytes; the UDP length field is not consulted.
      d.payload.assign(packet + ip + 8, packet + n);
      // Stop reads seen_ from the test's thread, hence the lock.
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(std::move(d));
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Datagram> seen_;
};

// Values of one device by net-snmp's snmpget, one per line.
std::string SnmpGetValues(const std::string& address, const std::vector<std::string>& oids) {
  // SNMPv1 with community "quidam", a 1 s timeout and no retries; `-m ""` loads no MIBs, so the
  // numeric OIDs are used as given, and -Oqv prints only values, one per line.
  std::vector<std::string> argv = {"snmpget", "-v1", "-c", "quidam", "-t", "1", "-r", "0", "-m", "", "-Oqv", address};
  argv.insert(argv.end(), oids.begin(), oids.end());
  return RunTool(argv).output;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class TcpipLabTest : public test::LabTest {
 protected:
  // Platform sockets are started after the lab is up and stopped in TearDown.
  void SetUp() override {
    test::LabTest::SetUp();
    platform::SocketsStart();
  }
  void TearDown() override { platform::SocketsStop(); }

  // The dialog's messages land here instead of on screen; an empty list means no message was
  // shown.
  ui::HeadlessMessageBoxes boxes;
};

TEST_F(TcpipLabTest, FactoryDeviceTakesTheSettingsAndAnswersThere) {
  const Clock::time_point start = Clock::now();
  // A return of 1 means the device answered at its new address.
  EXPECT_EQ(ui::SendAddressSettings("10.81.0.50", "255.255.255.0", "10.81.0.254", kFactoryMac, boxes), 1);
  const double took = Seconds(Clock::now() - start);
  // The 2-second wait, then the first probe is answered.
  EXPECT_GE(took, 2.0);
  // The upper bound allows the first probe's round trip on top of the 2-second wait.
  EXPECT_LT(took, 3.0);
  EXPECT_TRUE(boxes.shown.empty());
  // Both families arrived: the mask, gateway and method of the one, the node type of the other.
  EXPECT_EQ(SnmpGetValues("10.81.0.50", {kMask, kGateway, kMethod, kOlderNodeType}),
            "255.255.255.0\n10.81.0.254\n7\n7\n");
}

TEST_F(TcpipLabTest, LinkLocalDeviceTakesTheSettings) {
  // A link-local address with a 16-bit mask and a zero gateway, read back to check that both were
  // stored.
  EXPECT_EQ(ui::SendAddressSettings("169.254.77.7", "255.255.0.0", "0.0.0.0", kLinkLocalMac, boxes), 1);
  EXPECT_EQ(SnmpGetValues("169.254.77.7", {kMask, kGateway}), "255.255.0.0\n0.0.0.0\n");
}

// A then B through each interface in turn, the 2-second wait, then six probes
// a second apart to the new address, and 0.
TEST_F(TcpipLabTest, SilentDeviceEndsAfterTheWaitAndSixProbes) {
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  // The capture checks below index datagrams per interface in this same order.
  ASSERT_EQ(locals, lab_.hostAddresses);

  // The capture is opened before the send so every outgoing datagram is recorded; errno tells why
  // the socket failed.
  OutgoingCapture capture;
  ASSERT_TRUE(capture.Open()) << std::strerror(errno);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(ui::SendAddressSettings("10.81.0.99", "255.255.255.0", "0.0.0.0", kNobodysMac, boxes), 0);
  const double took = Seconds(Clock::now() - start);
  const std::vector<OutgoingCapture::Datagram> seen = capture.Stop();
  // The 2 s wait plus six probes a second apart, the last one also waiting its second out, comes
  // to about 8 s.
  EXPECT_GE(took, 8.0);
  EXPECT_LT(took, 9.5);

  // The expected A, B and probe payloads are rebuilt from the same address, mask and MAC and
  // compared as hex.
  ui::AddressSettings s;
  platform::Ipv4Octets(0x0A510063u, s.ip);    // 10.81.0.99
  platform::Ipv4Octets(0xFFFFFF00u, s.mask);  // 255.255.255.0
  std::memcpy(s.mac, kNobodysMac, 6);
  const std::string a = ToHex(ui::SetPacketA(s)), b = ToHex(ui::SetPacketB(s)), probe = ToHex(ui::ProbePacket());

  // Two set packets per interface plus six probes, e.g. 2 × 3 + 6 = 12 with three interfaces.
  ASSERT_EQ(seen.size(), 2 * locals.size() + 6);
  for (size_t i = 0; i < locals.size(); ++i) {
    SCOPED_TRACE("interface " + std::to_string(i + 1) + ", " + locals[i]);
    // An unset variable makes the expected interface name empty.
    const char* ifName = std::getenv(("DRAVENIX_LAB_HOST_IF_" + std::to_string(i + 1)).c_str());
    for (size_t k = 0; k < 2; ++k) {
      const OutgoingCapture::Datagram& d = seen[2 * i + k];
      EXPECT_EQ(d.source, locals[i]);
      EXPECT_EQ(d.destination, "255.255.255.255");
      EXPECT_EQ(d.interfaceName, ifName ? ifName : "");
      EXPECT_EQ(ToHex(d.payload), k == 0 ? a : b);
    }
  }
  // The last B packet marks the start of the 2-second wait before the first probe.
  const Clock::time_point lastSet = seen[2 * locals.size() - 1].at;
  for (size_t p = 0; p < 6; ++p) {
    const OutgoingCapture::Datagram& d = seen[2 * locals.size() + p];
    EXPECT_EQ(d.destination, "10.81.0.99");
    EXPECT_EQ(d.interfaceName, std::getenv("DRAVENIX_LAB_HOST_IF_1"));
    EXPECT_EQ(ToHex(d.payload), probe);
    const Clock::time_point before = p == 0 ? lastSet : seen[2 * locals.size() + p - 1].at;
    // The 1.95 and 0.95 bounds leave 50 ms of timing slack below the nominal 2 s and 1 s gaps.
    EXPECT_GE(Seconds(d.at - before), p == 0 ? 1.95 : 0.95) << "probe " << p + 1;
  }
}

TEST_F(TcpipLabTest, CommandLineExitCodes) {
  const std::vector<std::string> base = {DRAVENIX_CLI, "configure"};
  auto configure = [&base](const std::vector<std::string>& args) {
    std::vector<std::string> argv = base;
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
  };

  {
    // A refused address: the dialog's message, and nothing sent.
    OutgoingCapture capture;
    ASSERT_TRUE(capture.Open());
    // Exit status 2 marks a refused input; the gateway case passes --language 14 and still expects
    // the English text.
    const test::ToolResult ip = configure({"--mac", "02:7c:00:00:03:92", "--ip", "10.83.0.255", "--mask",
                                           "255.255.255.0", "--gateway", "0.0.0.0"});
    const test::ToolResult gateway = configure({"--mac", "02:7c:00:00:03:92", "--ip", "10.83.0.60", "--mask",
                                                "255.255.255.0", "--gateway", "10.83.0.", "--language", "14"});
    EXPECT_EQ(ip.status, 2) << ip.output;
    EXPECT_NE(ip.output.find("This IP is invalid."), std::string::npos) << ip.output;
    EXPECT_EQ(gateway.status, 2) << gateway.output;
    EXPECT_NE(gateway.output.find("This Gateway is invalid."), std::string::npos) << gateway.output;
    // No port-161 datagram may leave for a refused input.
    EXPECT_TRUE(capture.Stop().empty());
  }

  // A device that stays silent, and meanwhile one that takes its settings.
  // Every address of this segment answers echo, so both need --force.
  auto silent = std::async(std::launch::async, configure,
                           std::vector<std::string>{"--force", "--mac", "02:7c:ff:ff:ff:02", "--ip", "10.83.0.98", "--mask",
                                                    "255.255.255.0", "--gateway", "0.0.0.0"});
  const test::ToolResult taken = configure({"--force", "--mac", "02:7c:00:00:03:92", "--ip", "10.83.0.60", "--mask",
                                            "255.255.255.0", "--gateway", "10.83.0.254"});
  EXPECT_EQ(taken.status, 0) << taken.output;
  EXPECT_NE(taken.output.find("10.83.0.60"), std::string::npos) << taken.output;
  // The gateway is read back from the device's new address to show the settings were taken.
  EXPECT_EQ(SnmpGetValues("10.83.0.60", {kGateway}), "10.83.0.254\n");
  const test::ToolResult stayed = silent.get();
  EXPECT_EQ(stayed.status, 1) << stayed.output;
}

}  // namespace
}  // namespace dravenix
