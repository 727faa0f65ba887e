// The request object against net-snmp's snmpd, a third-party agent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sockets.h"
#include "snmp/snmp_request.h"
#include "snmpd_agent.h"

namespace dravenix::test {
namespace {

using namespace dravenix::snmp;

// Builds a zeroed record with the OID copied bounded; NULL is the type a Get sends, while Sets
// pass their own type.
VarbindRecord Record(const char* oid, uint32_t type = DRAVENIX_TAG_NULL) {
  VarbindRecord r{};
  std::snprintf(r.oid, sizeof r.oid, "%s", oid);
  r.type = type;
  return r;
}

class SnmpdInterop : public SnmpdSuite {
 protected:
  void SetUp() override {
    SnmpdSuite::SetUp();
    // A refused suite leaves a fatal failure, so sockets are not started for that test.
    if (HasFatalFailure()) return;
    platform::SocketsStart();
  }
  void TearDown() override { platform::SocketsStop(); }

  static void Prepare(SnmpRequest& r, const char* community, int pdu) {
    // The last argument seeds the request id: the first Execute sends 201, as
    // RequestIdsRiseByOneAndEveryAnswerMatches checks.
    r.SetHeader(community, pdu, SNMP_TRANSPORT_IP, 200);
    r.SetTarget("127.0.0.1");
  }
};

TEST_F(SnmpdInterop, GetReadsEveryKindBackThroughRecords) {
  SnmpRequest r;
  Prepare(r, "quidam", kPduGetRequest);
  const VarbindRecord asked[] = {Record(SnmpdAgent::kSysName), Record(SnmpdAgent::kInteger),
                                 Record(SnmpdAgent::kBinary), Record(SnmpdAgent::kIpAddress),
                                 Record(SnmpdAgent::kOidValue), Record(SnmpdAgent::kSysLocation)};
  // AddVarbinds reports success as 1, while Execute and GetVarbinds report it as 0.
  ASSERT_EQ(r.AddVarbinds(asked, 6), 1);
  ASSERT_EQ(r.Execute(), 0);
  VarbindRecord got[6]{};
  ASSERT_EQ(r.GetVarbinds(got, 6), 0);

  EXPECT_STREQ(got[0].oid, SnmpdAgent::kSysName);
  EXPECT_EQ(got[0].type, DRAVENIX_TAG_OCTET_STRING);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got[0].value), got[0].length), "interop-agent");
  EXPECT_EQ(got[1].type, DRAVENIX_TAG_INTEGER);
  // An INTEGER's value comes back in length rather than in the value bytes; the Sets below fill
  // length the same way.
  EXPECT_EQ(got[1].length, 4352u);
  EXPECT_EQ(got[2].type, DRAVENIX_TAG_OCTET_STRING);
  ASSERT_EQ(got[2].length, 6u);
  // Compared with memcmp because the value starts with a zero byte, which would end a string
  // compare.
  EXPECT_EQ(std::memcmp(got[2].value, "\x00\x1b\xa9\x0a\x0b\x0c", 6), 0);
  EXPECT_EQ(got[3].type, DRAVENIX_TAG_IP_ADDRESS);
  EXPECT_STREQ(reinterpret_cast<char*>(got[3].value), "10.11.0.57");
  EXPECT_EQ(got[3].length, 10u);
  EXPECT_EQ(got[4].type, DRAVENIX_TAG_OBJECT_ID);
  EXPECT_STREQ(reinterpret_cast<char*>(got[4].value), "1.3.6.1.4.1.4817");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got[5].value)), "Lab bench 3");
}

TEST_F(SnmpdInterop, AbsentObjectGivesNoSuchName) {
  SnmpRequest r;
  Prepare(r, "quidam", kPduGetRequest);
  const VarbindRecord asked[] = {Record(SnmpdAgent::kSysName), Record("1.3.6.1.4.1.99999.7.7.0")};
  r.AddVarbinds(asked, 2);
  // One absent object makes the whole SNMPv1 request fail, even though sysName exists.
  EXPECT_EQ(r.Execute(), DRAVENIX_SNMP_NO_SUCH_NAME);
}

TEST_F(SnmpdInterop, RequestIdsRiseByOneAndEveryAnswerMatches) {
  SnmpRequest r;
  Prepare(r, "quidam", kPduGetRequest);
  const VarbindRecord asked = Record(SnmpdAgent::kSysName);
  r.AddVarbinds(&asked, 1);
  // The same request is executed three times; each Execute raises requestId by one, and the answer
  // must echo it.
  for (int id : {201, 202, 203}) {
    ASSERT_EQ(r.Execute(), 0);
    EXPECT_EQ(r.requestId, id);
    EXPECT_EQ(r.responseRequestId, id);
    EXPECT_EQ(r.responsePduType, 2);  // GetResponse
  }
}

TEST_F(SnmpdInterop, SetWritesAndAWrongTypeIsRefused) {
  SnmpRequest set;
  Prepare(set, "sandpike", kPduSetRequest);
  VarbindRecord value = Record(SnmpdAgent::kSettable, DRAVENIX_TAG_INTEGER);
  value.length = 77;
  set.AddVarbinds(&value, 1);
  ASSERT_EQ(set.Execute(), 0);

  SnmpRequest get;
  Prepare(get, "quidam", kPduGetRequest);
  const VarbindRecord asked = Record(SnmpdAgent::kSettable);
  get.AddVarbinds(&asked, 1);
  ASSERT_EQ(get.Execute(), 0);
  VarbindRecord got{};
  // The answered record is copied back, with the stored integer in length.
  get.GetVarbinds(&got, 1);
  EXPECT_EQ(got.length, 77u);

  SnmpRequest wrong;
  Prepare(wrong, "sandpike", kPduSetRequest);
  // An OCTET STRING sent to the INTEGER object must be refused by the agent.
  VarbindRecord text = Record(SnmpdAgent::kSettable, DRAVENIX_TAG_OCTET_STRING);
  std::memcpy(text.value, "abc", 3);
  text.length = 3;
  wrong.AddVarbinds(&text, 1);
  EXPECT_EQ(wrong.Execute(), DRAVENIX_SNMP_BAD_VALUE);  // v1 maps wrongType to badValue
}

TEST_F(SnmpdInterop, ReadCommunityCannotWrite) {
  SnmpRequest set;
  Prepare(set, "quidam", kPduSetRequest);
  VarbindRecord value = Record(SnmpdAgent::kSettable, DRAVENIX_TAG_INTEGER);
  value.length = 9;
  set.AddVarbinds(&value, 1);
  // DRAVENIX_SNMP_READ_ONLY is accepted as well as the two outcomes named below.
  const int result = set.Execute();
  // snmpd answers v1 Sets outside the view with noSuchName or stays silent.
  EXPECT_TRUE(result == DRAVENIX_SNMP_NO_SUCH_NAME || result == DRAVENIX_SNMP_NO_ANSWER ||
              result == DRAVENIX_SNMP_READ_ONLY)
      << result;
}

TEST_F(SnmpdInterop, SilentTargetGivesMinusOneAfterTheWait) {
  SnmpRequest r;
  r.SetHeader("quidam", kPduGetRequest, SNMP_TRANSPORT_IP, 200);
  // With the timeout fields left as constructed, Execute must give up after at least 2 s but
  // before 3 s.
  r.SetTarget("127.0.0.2");  // nothing listens there
  const VarbindRecord asked = Record(SnmpdAgent::kSysName);
  r.AddVarbinds(&asked, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(r.Execute(), DRAVENIX_SNMP_NO_ANSWER);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 3.0);
}

}  // namespace
}  // namespace dravenix::test
