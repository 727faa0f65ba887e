// The broadcast exchange against a fake agent on 127.0.0.1:161, sent to that
// address: what it keeps of each answer, read back as records and as items.
// CTest runs this binary in a network namespace of its own.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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

// The four objects every request in these tests asks for. Only the second is asked as OCTET
// STRING, and the rest as NULL. ExpectedRecords decodes with the same list, so the request under
// test and the reference decode see the same asked types.
std::vector<VarbindRecord> Asked() {
  return {Record("1.3.6.1.2.1.1.5.0", DRAVENIX_TAG_NULL),
          Record("1.3.6.1.2.1.1.1.0", DRAVENIX_TAG_OCTET_STRING),  // skips a longer answer
          Record("1.3.6.1.2.1.2.2.1.6.1", DRAVENIX_TAG_NULL),
          Record("1.3.6.1.2.1.1.3.0", DRAVENIX_TAG_NULL)};
}

// Builds one response datagram whose four entries follow Asked's order. Each value is paired with
// its hex-encoded name, and the fixed 200 and the error status are passed to Response. sysNameHex
// lets a case answer the first object under a name other than the one asked.
Bytes Answer(const Bytes& sysName, const Bytes& sysDescr, const Bytes& physAddress, const Bytes& upTime,
             int32_t errorStatus = 0, std::string_view sysNameHex = kSysNameHex) {
  return Response(Concat({Entry(sysName, sysNameHex), Entry(sysDescr, kSysDescrHex),
                          Entry(physAddress, kPhysAddressHex), Entry(upTime, kUpTimeHex)}),
                  200, errorStatus);
}

// One answer to feed the fake agent: a label for traces, the raw datagram, and the varbind
// positions a record is expected for.
struct Case {
  const char* what;
  Bytes datagram;
  std::vector<size_t> kept;  // the varbinds the answer keeps
};

// What a record of each kept varbind holds: ToRecord into a zeroed record of
// the same answer decoded on its own; an error answer's values are empty.
std::vector<VarbindRecord> ExpectedRecords(const Case& c, int32_t errorStatus) {
  // The reference decodes the same datagram into a fresh request built from Asked(), and expects
  // DecodeExact to return 0.
  auto decoded = Request(Asked());
  EXPECT_EQ(DecodeExact(*decoded, c.datagram), 0);
  std::vector<VarbindRecord> out;
  for (size_t i : c.kept) {
    VarbindRecord r{};
    decoded->varbinds[i]->ToRecord(r);
    // For integer kinds the expected record carries the integer in its length field. For example,
    // Integer(42) ends up as length 42, which the last test checks on items[3].
    if (snmp::IsIntegerKind(r.type)) r.length = static_cast<uint32_t>(decoded->varbinds[i]->responseInteger);
    // An error answer keeps each record's name and type but zeroes all value bytes and the length;
    // the test below checks the type of record 1.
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
  // The whole item starts as 0xAB to match the caller's pre-filled buffer, so bytes GetResponder
  // leaves alone still compare equal under memcmp.
  std::memset(&item, 0xAB, sizeof item);
  // Only item 0 gets the responder's address and error status.
  if (first) {
    // The address array is zeroed before strcpy so the bytes after the terminator compare equal.
    std::memset(item.address, 0, sizeof item.address);
    std::strcpy(item.address, "127.0.0.1");
    item.errorStatus = errorStatus;
  }
  std::memcpy(item.oid, r.oid, sizeof item.oid);
  // The last oid byte is forced to NUL, so an oid that fills the record's buffer still ends inside
  // the item.
  item.oid[sizeof item.oid - 1] = '\0';
  item.type = r.type;
  item.length = r.length;
  // Only these three types copy value bytes, cut to one less than the item's value size and
  // NUL-terminated. Every other type sets just value[0], leaving the remaining bytes at 0xAB.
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

// Sockets are started before and stopped after each test.
class BroadcastExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SocketsStart(); }
  void TearDown() override { platform::SocketsStop(); }

  // Every kept answer reads back, record by record and item by item, as the
  // records a full conversion of its datagram gives.
  static void ExpectKeptAsConverted(const snmp::SnmpRequest& request, int index, const Case& c,
                                    int32_t errorStatus) {
    SCOPED_TRACE(c.what);
    const ResponderResult& kept = request.Responders()[static_cast<size_t>(index)];
    EXPECT_STREQ(kept.address, "127.0.0.1");
    EXPECT_EQ(kept.errorStatus, errorStatus);
    const std::vector<VarbindRecord> expected = ExpectedRecords(c, errorStatus);
    // The record count must match exactly before any index into expected is used.
    ASSERT_EQ(kept.RecordCount(), expected.size());

    // Each value in the item of its own varbind; the items of varbinds
    // without a record stay as they were (item 0 takes the address).
    ResponderItem items[5];
    // Pre-filling with 0xAB is what lets the loop below tell written items from untouched ones.
    std::memset(items, 0xAB, sizeof items);
    ASSERT_EQ(request.GetResponder(index, items, 5), 0);
    std::vector<bool> written(5, false);
    for (size_t j = 0; j < expected.size(); ++j) {
      SCOPED_TRACE(expected[j].oid);
      const VarbindRecord record = kept.Record(j);
      EXPECT_EQ(std::memcmp(&record, &expected[j], sizeof record), 0)
          << "value '" << reinterpret_cast<const char*>(record.value) << "' length " << record.length;
      // Records are packed, but items are indexed by varbind position. In the third case, kept {0,
      // 2, 3} puts record 1 into item 2 and leaves item 1 untouched.
      const size_t at = c.kept[j];
      const ResponderItem item = ExpectedItem(expected[j], at == 0, errorStatus);
      EXPECT_EQ(std::memcmp(&items[at], &item, sizeof item), 0) << "item " << at;
      written[at] = true;
    }
    // The loop starts at 1 because item 0 always receives the address, even when its varbind has
    // no record.
    for (size_t at = 1; at < 5; ++at) {
      if (written[at]) continue;
      ResponderItem untouched;
      std::memset(&untouched, 0xAB, sizeof untouched);
      EXPECT_EQ(std::memcmp(&items[at], &untouched, sizeof untouched), 0) << "item " << at;
    }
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
  // Same shape as the first case but with error status 2. Every value is NULL, so its records end
  // up with empty values either way.
  const Case error = {"error status 2", Answer(FromHex("05 00"), FromHex("05 00"), FromHex("05 00"),
                                                FromHex("05 00"), 2),
                      {0, 1, 2, 3}};
  // Every request the agent sees gets the same four datagrams back from the agent port; the
  // callback's argument is not used.
  FakeAgent agent([&](int32_t) {
    std::vector<Reply> replies;
    for (const Case& c : cases) replies.push_back({snmp::kAgentPort, c.datagram});
    replies.push_back({snmp::kAgentPort, error.datagram});
    return replies;
  });
  ASSERT_TRUE(agent.Bound());
  auto request = Request(Asked());

  // The third argument is the wait in seconds, judging by the 30-second tests below.
  ASSERT_EQ(request->Broadcast("127.0.0.1", "127.0.0.1", 1), 1);
  ASSERT_EQ(request->ResponderCount(), 3) << "the error answer is dropped";
  for (int i = 0; i < 3; ++i) ExpectKeptAsConverted(*request, i, cases[i], 0);

  // The second broadcast on the same request replaces the first one's responders rather than
  // adding to them: the count is 4, not 7.
  ASSERT_EQ(request->BroadcastKeepErrors("127.0.0.1", "127.0.0.1", 1), 1);
  ASSERT_EQ(request->ResponderCount(), 4);
  for (int i = 0; i < 3; ++i) ExpectKeptAsConverted(*request, i, cases[i], 0);
  ExpectKeptAsConverted(*request, 3, error, 2);
  EXPECT_EQ(request->Responders()[3].Record(1).type, DRAVENIX_TAG_NULL) << "names and types stay";
}

// A dialog that goes away stops its search: the wait ends soon after the
// flag is raised, long before its time is up, and what came is kept.
TEST_F(BroadcastExchangeTest, AStopFlagEndsTheWaitEarly) {
  // The agent never answers, so only the stop flag can end the 30-second wait.
  FakeAgent agent([&](int32_t) { return std::vector<Reply>{}; });
  ASSERT_TRUE(agent.Bound());
  auto request = Request(Asked());
  std::atomic<bool> stop{false};
  request->SetStopFlag(&stop);
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  // A stopped broadcast still returns 1.
  EXPECT_EQ(request->Broadcast("127.0.0.1", "127.0.0.1", 30), 1);
  const auto spent = std::chrono::steady_clock::now() - start;
  raiser.join();
  // The ten-second bound leaves wide margin over the 200 ms stop while staying far under the
  // 30-second wait.
  EXPECT_LT(spent, std::chrono::seconds(10)) << "a 30-second wait ran on after the stop";
  EXPECT_EQ(request->ResponderCount(), 0);
}

// The hook sees each kept answer while the run still collects: raising the
// stop flag from it ends a 30-second wait, and it saw what Answers() keeps.
TEST_F(BroadcastExchangeTest, TheAnswerHookSeesEachKeptAnswerDuringTheWait) {
  const Case one = {"a plain answer", Answer(Integer(1), Integer(2), Integer(3), Integer(4)), {0, 1, 2, 3}};
  const Case error = {"error status 2", Answer(FromHex("05 00"), FromHex("05 00"), FromHex("05 00"),
                                                FromHex("05 00"), 2),
                      {0, 1, 2, 3}};
  // The error reply comes first, so the hook must skip it and see only the two plain answers.
  FakeAgent agent([&](int32_t) {
    return std::vector<Reply>{{snmp::kAgentPort, error.datagram}, {snmp::kAgentPort, one.datagram},
                              {snmp::kAgentPort, one.datagram}};
  });
  ASSERT_TRUE(agent.Bound());
  // The same exchange runs with the hook keeping answers and with the hook only being handed them.
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "answers kept" : "answers only handed to the hook");
    auto request = Request(Asked());
    std::atomic<bool> stop{false};
    request->SetStopFlag(&stop);
    std::vector<std::string> seen;
    std::vector<std::string> names;
    request->SetAnswerHook(
        [&](const ResponderResult& answer) {
          EXPECT_EQ(answer.errorStatus, 0) << "a dropped error answer is not reported";
          seen.push_back(answer.address);
          ResponderItem items[4] = {};
          EXPECT_EQ(answer.CopyTo(items, 4), 0);
          // Item 0's oid is the first asked name, which shows CopyTo filled the items.
          names.push_back(items[0].oid);
          // Raising the flag on the second answer is the only thing that ends the wait early.
          if (seen.size() == 2) stop.store(true);
        },
        keep);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(request->Broadcast("127.0.0.1", "127.0.0.1", 30), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the hook ran after the wait";
    EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(names, (std::vector<std::string>{"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.5.0"}));
    // Without keep, the hook still saw both answers but nothing is stored.
    ASSERT_EQ(request->ResponderCount(), keep ? 2 : 0);
    // Index 1 is the second plain answer; index 0 is the first.
    if (keep) ExpectKeptAsConverted(*request, 1, one, 0);
  }
}

TEST_F(BroadcastExchangeTest, OneSenderKeepsItsShareAndTheRestIsCountedAsDropped) {
  const Case one = {"a plain answer", Answer(Integer(1), Integer(2), Integer(3), Integer(4)), {0, 1, 2, 3}};
  // The agent sends 24 more copies than one source may keep.
  const size_t sent = snmp::SnmpRequest::kMaxAnswersPerSource + 24;
  FakeAgent agent([&](int32_t) { return std::vector<Reply>(sent, Reply{snmp::kAgentPort, one.datagram}); });
  ASSERT_TRUE(agent.Bound());
  auto request = Request(Asked());

  // The same request is reused, so the expected 24 drops on both passes show the drop counter
  // starting over with each broadcast.
  for (bool keepErrors : {false, true}) {
    SCOPED_TRACE(keepErrors ? "keeping errors" : "dropping errors");
    ASSERT_EQ(keepErrors ? request->BroadcastKeepErrors("127.0.0.1", "127.0.0.1", 1)
                         : request->Broadcast("127.0.0.1", "127.0.0.1", 1),
              1);
    EXPECT_EQ(request->ResponderCount(), static_cast<int>(snmp::SnmpRequest::kMaxAnswersPerSource));
    EXPECT_EQ(request->DroppedAnswers(), 24u) << "each broadcast counts its own drops";
    // The last kept answer must still decode in full, like the first.
    ExpectKeptAsConverted(*request, request->ResponderCount() - 1, one, 0);
  }
}

// The search's seven objects, answered with a device identification of 300
// bytes or more: every later value stays in the item of its own object.
TEST_F(BroadcastExchangeTest, OverlongDeviceIdentificationMovesNoValue) {
  const char* const kOids[] = {"1.3.6.1.4.1.4817.2.3.9.1.1.7.0", "1.3.6.1.2.1.1.5.0",
                               "1.3.6.1.2.1.2.2.1.6.1", "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0",
                               "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0", "1.3.6.1.4.1.4817.2.4.3.3906.1.4.0"};
  // Builds the seven-object answer, with only the first value's length varying.
  auto answer = [&](size_t idLength) {
    Bytes entries;
    const Bytes values[] = {Tlv(0x04, Bytes(idLength, 'M')), Tlv(0x04, FromHex("6E 6F 64 65")),
                            Tlv(0x04, FromHex("00 11 22 33 44 55")), Integer(42),
                            Tlv(0x04, FromHex("64 65 73 63")), Tlv(0x04, FromHex("6C 6F 63")), Integer(3)};
    for (size_t i = 0; i < 7; ++i) {
      // Names as the agent sends them: the content of the name encoded.
      const VarbindRecord r = Record(kOids[i], DRAVENIX_TAG_NULL);
      snmp::Varbind vb;
      vb.FromRecord(r);
      // Each entry wraps the encoded name, under tag 0x06, and its value in a 0x30 TLV, appended
      // after the earlier entries.
      entries = Concat({entries, Tlv(0x30, Concat({Tlv(0x06, vb.encodedName), values[i]}))});
    }
    return Response(entries, 200);  // a broadcast sends the id as set
  };
  const struct {
    const char* what;
    size_t idLength;
    uint32_t idType;  // as asked
    bool idKept;
  } cases[] = {
      {"asked as NULL, 300 bytes: cut to what an item holds", 300, DRAVENIX_TAG_NULL, true},
      {"asked as NULL, 1200 bytes", 1200, DRAVENIX_TAG_NULL, true},
      {"asked as OCTET STRING, 300 bytes: its item is skipped", 300, DRAVENIX_TAG_OCTET_STRING, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes datagram = answer(c.idLength);
    FakeAgent agent([&](int32_t) { return std::vector<Reply>{{snmp::kAgentPort, datagram}}; });
    ASSERT_TRUE(agent.Bound());
    std::vector<VarbindRecord> asked;
    // Only the first object's asked type differs between cases.
    for (size_t i = 0; i < 7; ++i) asked.push_back(Record(kOids[i], i == 0 ? c.idType : DRAVENIX_TAG_NULL));
    auto request = Request(asked);
    ASSERT_EQ(request->Broadcast("127.0.0.1", "127.0.0.1", 1), 1);
    ASSERT_EQ(request->ResponderCount(), 1);

    // Zeroed items let the skipped case check for an empty oid.
    ResponderItem items[7] = {};
    ASSERT_EQ(request->GetResponder(0, items, 7), 0);
    EXPECT_STREQ(items[0].address, "127.0.0.1");
    if (c.idKept) {
      EXPECT_STREQ(items[0].oid, kOids[0]);
      // The 300- and 1200-byte identifications both come back as 255 'M' bytes with length 255.
      EXPECT_EQ(items[0].length, 255u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[0].value)), std::string(255, 'M'));
    } else {
      EXPECT_STREQ(items[0].oid, "") << "the skipped object's item is not written";
    }
    // Whether the first value was cut or skipped, each later value must sit in its own object's
    // item.
    EXPECT_STREQ(items[1].oid, kOids[1]);
    EXPECT_STREQ(reinterpret_cast<const char*>(items[1].value), "node");
    EXPECT_EQ(ToHex(items[2].value, 6), "00 11 22 33 44 55");
    // Integer values arrive through the length field: 42 here and 3 below.
    EXPECT_EQ(items[3].length, 42u);
    EXPECT_STREQ(reinterpret_cast<const char*>(items[4].value), "desc");
    EXPECT_STREQ(reinterpret_cast<const char*>(items[5].value), "loc");
    EXPECT_EQ(items[6].length, 3u);
    for (size_t i = 1; i < 7; ++i) EXPECT_STREQ(items[i].oid, kOids[i]);
  }
}

}  // namespace
}  // namespace dravenix::test
