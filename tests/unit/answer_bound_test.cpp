// Which broadcast answers are kept: a share per sender, a larger one for the
// addresses many devices answer from at once, repeats of one answer bounded
// there too.
#include <arpa/inet.h>

#include <utility>

#include <gtest/gtest.h>

#include "snmp/answer_bound.h"

namespace dravenix::test {
namespace {

using snmp::AnswerBound;

constexpr uint32_t kFactory = 0xC00000C0u;  // 192.0.0.192

// Addresses as a socket gives them: network order.
TEST(AnswerBound, SharedSourcesAreTheFactoryAddressAndLinkLocalOnes) {
  const std::pair<const char*, bool> cases[] = {
      {"192.0.0.192", true},   {"169.254.10.20", true}, {"169.254.0.1", true},
      {"10.11.0.21", false},   {"192.0.0.193", false},  {"10.0.254.169", false},  // 169.254 read backwards
      {"20.10.254.169", false},
  };
  for (const auto& [text, shared] : cases) {
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, text, &a), 1);
    EXPECT_EQ(AnswerBound::IsSharedSource(a.s_addr), shared) << text;
  }
}

TEST(AnswerBound, HundredsOfDevicesBehindTheFactoryAddressAreAllKept) {
  AnswerBound bound;
  for (uint64_t device = 0; device < 1000; ++device) EXPECT_TRUE(bound.Admit(kFactory, true, device)) << device;
  EXPECT_EQ(bound.Kept(), 1000u);
  EXPECT_EQ(bound.Dropped(), 0u);
}

TEST(AnswerBound, AFloodFromASharedAddressCrowdsOutNoDevice) {
  AnswerBound bound;
  // One answer repeated: kept as often as an ordinary sender's answers.
  for (int i = 0; i < 10000; ++i) bound.Admit(kFactory, true, 42);
  EXPECT_EQ(bound.Kept(), AnswerBound::kMaxAnswersPerSource);
  for (uint64_t device = 100; device < 120; ++device) EXPECT_TRUE(bound.Admit(kFactory, true, device));
  // Varied answers: at most the shared allowance, the rest of the total stays free.
  for (uint64_t i = 0; i < 10000; ++i) bound.Admit(kFactory, true, 1000000 + i);
  EXPECT_EQ(bound.Kept(), AnswerBound::kMaxAnswersPerSharedSource);
  EXPECT_TRUE(bound.Admit(0x0A0B0015u, false, 0)) << "another sender still has its share";
  EXPECT_EQ(bound.Dropped(), 10000u - 16 + 10000 - (AnswerBound::kMaxAnswersPerSharedSource - 36));
}

TEST(AnswerBound, AnOrdinarySenderKeepsItsShareAndTheTotalHolds) {
  AnswerBound bound;
  for (uint64_t i = 0; i < 40; ++i) bound.Admit(7, false, i);
  EXPECT_EQ(bound.Kept(), AnswerBound::kMaxAnswersPerSource) << "different answers from one address";
  EXPECT_EQ(bound.Dropped(), 24u);
  for (uint64_t source = 100; bound.Kept() < AnswerBound::kMaxAnswers; ++source) bound.Admit(source, false, 0);
  EXPECT_FALSE(bound.Admit(1u << 20, false, 0)) << "past the total, nothing more";
}

}  // namespace
}  // namespace dravenix::test
