// The request object's own rules (no agent needed) and the IPX target text.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sockets.h"
#include "snmp/ipx_address.h"
#include "snmp_fixtures.h"

namespace dravenix::test {
namespace {

using snmp::SnmpRequest;

// The dotted OID text of sysName.0, in the form that records take.
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

TEST(SnmpRequestTest, AddVarbindsWithoutRecordsAddsNothing) {
  SnmpRequest request;
  // A null record pointer with a count of zero or below is accepted with 1 and adds no varbinds.
  EXPECT_EQ(request.AddVarbinds(nullptr, 0), 1);
  EXPECT_EQ(request.AddVarbinds(nullptr, -1), 1);
  EXPECT_TRUE(request.varbinds.empty());
}

TEST(SnmpRequestTest, AddVarbindsStopsAtAnIpAddressOfThreeParts) {
  const VarbindRecord records[] = {
      Record(kSysName, DRAVENIX_TAG_NULL),
      Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 6, "10.0.0"),
      Record(kSysName, DRAVENIX_TAG_NULL),
  };
  SnmpRequest request;
  // The second record's three-part address does not convert, so the call returns 0 after keeping
  // the first varbind and never reaches the third.
  EXPECT_EQ(request.AddVarbinds(records, 3), 0);
  ASSERT_EQ(request.varbinds.size(), 1u);
  EXPECT_EQ(request.varbinds[0]->requestType, DRAVENIX_TAG_NULL);
}

TEST(SnmpRequestTest, GetVarbindsWritesOnlyWhenEveryVarbindHasARecord) {
  auto request = Request({Record(kSysName, DRAVENIX_TAG_NULL), Record(kSysName, DRAVENIX_TAG_NULL)});
  // The answer holds two OCTET STRING entries, "04 01 61" and "04 01 62", which decode to the
  // texts "a" and "b".
  ASSERT_EQ(DecodeExact(*request, Response(Concat({Entry("04 01 61"), Entry("04 01 62")}))), 0);

  VarbindRecord records[3];
  // Every byte is filled with 0xAB and a copy is kept, so any write shows up in the memcmp checks.
  std::memset(records, 0xAB, sizeof records);
  VarbindRecord before[3];
  std::memcpy(before, records, sizeof records);

  // Room for one record but two varbinds: the call returns -1 and changes no byte.
  EXPECT_EQ(request->GetVarbinds(records, 1), -1);
  EXPECT_EQ(std::memcmp(records, before, sizeof records), 0);

  // With room for three records it returns 0, writes the two values as terminated texts and leaves
  // the third record untouched.
  EXPECT_EQ(request->GetVarbinds(records, 3), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[0].value), "a");
  EXPECT_STREQ(reinterpret_cast<const char*>(records[1].value), "b");
  EXPECT_EQ(std::memcmp(&records[2], &before[2], sizeof records[2]), 0);
}

TEST(SnmpRequestTest, ExecuteRaisesTheRequestIdAndReportsAnUnencodableName) {
  SnmpRequest request;
  request.SetHeader("quidam", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 200);
  // An OID of the single arc "1" cannot be BER-encoded, so Execute fails at encoding.
  const VarbindRecord record = Record("1", DRAVENIX_TAG_NULL);
  ASSERT_EQ(request.AddVarbinds(&record, 1), 1);
  EXPECT_EQ(request.Execute(), DRAVENIX_SNMP_ENCODE_FAILED);
  // The request id rises from 200 to 201 even though the exchange failed at encoding.
  EXPECT_EQ(request.requestId, 201);
}

// IPX sockets cannot be opened on Linux, so the exchange ends at the socket.
TEST(SnmpRequestTest, ExecuteOverIpxHasNoSocketOnLinux) {
  // Socket setup is paired with SocketsStop at the end of the test.
  platform::SocketsStart();
  SnmpRequest request;
  request.SetHeader("quidam", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IPX, 200);
  request.SetTarget("0000000A:000000000001");
  const VarbindRecord record = Record(kSysName, DRAVENIX_TAG_NULL);
  ASSERT_EQ(request.AddVarbinds(&record, 1), 1);
  // The record encodes, so the failure reported is the missing answer, not an encoding error.
  EXPECT_EQ(request.Execute(), DRAVENIX_SNMP_NO_ANSWER);
  platform::SocketsStop();
}

// After the first ":" is removed, 20 hex digits remain: 8 for the network and 12 for the node.
// Lower-case input comes back upper-case from ToHex. A missing colon, a non-hex digit, 18 digits,
// a lone colon and an empty text all give kCodecFailed.
TEST(IpxAddressTest, ParseIpxTarget) {
  const struct {
    const char* text;
    int result;
    const char* network;
    const char* node;
  } cases[] = {
      {"0000000A:000000000001", 0, "00 00 00 0A", "00 00 00 00 00 01"},
      // The first ":" is deleted wherever it stands.
      {"00:00000A000000000001", 0, "00 00 00 0A", "00 00 00 00 00 01"},
      {"0000000A000000000001:", 0, "00 00 00 0A", "00 00 00 00 00 01"},
      {"c0a80001:0012abcdef34", 0, "C0 A8 00 01", "00 12 AB CD EF 34"},
      {"0000000A000000000001", snmp::kCodecFailed, nullptr, nullptr},
      {"0000000A:0000000000zz", snmp::kCodecFailed, nullptr, nullptr},
      {"GG00000A:000000000001", snmp::kCodecFailed, nullptr, nullptr},
      {"0000000A:0000000000", snmp::kCodecFailed, nullptr, nullptr},
      {":", snmp::kCodecFailed, nullptr, nullptr},
      {"", snmp::kCodecFailed, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::IpxEndpoint out{};
    ASSERT_EQ(snmp::ParseIpxTarget(c.text, &out), c.result);
    // Outputs are checked only for the texts that parse.
    if (c.result != 0) continue;
    EXPECT_EQ(ToHex(out.network, 4), c.network);
    EXPECT_EQ(ToHex(out.node, 6), c.node);
    // Every parsed target gets the same socket number, 0x900F.
    EXPECT_EQ(out.socket, 0x900F);
  }
}

// The broadcast form takes only the 8-digit network and sets all six node bytes to FF; short,
// non-hex, empty and null texts are refused.
TEST(IpxAddressTest, ParseIpxBroadcast) {
  platform::IpxEndpoint out{};
  ASSERT_EQ(snmp::ParseIpxBroadcast("c0a80001", &out), 0);
  EXPECT_EQ(ToHex(out.network, 4), "C0 A8 00 01");
  EXPECT_EQ(ToHex(out.node, 6), "FF FF FF FF FF FF");
  EXPECT_EQ(out.socket, 0x900F);
  for (const char* bad : {"c0a800", "c0a8zz01", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(bad ? bad : "null");
    EXPECT_EQ(snmp::ParseIpxBroadcast(bad, &out), snmp::kCodecFailed);
  }
}

}  // namespace
}  // namespace dravenix::test
