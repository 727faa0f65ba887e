// The C++ face's unicast exchanges against a fake agent on 127.0.0.1:161:
// what comes back as values, the request ids, retries, and values that
// cannot be sent. CTest runs this binary in a network namespace of its own.
#include <gtest/gtest.h>

#include <vector>

#include "api/dravenix_api.h"
#include "fake_agent.h"
#include "snmp_fixtures.h"

namespace dravenix::test {
namespace {

constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

// Options for the fake agent on loopback. The request-id test shows that the first request sent
// carries firstRequestId + 1, so 300 gives 301.
api::AgentOptions To127(int32_t firstRequestId = 300) {
  api::AgentOptions o;
  o.address = "127.0.0.1";
  o.community = "quidam";
  o.firstRequestId = firstRequestId;
  return o;
}

class ApiAgentTest : public ::testing::Test {
 protected:
  api::SocketsSession sockets_;
};

TEST_F(ApiAgentTest, AnswersBecomeValuesOfTheirKind) {
  // The fake agent calls this with each request id it receives and sends back the replies
  // returned; echoing `id` makes each answer match its request.
  FakeAgent agent([](int32_t id) {
    const Bytes entries = Concat({Entry(Tlv(0x04, Bytes(300, 'x'))),          // longer than a record holds
                                  Entry("40 04 0A 0B 00 15"),                  // IpAddress 10.11.0.21
                                  Entry("41 05 00 FF FF FF FF"),               // Counter32 4294967295
                                  Entry("06 07 2B 06 01 04 01 A5 51")});       // 1.3.6.1.4.1.4817
    return std::vector<Reply>{{snmp::kAgentPort, Response(entries, id)}};
  });
  ASSERT_TRUE(agent.Bound());
  api::Agent face(To127());
  // Four requests for the same name, answered by four entries of different kinds, so each value's
  // conversion is checked in one exchange.
  const api::Reply reply = face.Get({kSysName, kSysName, kSysName, kSysName});
  ASSERT_EQ(reply.result, DRAVENIX_SNMP_OK);
  ASSERT_EQ(reply.objects.size(), 4u);
  for (const api::Object& o : reply.objects) EXPECT_EQ(o.oid, kSysName);
  EXPECT_EQ(reply.objects[0].type, static_cast<uint32_t>(DRAVENIX_TAG_OCTET_STRING));
  EXPECT_EQ(reply.objects[0].octets, Bytes(300, 'x'));
  EXPECT_EQ(reply.objects[1].type, static_cast<uint32_t>(DRAVENIX_TAG_IP_ADDRESS));
  EXPECT_EQ(reply.objects[1].octets, Bytes({10, 11, 0, 21}));
  EXPECT_EQ(reply.objects[2].type, static_cast<uint32_t>(DRAVENIX_TAG_COUNTER));
  EXPECT_EQ(static_cast<uint32_t>(reply.objects[2].integer), 4294967295u);
  // The last sub-identifier, A5 51, is 0x25 * 128 + 0x51 = 4817.
  EXPECT_EQ(reply.objects[3].oidValue, "1.3.6.1.4.1.4817");
  EXPECT_EQ(reply.tries, 1);
}

TEST_F(ApiAgentTest, RequestsCountOnFromTheFirstIdAndRetriesResend) {
  FakeAgent agent([](int32_t id) {
    // Every request with id 302 goes unanswered, yet the retry succeeds because a resend takes the
    // next id, 303.
    if (id == 302) return std::vector<Reply>{};  // the second request goes unanswered once
    return std::vector<Reply>{{snmp::kAgentPort, Response(Entry("02 01 07"), id)}};
  });
  ASSERT_TRUE(agent.Bound());
  api::AgentOptions options = To127(300);
  // 0 s plus 200000 µs gives each try 0.2 s, and one retry allows two tries in all.
  options.timeoutSeconds = 0;
  options.timeoutMicroseconds = 200000;
  options.retries = 1;
  api::Agent face(options);
  EXPECT_EQ(face.GetNext(kSysName).tries, 1);
  const api::Reply second = face.GetNext(kSysName);
  EXPECT_EQ(second.result, DRAVENIX_SNMP_OK);
  EXPECT_EQ(second.tries, 2);
  ASSERT_EQ(second.objects.size(), 1u);
  EXPECT_EQ(second.objects[0].integer, 7);
  // Stop returns the ids the agent received, in order: 301 answered, 302 lost, 303 the retry.
  EXPECT_EQ(agent.Stop(), std::vector<int32_t>({301, 302, 303}));
}

TEST_F(ApiAgentTest, AValueNoRequestCanCarryIsRefusedBeforeSending) {
  FakeAgent agent([](int32_t) { return std::vector<Reply>{}; });
  ASSERT_TRUE(agent.Bound());
  api::Agent face(To127());
  api::Object tooLong;
  tooLong.oid = kSysName;
  tooLong.type = DRAVENIX_TAG_OCTET_STRING;
  // 256 bytes of octets: the face refuses them with ENCODE_FAILED and zero tries, and the agent
  // receives nothing.
  tooLong.octets.assign(256, 'x');
  const api::Reply reply = face.Set({tooLong});
  EXPECT_EQ(reply.result, DRAVENIX_SNMP_ENCODE_FAILED);
  EXPECT_EQ(reply.tries, 0);
  EXPECT_TRUE(agent.Stop().empty());
}

}  // namespace
}  // namespace dravenix::test
