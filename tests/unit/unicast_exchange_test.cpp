// SnmpRequest::Execute against a fake agent on 127.0.0.1:161. Binding port
// 161 needs root; CTest runs this binary in a network namespace of its own.
#include <gtest/gtest.h>

#include <vector>

#include "fake_agent.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "snmp_fixtures.h"

namespace dravenix::test {
namespace {

// The one OID every request here names. The fake agent builds its replies from the request id
// alone, so the OID only has to be well formed.
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";

// An OCTET STRING value element of `size` bytes of 'x'.
Bytes Octets(size_t size) { return Tlv(0x04, Bytes(size, 'x')); }

// The OCTET STRING size that makes an answer of `size` bytes (over 1000).
size_t OctetsForAnswerOf(int32_t id, size_t size) {
  return size - (Response(Entry(Octets(1000)), id).size() - 1000);
}

// A whole response datagram of exactly `size` bytes for request `id`.
Bytes AnswerOfSize(int32_t id, size_t size) {
  return Response(Entry(Octets(OctetsForAnswerOf(id, size))), id);
}

class UnicastExchangeTest : public ::testing::Test {
 protected:
  // Each test starts and stops the sockets layer on its own, so no test depends on another's
  // state.
  void SetUp() override { platform::SocketsStart(); }
  void TearDown() override { platform::SocketsStop(); }

  // Builds the request through the shared fixture helper and aims it at the loopback address,
  // where the fake agent listens. The PDU type defaults to a get.
  static std::unique_ptr<snmp::SnmpRequest> RequestTo127(std::vector<VarbindRecord> records,
                                                         int32_t pduType = snmp::kPduGetRequest) {
    auto request = Request(std::move(records), pduType);
    request->SetTarget("127.0.0.1");
    return request;
  }

  // Reads only the first varbind. It expects GetVarbinds to return 0 and treats the value as a
  // NUL-terminated string, so it only suits answers whose value is text.
  static std::string ValueText(const snmp::SnmpRequest& request) {
    VarbindRecord out{};
    EXPECT_EQ(request.GetVarbinds(&out, 1), 0);
    return reinterpret_cast<const char*>(out.value);
  }
};

// The agent sends three datagrams in order. Execute has to pass over the one from the wrong port
// and the one with a stale id, and keep the third.
TEST_F(UnicastExchangeTest, OnlyTheAgentsAnswerToTheIdSentIsTaken) {
  FakeAgent agent([](int32_t id) {
    return std::vector<Reply>{
        {kOtherPort, Response(Entry("04 05 6F 74 68 65 72"), id)},    // "other": wrong port
        {snmp::kAgentPort, Response(Entry("04 03 6F 6C 64"), id - 1)},  // "old": wrong id
        {snmp::kAgentPort, Response(Entry("04 04 72 65 61 6C"), id)},   // "real"
    };
  });
  // Binding port 161 can fail without root. The assertion stops the test here instead of letting
  // Execute wait for an agent that is not there.
  ASSERT_TRUE(agent.Bound());
  auto request = RequestTo127({Record(kSysName, DRAVENIX_TAG_NULL)});
  EXPECT_EQ(request->Execute(), DRAVENIX_SNMP_OK);
  EXPECT_EQ(ValueText(*request), "real");
}

// With no reply at all, Execute has to give up between 2 and 3 seconds, measured on the monotonic
// clock.
TEST_F(UnicastExchangeTest, SilentAgentEndsTheWaitAfterTwoSeconds) {
  FakeAgent agent([](int32_t) { return std::vector<Reply>{}; });
  ASSERT_TRUE(agent.Bound());
  auto request = RequestTo127({Record(kSysName, DRAVENIX_TAG_NULL)});
  const int64_t start = platform::MonotonicMicroseconds();
  EXPECT_EQ(request->Execute(), DRAVENIX_SNMP_NO_ANSWER);
  const int64_t elapsed = platform::MonotonicMicroseconds() - start;
  EXPECT_GE(elapsed, 2000000);
  EXPECT_LT(elapsed, 3000000);
  // Stop returns the request ids the agent received. Exactly one id means Execute did not resend
  // during its wait.
  EXPECT_EQ(agent.Stop().size(), 1u);
}

TEST_F(UnicastExchangeTest, EachExecuteSendsTheNextRequestId) {
  FakeAgent agent([](int32_t id) {
    return std::vector<Reply>{{snmp::kAgentPort, Response(Entry("02 01 07"), id)}};
  });
  ASSERT_TRUE(agent.Bound());
  auto request = RequestTo127({Record(kSysName, DRAVENIX_TAG_NULL)});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request->Execute(), DRAVENIX_SNMP_OK);
  // A fresh request sends id 201 first and each Execute adds one. AnswerOfSize below relies on 201
  // for the same reason.
  EXPECT_EQ(agent.Stop(), (std::vector<int32_t>{201, 202, 203}));
}

TEST_F(UnicastExchangeTest, ResultsFromTheAnswer) {
  const std::string ip = "10.0.0.1";
  // The cases show a nonzero error status mapped to its own result, a type check applied to set
  // answers and not to get answers, and an octet limit that accepts 255 and refuses 300.
  const struct {
    const char* name;
    VarbindRecord sent;
    int32_t pduType;
    int32_t errorStatus;
    Bytes value;
    int expected;
  } cases[] = {
      {"error status", Record(kSysName, DRAVENIX_TAG_NULL), snmp::kPduGetRequest, 2, FromHex("05 00"),
       DRAVENIX_SNMP_NO_SUCH_NAME},
      {"set answered with its own type", Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 8, ip.c_str()),
       snmp::kPduSetRequest, 0, FromHex("40 04 0A 00 00 01"), DRAVENIX_SNMP_OK},
      {"set answered with another type", Record(kSysName, DRAVENIX_TAG_IP_ADDRESS, 8, ip.c_str()),
       snmp::kPduSetRequest, 0, FromHex("02 01 05"), DRAVENIX_SNMP_TYPE_MISMATCH},
      {"get answered with another type", Record(kSysName, DRAVENIX_TAG_INTEGER, 5),
       snmp::kPduGetRequest, 0, FromHex("41 01 05"), DRAVENIX_SNMP_OK},
      {"255 octets", Record(kSysName, DRAVENIX_TAG_OCTET_STRING, 1, "x"), snmp::kPduGetRequest, 0,
       Octets(255), DRAVENIX_SNMP_OK},
      {"300 octets", Record(kSysName, DRAVENIX_TAG_OCTET_STRING, 1, "x"), snmp::kPduGetRequest, 0,
       Octets(300), DRAVENIX_SNMP_OCTETS_TOO_LONG},
      {"answer that does not decode", Record(kSysName, DRAVENIX_TAG_INTEGER, 5), snmp::kPduGetRequest,
       0, FromHex("04 03 61 62 63"), DRAVENIX_SNMP_DECODE_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new agent for each case, capturing the case by reference. The agent lives only in this
    // iteration, so the reference stays valid while it answers.
    FakeAgent agent([&c](int32_t id) {
      return std::vector<Reply>{{snmp::kAgentPort, Response(Entry(c.value), id, c.errorStatus)}};
    });
    ASSERT_TRUE(agent.Bound());
    auto request = RequestTo127({c.sent}, c.pduType);
    EXPECT_EQ(request->Execute(), c.expected);
  }
}

// The length check looks at each answer's own value: after a 300-octet
// answer, an INTEGER answer to the same request is no longer "too long".
TEST_F(UnicastExchangeTest, OverLongCheckFollowsTheLatestAnswer) {
  int calls = 0;
  FakeAgent agent([&calls](int32_t id) {
    // The first Execute gets the 300-octet answer and every later one gets the INTEGER answer.
    const Bytes value = calls++ == 0 ? Octets(300) : FromHex("02 01 05");
    return std::vector<Reply>{{snmp::kAgentPort, Response(Entry(value), id, 0)}};
  });
  ASSERT_TRUE(agent.Bound());
  auto request = RequestTo127({Record(kSysName, DRAVENIX_TAG_OCTET_STRING, 1, "x")});
  EXPECT_EQ(request->Execute(), DRAVENIX_SNMP_OCTETS_TOO_LONG);
  EXPECT_EQ(request->Execute(), DRAVENIX_SNMP_OK);
}

// 1500 bytes is the receive limit: a longer datagram is not the answer, one
// of exactly 1500 bytes is taken whole.
TEST_F(UnicastExchangeTest, DatagramOverFifteenHundredBytesIsNotTheAnswer) {
  // The 1501-byte answer is sent first. Execute has to drop it and still take the 1500-byte answer
  // that follows.
  FakeAgent agent([](int32_t id) {
    return std::vector<Reply>{{snmp::kAgentPort, AnswerOfSize(id, 1501)},
                              {snmp::kAgentPort, AnswerOfSize(id, 1500)}};
  });
  ASSERT_TRUE(agent.Bound());
  // Both sizes are built with id 201, the id of a fresh request's first Execute, so they match
  // what the agent sends below.
  ASSERT_EQ(AnswerOfSize(201, 1500).size(), 1500u);
  ASSERT_EQ(AnswerOfSize(201, 1501).size(), 1501u);
  auto request = RequestTo127({Record(kSysName, DRAVENIX_TAG_NULL)});
  ASSERT_EQ(request->Execute(), DRAVENIX_SNMP_OK);
  // The stored octet count equals that of the 1500-byte answer. The 1501-byte answer would have
  // held one octet more, so this shows which datagram was kept, and that it was kept whole.
  EXPECT_EQ(request->varbinds[0]->responseOctets->length, OctetsForAnswerOf(201, 1500));
}

}  // namespace
}  // namespace dravenix::test
