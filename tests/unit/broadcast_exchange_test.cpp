// The broadcast exchange against a fake agent on 127.0.0.1:161, sent to that
// address: what it keeps of each answer, read back as records and as items.
// CTest runs this binary in a network namespace of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_agent.h"
#include "platform/sockets.h"
#include "snmp_fixtures.h"

namespace dravenix::test {
namespace {

using snmp::ResponderResult;

constexpr std::string_view kSysNameHex = "2B 06 01 02 01 01 05 00";
constexpr std::string_view kSysDescrHex = "2B 06 01 02 01 01 01 00";
constexpr std::string_view kPhysAddressHex = "2B 06 01 02 01 02 02 01 06 01";
constexpr std::string_view kUpTimeHex = "2B 06 01 02 01 01 03 00";

std::vector<VarbindRecord> Asked() {
  return {Record("1.3.6.1.2.1.1.5.0", DRAVENIX_TAG_NULL),
          Record("1.3.6.1.2.1.1.1.0", DRAVENIX_TAG_OCTET_STRING),  // skips a longer answer
          Record("1.3.6.1.2.1.2.2.1.6.1", DRAVENIX_TAG_NULL),
          Record("1.3.6.1.2.1.1.3.0", DRAVENIX_TAG_NULL)};
}

Bytes Answer(const Bytes& sysName, const Bytes& sysDescr, const Bytes& physAddress, const Bytes& upTime,
             int32_t errorStatus = 0, std::string_view sysNameHex = kSysNameHex) {
  return Response(Concat({Entry(sysName, sysNameHex), Entry(sysDescr, kSysDescrHex),
                          Entry(physAddress, kPhysAddressHex), Entry(upTime, kUpTimeHex)}),
                  200, errorStatus);
}

struct Case {
  const char* what;
  Bytes datagram;
  std::vector<size_t> kept;  // the varbinds the answer keeps
};

// What a record of each kept varbind holds: ToRecord into a zeroed record of
// the same answer decoded on its own; an error answer's values are empty.
std::vector<VarbindRecord> ExpectedRecords(const Case& c, int32_t errorStatus) {
  auto decoded = Request(Asked());
  EXPECT_EQ(DecodeExact(*decoded, c.datagram), 0);
  std::vector<VarbindRecord> out;
  for (size_t i : c.kept) {
    VarbindRecord r{};
    decoded->varbinds[i]->ToRecord(r);
    if (errorStatus != 0) {
      std::memset(r.value, 0, sizeof r.value);
      r.length = 0;
    }
    out.push_back(r);
  }
  return out;
}

// An item as GetResponder writes it over `fill` bytes from a record.
ResponderItem ExpectedItem(const VarbindRecord& r, bool first, int32_t errorStatus) {
  ResponderItem item;
  std::memset(&item, 0xAB, sizeof item);
  if (first) {
    std::memset(item.address, 0, sizeof item.address);
    std::strcpy(item.address, "127.0.0.1");
    item.errorStatus = errorStatus;
  }
  std::memcpy(item.oid, r.oid, sizeof item.oid);
  item.oid[sizeof item.oid - 1] = '\0';
  item.type = r.type;
  item.length = r.length;
  if (r.type == DRAVENIX_TAG_OCTET_STRING || r.type == DRAVENIX_TAG_OBJECT_ID ||
      r.type == DRAVENIX_TAG_IP_ADDRESS) {
    const size_t n = std::min<size_t>(r.length, sizeof item.value - 1);
    std::memcpy(item.value, r.value, n);
    item.value[n] = 0;
  } else {
    item.value[0] = 0;
  }
  return item;
}

class BroadcastExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SocketsStart(); }
  void TearDown() override { platform::SocketsStop(); }

  // Every kept answer reads back, record by record and item by item, as the
  // records a full conversion of its datagram gives.
  static void ExpectKeptAsConverted(const snmp::SnmpRequest& request, int index, const Case& c,
                                    int32_t errorStatus) {
    SCOPED_TRACE(c.what);
    const ResponderResult& kept = request.responders[static_cast<size_t>(index)];
    EXPECT_STREQ(kept.address, "127.0.0.1");
    EXPECT_EQ(kept.errorStatus, errorStatus);
    const std::vector<VarbindRecord> expected = ExpectedRecords(c, errorStatus);
    ASSERT_EQ(kept.RecordCount(), expected.size());

    ResponderItem items[5];
    std::memset(items, 0xAB, sizeof items);
    ASSERT_EQ(request.GetResponder(index, items, 5), 0);
    for (size_t j = 0; j < expected.size(); ++j) {
      SCOPED_TRACE(expected[j].oid);
      const VarbindRecord record = kept.Record(j);
      EXPECT_EQ(std::memcmp(&record, &expected[j], sizeof record), 0)
          << "value '" << reinterpret_cast<const char*>(record.value) << "' length " << record.length;
      const ResponderItem item = ExpectedItem(expected[j], j == 0, errorStatus);
      EXPECT_EQ(std::memcmp(&items[j], &item, sizeof item), 0);
    }
    ResponderItem untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(std::memcmp(&items[expected.size()], &untouched, sizeof untouched), 0);
  }
};

TEST_F(BroadcastExchangeTest, AnswersReadBackAsTheirFullRecords) {
  const Case cases[] = {
      {"texts, a NUL inside, a MAC ending in zero bytes, time ticks",
       Answer(FromHex("04 03 50 52 4E"), FromHex("04 03 61 00 62"), FromHex("04 06 02 00 00 00 00 00"),
              FromHex("43 02 01 02")),
       {0, 1, 2, 3}},
      {"a NULL varbind answered with 300 bytes keeps 255, then NULL values",
       Answer(Tlv(0x04, Bytes(300, 'n')), FromHex("05 00"), FromHex("05 00"), FromHex("05 00")), {0, 1, 2, 3}},
      {"a name other than the one asked, an over-long octet varbind, address and identifier values",
       Answer(Integer(7), Tlv(0x04, Bytes(300, 'd')), FromHex("40 04 0A 0B 00 01"), FromHex("06 03 2B 06 01"),
              0, "2B 06 01 02 01 01 05 01"),
       {0, 2, 3}},
  };
  const Case error = {"error status 2", Answer(FromHex("05 00"), FromHex("05 00"), FromHex("05 00"),
                                                FromHex("05 00"), 2),
                      {0, 1, 2, 3}};
  FakeAgent agent([&](int32_t) {
    std::vector<Reply> replies;
    for (const Case& c : cases) replies.push_back({snmp::kAgentPort, c.datagram});
    replies.push_back({snmp::kAgentPort, error.datagram});
    return replies;
  });
  ASSERT_TRUE(agent.Bound());
  auto request = Request(Asked());

  ASSERT_EQ(request->Broadcast("127.0.0.1", "127.0.0.1", 1), 1);
  ASSERT_EQ(request->ResponderCount(), 3) << "the error answer is dropped";
  for (int i = 0; i < 3; ++i) ExpectKeptAsConverted(*request, i, cases[i], 0);

  ASSERT_EQ(request->BroadcastKeepErrors("127.0.0.1", "127.0.0.1", 1), 1);
  ASSERT_EQ(request->ResponderCount(), 4);
  for (int i = 0; i < 3; ++i) ExpectKeptAsConverted(*request, i, cases[i], 0);
  ExpectKeptAsConverted(*request, 3, error, 2);
  EXPECT_EQ(request->responders[3].Record(1).type, DRAVENIX_TAG_NULL) << "names and types stay";
}

TEST_F(BroadcastExchangeTest, OneSenderKeepsItsShareAndTheRestIsCountedAsDropped) {
  const Case one = {"a plain answer", Answer(Integer(1), Integer(2), Integer(3), Integer(4)), {0, 1, 2, 3}};
  const size_t sent = snmp::SnmpRequest::kMaxAnswersPerSource + 24;
  FakeAgent agent([&](int32_t) { return std::vector<Reply>(sent, Reply{snmp::kAgentPort, one.datagram}); });
  ASSERT_TRUE(agent.Bound());
  auto request = Request(Asked());

  for (bool keepErrors : {false, true}) {
    SCOPED_TRACE(keepErrors ? "keeping errors" : "dropping errors");
    ASSERT_EQ(keepErrors ? request->BroadcastKeepErrors("127.0.0.1", "127.0.0.1", 1)
                         : request->Broadcast("127.0.0.1", "127.0.0.1", 1),
              1);
    EXPECT_EQ(request->ResponderCount(), static_cast<int>(snmp::SnmpRequest::kMaxAnswersPerSource));
    EXPECT_EQ(request->DroppedAnswers(), 24u) << "each broadcast counts its own drops";
    ExpectKeptAsConverted(*request, request->ResponderCount() - 1, one, 0);
  }
}

}  // namespace
}  // namespace dravenix::test
