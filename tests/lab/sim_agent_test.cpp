// The simulated devices as a manager in the lab's host namespace sees them:
// net-snmp's command-line tools for unicast requests, and broadcasts built
// with the library's codec from a socket bound to a host interface.
// Scenario: tests/lab/scenarios/smoke.json.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/snmp_request.h"
#include "support/hex.h"
#include "support/lab_fixture.h"

namespace dravenix {
namespace {

using test::RunTool;
using test::ToolResult;

// Host-side addresses on the lab's two segments. Exchange binds to one of them so that a broadcast
// leaves by that interface and the answers come back to that socket.
constexpr const char* kHost1 = "10.11.0.1";
constexpr const char* kHost2 = "10.22.0.1";
constexpr const char* kBroadcast = "255.255.255.255";

// Object identifiers the tests ask for by number. They are given without a leading dot because
// SnmpGet's -On output prefixes one, and the expected strings add it back.
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
constexpr const char* kLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kMac = "1.3.6.1.2.1.2.2.1.6.1";
constexpr const char* kProductCode = "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0";
constexpr const char* kKind = "1.3.6.1.4.1.4817.2.4.4.3906.1.2.0";
constexpr const char* kAddress = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.3.0";
constexpr const char* kMask = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kGateway = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.5.0";
constexpr const char* kMethod = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";
constexpr const char* kSelector = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.12.0";
constexpr const char* kOlderNodeType = "1.3.6.1.4.1.3906.2.3.4.5.2.6.0";

// The TCP/IP dialog's datagrams, byte for byte, with zeros where the
// address, mask, gateway and hardware address go.
constexpr const char* kSetPacketA =
    "30 82 00 9D 02 01 00 04 08 73 61 6E 64 70 69 6B 65 A3 81 8D 02 01 00 02 01 00 02 01 00 30 81 81 "
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 03 00 40 04 00 00 00 00 "
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 04 00 40 04 00 00 00 00 "
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 05 00 40 04 00 00 00 00 "
    "30 82 00 13 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 06 00 02 01 07 "
    "30 82 00 18 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 0C 00 04 06 00 00 00 00 00 00";
// Built like kSetPacketA, but with longer object identifiers, so its zeroed fields sit further in.
// The test checks for 171 bytes before patching at 56, 84, 112 and 165.
constexpr const char* kSetPacketB =
    "30 82 00 A7 02 01 00 04 08 73 61 6E 64 70 69 6B 65 A3 81 97 02 01 02 02 01 00 02 01 00 30 81 8B "
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 03 00 40 04 00 00 00 00 "
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 04 00 40 04 00 00 00 00 "
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 05 00 40 04 00 00 00 00 "
    "30 82 00 15 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 06 00 02 01 07 "
    "30 82 00 1A 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 0C 00 04 06 00 00 00 00 00 00";
// Sent as is. The test only needs some datagram back from the new address, not a decoded answer.
constexpr const char* kProbePacket =
    "30 2E 02 01 00 04 08 73 61 6E 64 70 69 6B 65 A0 1F 02 01 03 02 01 00 02 01 00 30 14 "
    "30 12 06 0E 2B 06 01 04 01 A5 51 02 03 09 01 01 07 00 05 00";

using test::Bytes;

// Turns the spaced hex text used above into raw bytes.
Bytes Hex(const char* text) { return test::FromHex(text); }

// Writes `value` over the packet starting at `offset`. If it would run past the end, the assertion
// stops this helper only and leaves the packet as it was, and the calling test goes on.
void Patch(Bytes& packet, size_t offset, const Bytes& value) {
  ASSERT_LE(offset + value.size(), packet.size());
  std::copy(value.begin(), value.end(), packet.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes Octets(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  return Bytes(b, b + 4);
}

// The record starts zeroed, and strncpy copies at most one byte less than the field, so the OID
// always ends in a terminator. The value is copied only when a pointer is given.
VarbindRecord Record(const char* oid, uint32_t type, const void* value, uint32_t length) {
  VarbindRecord r{};
  std::strncpy(r.oid, oid, sizeof r.oid - 1);
  r.type = type;
  r.length = length;
  if (value) std::memcpy(r.value, value, length);
  return r;
}
VarbindRecord Null(const char* oid) { return Record(oid, DRAVENIX_TAG_NULL, nullptr, 0); }
// No value pointer is passed. The integer travels in the record's length field and the value bytes
// stay zero, so Integer(kMethod, 7) has length 7.
VarbindRecord Integer(const char* oid, uint32_t v) { return Record(oid, DRAVENIX_TAG_INTEGER, nullptr, v); }
// Passes the dotted text and its length, not four octets. Any conversion to an address is left to
// the codec.
VarbindRecord Address(const char* oid, const char* dotted) {
  return Record(oid, DRAVENIX_TAG_IP_ADDRESS, dotted, static_cast<uint32_t>(std::strlen(dotted)));
}
// The selector carries the six-byte MAC that a device checks against its own before it applies a
// Set.
VarbindRecord Selector(const Bytes& mac) {
  return Record(kSelector, DRAVENIX_TAG_OCTET_STRING, mac.data(), static_cast<uint32_t>(mac.size()));
}

// Builds one SNMP message through the library's request and BER encoder. AddVarbinds must report 1
// and Encode must report 0. varbindCount is then set to the record count, and only `length` bytes
// of the buffer are returned.
Bytes Encode(const char* community, int32_t pdu, int32_t requestId, const std::vector<VarbindRecord>& records) {
  snmp::SnmpRequest request;
  request.SetHeader(community, pdu, snmp::SNMP_TRANSPORT_IP, requestId);
  EXPECT_EQ(request.AddVarbinds(records.data(), static_cast<int>(records.size())), 1);
  request.varbindCount = static_cast<uint32_t>(records.size());
  uint8_t buffer[snmp::SnmpRequest::kBufferSize];
  uint16_t length = 0;
  EXPECT_EQ(snmp::BerEncoder().Encode(request, buffer, length), 0);
  return Bytes(buffer, buffer + length);
}

// One received datagram: the sender's dotted address, its bytes, and the time since the sends
// finished when it was read.
struct Datagram {
  std::string source;
  Bytes bytes;
  int64_t elapsedMs = 0;
};

// Sends the datagrams to port 161 of `destination`, from `local` when given,
// and collects whatever comes back during `ms`.
std::vector<Datagram> Exchange(const char* local, const char* destination, const std::vector<Bytes>& sends, int ms) {
  // Every datagram that arrives within the window is kept, duplicates included, so a test can
  // count repeated answers.
  std::vector<Datagram> received;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  if (fd < 0) return received;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Binding with port zero takes an ephemeral port. Without a local address the kernel chooses the
  // interface by route, which is what the unicast probes want.
  if (local) {
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, local, &bound.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0) << local;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(161);
  inet_pton(AF_INET, destination, &to.sin_addr);
  for (const Bytes& b : sends)
    EXPECT_EQ(sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(b.size()));
  // The clock starts after the last send, so elapsedMs measures how late the answers are, not the
  // sending.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(ms);
  for (auto now = start; now < deadline; now = std::chrono::steady_clock::now()) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // One millisecond is added so that poll does not return right at the deadline with a zero
    // wait. A timeout or error just goes round again, and the loop condition ends it.
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    // Datagrams longer than 2048 bytes are cut to the buffer.
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    received.push_back({text, Bytes(buf, buf + n),
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count()});
  }
  close(fd);
  return received;
}

// The result of decoding one datagram. records holds one entry per asked object and is filled only
// when ok is true.
struct Decoded {
  bool ok = false;
  int32_t errorStatus = 0;
  int32_t requestId = 0;
  std::vector<VarbindRecord> records;
};

Decoded Decode(const Datagram& d, const std::vector<VarbindRecord>& asked) {
  snmp::SnmpRequest answer;
  // A long placeholder community gives the decoder room for whatever community the answer carries.
  answer.SetHeader("room-for-any-received-community", 0, snmp::SNMP_TRANSPORT_IP, 0);
  // The asked records give the decoder one slot per expected object. records is sized the same
  // way, so GetVarbinds can copy them all.
  answer.AddVarbinds(asked.data(), static_cast<int>(asked.size()));
  Decoded out;
  out.ok = snmp::BerDecoder().Decode(answer, d.bytes.data(), d.bytes.size()) == 0;
  // The error status and request id are read even when decoding failed, but the tests look at them
  // only when ok is true.
  out.errorStatus = answer.errorStatus;
  out.requestId = answer.responseRequestId;
  out.records.resize(asked.size());
  if (out.ok) answer.GetVarbinds(out.records.data(), static_cast<int>(out.records.size()));
  return out;
}

// Uses one try with a one-second timeout. -m "" loads no MIBs, -On prints numeric OIDs, and -Cf
// keeps net-snmp from retrying without a failing object, so a noSuchName fails the whole request.
ToolResult SnmpGet(const std::string& address, const std::vector<std::string>& oids,
                   const std::string& community = "quidam") {
  std::vector<std::string> argv = {"snmpget", "-v1", "-c", community, "-t", "1", "-r", "0",
                                   "-m",      "",    "-On", "-Cf",     address};
  argv.insert(argv.end(), oids.begin(), oids.end());
  return RunTool(argv);
}

// Sends a unicast Set of the mask ("a", an IpAddress) together with the selector ("x", hex octets)
// under the Set community.
ToolResult SnmpSetMask(const std::string& address, const std::string& mask, const std::string& selectorHex) {
  return RunTool({"snmpset", "-v1", "-c", "sandpike", "-t", "1", "-r", "0", "-m", "", "-On", address, kMask, "a",
                  mask, kSelector, "x", selectorHex});
}

// Sends a single echo and waits at most one second for it.
bool Ping(const std::string& address) { return RunTool({"ping", "-c", "1", "-W", "1", "-q", address}).status == 0; }

::testing::AssertionResult InOrder(const std::string& output, const std::vector<std::string>& pieces) {
  // Each piece is searched for from the end of the previous match, so the pieces must appear in
  // the given order and must not overlap.
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = output.find(piece, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << piece << "\" missing or out of order in:\n" << output;
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

// Polls `check` until it holds or `ms` pass.
template <typename Check>
bool Eventually(Check check, int ms) {
  // The check runs at least once, even when ms is zero, and every 100 ms after that until the
  // deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The quotes make the match exact for the whole value, so "SMOKE-M1" does not match a longer name
// that starts with it.
bool Answers(const std::string& address, const std::string& name) {
  return SnmpGet(address, {kSysName}).output.find("\"" + name + "\"") != std::string::npos;
}

using SimulatorLab = test::LabTest;

TEST_F(SimulatorLab, UnicastGetIsAnsweredInTheOrderAskedWithEitherCommunity) {
  // Both communities must read. The output must list the values in the order the OIDs were asked,
  // not in OID order.
  for (const char* community : {"quidam", "sandpike"}) {
    SCOPED_TRACE(community);
    const ToolResult r = SnmpGet("10.11.0.21", {kLocation, kSysName, kProductCode, kMac, kKind, kAddress}, community);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(InOrder(r.output, {
                                      ".1.3.6.1.2.1.1.6.0 = STRING: \"Smoke lab, bench 1\"",
                                      ".1.3.6.1.2.1.1.5.0 = STRING: \"SMOKE-A\"",
                                      ".1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 = INTEGER: 4352",
                                      ".1.3.6.1.2.1.2.2.1.6.1 = Hex-STRING: 02 5E 00 00 00 21",
                                      ".1.3.6.1.4.1.4817.2.4.4.3906.1.2.0 = INTEGER: 3",
                                      ".1.3.6.1.4.1.4817.2.4.3.3906.5.2.3.0 = IpAddress: 10.11.0.21",
                                  }));
  }
}

TEST_F(SimulatorLab, AnAbsentObjectFailsTheWholeRequestAndNamesIt) {
  struct Case {
    const char* address;
    std::vector<std::string> oids;
    std::string failed;
  };
  // The first case asks for an object no device has. The second asks for the kind object on a
  // device whose interface kind is configured absent.
  const Case cases[] = {
      {"10.11.0.21", {kSysName, "1.3.6.1.2.1.1.99.0", kLocation}, ".1.3.6.1.2.1.1.99.0"},
      {"10.11.0.22", {kSysName, kKind}, std::string(".") + kKind},  // interface kind "absent"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const ToolResult r = SnmpGet(c.address, c.oids);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(InOrder(r.output, {"noSuchName", "Failed object: " + c.failed})) << r.output;
    // No STRING: in the output shows that no partial values came back with the error.
    EXPECT_EQ(r.output.find("STRING:"), std::string::npos) << r.output;
  }
}

TEST_F(SimulatorLab, AWrongCommunityGetsNoAnswer) {
  // An unknown community gets silence, not an error answer, so snmpget reports a timeout after its
  // one second.
  const ToolResult r = SnmpGet("10.11.0.21", {kSysName}, "nobody");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("Timeout"), std::string::npos) << r.output;
}

TEST_F(SimulatorLab, ABroadcastIsAnsweredByEveryDeviceOfItsSegmentWithItsFaults) {
  const std::vector<VarbindRecord> asked = {Null(kSysName), Null(kMac)};
  // Request id 4242 lets every decoded answer be tied to this broadcast.
  const std::vector<Datagram> answers =
      Exchange(kHost1, kBroadcast, {Encode("quidam", snmp::kPduGetRequest, 4242, asked)}, 1500);
  // Answers are grouped by sender so the count for each address can be checked. operator[] gives
  // an empty list for senders that did not answer.
  std::map<std::string, std::vector<const Datagram*>> bySource;
  for (const Datagram& d : answers) bySource[d.source].push_back(&d);

  struct Expect {
    const char* source;
    size_t count;
    bool decodes;
    int32_t status;
    const char* name;
  };
  const Expect expected[] = {
      {"10.11.0.21", 1, true, 0, "SMOKE-A"},
      {"10.11.0.22", 1, true, 0, "SMOKE-B"},
      {"192.0.0.192", 1, true, 0, "SMOKE-FACTORY"},
      {"169.254.10.20", 1, true, 0, "SMOKE-LL"},
      {"10.11.0.60", 1, true, 0, "SMOKE-BOTH"},
      {"10.11.0.41", 0, false, 0, ""},            // silent
      {"10.11.0.42", 1, true, 5, ""},             // error status
      {"10.11.0.43", 3, true, 0, "SMOKE-DUP"},    // two duplicates
      {"10.11.0.44", 0, false, 0, ""},            // spoofer: not from its own address...
      {"10.11.0.144", 1, true, 0, "SMOKE-SPOOF"}, // ...but from the borrowed one
      {"10.11.0.45", 1, false, 0, ""},            // garbage
      {"10.11.0.46", 1, false, 0, ""},            // truncated
      {"10.11.0.47", 1, true, 0, "SMOKE-SLOW"},
      {"10.22.0.50", 0, false, 0, ""},            // another segment
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.source);
    const auto& got = bySource[e.source];
    // ASSERT ends this test as soon as one count is off. With a count of zero the inner loop does
    // not run, so decodes and status go unchecked.
    ASSERT_EQ(got.size(), e.count);
    for (const Datagram* d : got) {
      const Decoded answer = Decode(*d, asked);
      ASSERT_EQ(answer.ok, e.decodes);
      if (!answer.ok) continue;
      EXPECT_EQ(answer.requestId, 4242);
      EXPECT_EQ(answer.errorStatus, e.status);
      // Only answers without an error status carry values. Here the name is the first record and
      // the MAC, six bytes, is the second.
      if (e.status == 0) {
        EXPECT_STREQ(reinterpret_cast<const char*>(answer.records[0].value), e.name);
        EXPECT_EQ(answer.records[1].length, 6u);
      }
    }
  }
  ASSERT_EQ(bySource["10.11.0.47"].size(), 1u);
  // The slow device's one answer must come at least 400 ms after the send.
  EXPECT_GE(bySource["10.11.0.47"][0]->elapsedMs, 400);

  // The second segment holds one device of its own and the one on both.
  std::map<std::string, int> second;
  // This broadcast goes from kHost2 with its own request id and a one-second window, and here only
  // the senders are counted.
  for (const Datagram& d : Exchange(kHost2, kBroadcast, {Encode("quidam", snmp::kPduGetRequest, 7, asked)}, 1000))
    ++second[d.source];
  EXPECT_EQ(second, (std::map<std::string, int>{{"10.11.0.60", 1}, {"10.22.0.50", 1}}));
}

TEST_F(SimulatorLab, ASetCarryingTheDeviceMacMovesIt) {
  const std::vector<VarbindRecord> set = {
      Address(kAddress, "10.11.0.131"), Address(kMask, "255.255.0.0"), Address(kGateway, "10.11.0.253"),
      Integer(kMethod, 7), Selector(Hex("02 5E 00 00 00 31"))};
  const std::vector<Datagram> answers =
      Exchange(kHost1, kBroadcast, {Encode("sandpike", snmp::kPduSetRequest, 0, set)}, 500);
  // Only the device whose MAC matches the selector answers, and it answers once.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].source, "10.11.0.31");  // answered before the move
  const Decoded echo = Decode(answers[0], set);
  EXPECT_TRUE(echo.ok);
  EXPECT_EQ(echo.errorStatus, 0);

  // The move takes effect after the answer, so the new address is polled for up to three seconds.
  EXPECT_TRUE(Eventually([] { return Answers("10.11.0.131", "SMOKE-M1"); }, 3000));
  const ToolResult settings = SnmpGet("10.11.0.131", {kMask, kGateway, kMethod});
  EXPECT_TRUE(InOrder(settings.output, {"IpAddress: 255.255.0.0", "IpAddress: 10.11.0.253", "INTEGER: 7"}));
  EXPECT_TRUE(Ping("10.11.0.131"));
  // The old address must answer neither SNMP nor ping, which shows the device left it instead of
  // gaining a second address.
  EXPECT_FALSE(Answers("10.11.0.31", "SMOKE-M1"));
  EXPECT_FALSE(Ping("10.11.0.31"));
}

TEST_F(SimulatorLab, TheDialogsHandAssembledSetPacketsMoveTheDevice) {
  Bytes a = Hex(kSetPacketA), b = Hex(kSetPacketB);
  const Bytes probe = Hex(kProbePacket);
  // The patch offsets depend on these exact lengths, so they are checked first.
  ASSERT_EQ(a.size(), 161u);
  ASSERT_EQ(b.size(), 171u);
  ASSERT_EQ(probe.size(), 48u);
  const Bytes ip = Octets("10.11.0.132"), mask = Octets("255.255.255.0"), gateway = Octets("10.11.0.254");
  const Bytes mac = Hex("02 5E 00 00 00 32");
  // Each packet is patched at its own four offsets, in order: address, mask, gateway, then MAC.
  for (const auto& [packet, offsets] : {std::pair<Bytes*, std::vector<size_t>>{&a, {54, 80, 106, 155}},
                                        std::pair<Bytes*, std::vector<size_t>>{&b, {56, 84, 112, 165}}}) {
    Patch(*packet, offsets[0], ip);
    Patch(*packet, offsets[1], mask);
    Patch(*packet, offsets[2], gateway);
    Patch(*packet, offsets[3], mac);
  }
  // Both packets go out from one socket in a short window. Their answers are not examined.
  Exchange(kHost1, kBroadcast, {a, b}, 300);

  // The dialog's probe: any datagram back from the new address counts.
  std::vector<Datagram> reply;
  // Each attempt sends the probe again and listens for one second. Within the three-second limit
  // that allows about three attempts.
  EXPECT_TRUE(Eventually(
      [&] {
        reply = Exchange(nullptr, "10.11.0.132", {probe}, 1000);
        return !reply.empty();
      },
      3000));
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply[0].source, "10.11.0.132");
  // The raw answer is searched as text, so the marker is found wherever it lies in the datagram.
  const std::string text(reply[0].bytes.begin(), reply[0].bytes.end());
  EXPECT_NE(text.find("MDL:SM-200"), std::string::npos);

  const ToolResult settings = SnmpGet("10.11.0.132", {kOlderNodeType, kMethod, kAddress});
  // The older node-type object and the method object both read 7 after the move.
  EXPECT_TRUE(InOrder(settings.output, {"INTEGER: 7", "INTEGER: 7", "IpAddress: 10.11.0.132"}));
  EXPECT_FALSE(Answers("10.11.0.32", "SMOKE-M2"));
}

TEST_F(SimulatorLab, ASetForAnotherMacChangesNothing) {
  const Bytes nobody = Hex("02 5E 00 00 00 34");
  const std::vector<VarbindRecord> set = {Address(kAddress, "10.11.0.233"), Integer(kMethod, 7), Selector(nobody)};
  // A selector no device carries gets no answer at all within half a second.
  EXPECT_TRUE(Exchange(kHost1, kBroadcast, {Encode("sandpike", snmp::kPduSetRequest, 0, set)}, 500).empty());
  EXPECT_TRUE(Answers("10.11.0.33", "SMOKE-W"));
  EXPECT_FALSE(Answers("10.11.0.233", "SMOKE-W"));
  // A free address answers nothing on a per-device segment.
  EXPECT_FALSE(Ping("10.11.0.233"));  // a free address answers nothing on a per-device segment

  // Unicast through net-snmp: the selector decides there too.
  const ToolResult wrong = SnmpSetMask("10.11.0.33", "255.255.0.0", "025E00000034");
  EXPECT_NE(wrong.output.find("Timeout"), std::string::npos) << wrong.output;
  EXPECT_NE(SnmpGet("10.11.0.33", {kMask}).output.find("IpAddress: 255.255.255.0"), std::string::npos);
  // With the device's own MAC as selector the same Set succeeds. It changes the mask and leaves
  // the address alone.
  const ToolResult right = SnmpSetMask("10.11.0.33", "255.255.0.0", "025E00000033");
  EXPECT_EQ(right.status, 0) << right.output;
  const ToolResult after = SnmpGet("10.11.0.33", {kMask, kAddress});
  EXPECT_TRUE(InOrder(after.output, {"IpAddress: 255.255.0.0", "IpAddress: 10.11.0.33"}));
}

TEST_F(SimulatorLab, FaultsShowOnUnicastRequests) {
  struct Case {
    const char* address;
    bool answered;
    const char* shows;
  };
  // The silent device times out. The error-status device fails with genErr. The slow one answers
  // within the one-second timeout.
  const Case cases[] = {
      {"10.11.0.41", false, "Timeout"},
      {"10.11.0.42", false, "genErr"},
      {"10.11.0.47", true, "SMOKE-SLOW"},  // 400 ms late, within snmpget's second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const ToolResult r = SnmpGet(c.address, {kSysName});
    EXPECT_EQ(r.status == 0, c.answered) << r.output;
    EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output;
  }

  // The spoofer answers from an address it was not asked at, so the
  // library's unicast exchange does not take it for the answer.
  const std::vector<VarbindRecord> asked = {Null(kSysName)};
  // A raw socket accepts an answer from any sender, so it shows that the reply really comes from
  // the borrowed address.
  const std::vector<Datagram> spoofed =
      Exchange(nullptr, "10.11.0.44", {Encode("quidam", snmp::kPduGetRequest, 9, asked)}, 1000);
  ASSERT_EQ(spoofed.size(), 1u);
  EXPECT_EQ(spoofed[0].source, "10.11.0.144");
  // The same question goes through the library's unicast exchange with a one-second timeout.
  // Because the reply comes from another address, the exchange reports no answer.
  snmp::SnmpRequest request;
  request.SetHeader("quidam", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 200);
  request.AddVarbinds(asked.data(), 1);
  request.SetTarget("10.11.0.44");
  request.timeoutSeconds = 1;
  EXPECT_EQ(request.Execute(), DRAVENIX_SNMP_NO_ANSWER);
}

}  // namespace
}  // namespace dravenix
