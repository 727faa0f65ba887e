// Host network information: address and MAC texts, the adapter list, the
// echo wrapper and the trace hook. Nothing here sends: the adapter table and
// the echo are fakes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diag/host_network.h"
#include "platform/adapters.h"
#include "platform/icmp.h"

namespace dravenix::diag {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t out;
  std::memcpy(&out, bytes, 4);
  return out;
}

// Each text is read twice, once with the flag and once without, and both readings must give the
// same value.
TEST(IpStrToAddrTest, AcceptsOnlyFourDecimalPartsUpTo255) {
  const struct {
    const char* text;
    uint32_t expected;
    uint8_t flag;
  } cases[] = {
      {"192.168.0.1", Address(192, 168, 0, 1), 0},
      {"0.0.0.0", 0, 0},
      {"010.001.002.003", Address(10, 1, 2, 3), 0},  // leading zeros are decimal, not octal
      {"255.255.255.254", Address(255, 255, 255, 254), 0},
      {"255.255.255.255", kInvalid, 1},  // the limited broadcast, told apart by the flag
      {"256.1.1.1", kInvalid, 0},
      {"1.2.3", kInvalid, 0},
      {"1.2.3.4.", kInvalid, 0},
      {"1.2.3.4.5", kInvalid, 0},
      {"1..2.3", kInvalid, 0},
      {".1.2.3", kInvalid, 0},
      {"", kInvalid, 0},
      {"1.2.3.0004", kInvalid, 0},
      {"255.255.255.2550", kInvalid, 0},  // 16 characters
      {"1.2.3.4 ", kInvalid, 0},
      {"0x1.2.3.4", kInvalid, 0},
      {"1.2.3.-4", kInvalid, 0},
      {"a.b.c.d", kInvalid, 0},
  };
  for (const auto& c : cases) {
    uint8_t flag = 0xAA;  // cleared whatever it held
    EXPECT_EQ(IpStrToAddr(c.text, &flag), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(flag, c.flag) << '"' << c.text << '"';
    // Without a flag the broadcast and a refusal both give kInvalid, so a caller that has to tell
    // them apart must pass a flag.
    EXPECT_EQ(IpStrToAddr(c.text), c.expected) << "without a flag: \"" << c.text << '"';
  }
  // The flag starts at 1, which shows that a null text both refuses and clears the flag.
  uint8_t flag = 1;
  EXPECT_EQ(IpStrToAddr(nullptr, &flag), kInvalid);
  EXPECT_EQ(flag, 0);
}

TEST(MacStrToBytesTest, AcceptsColonSeparatedHexInEitherCase) {
  uint8_t mac[6] = {};
  ASSERT_EQ(MacStrToBytes(mac, "02:1a:2B:3c:4D:5e"), 0);
  const uint8_t expected[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  ASSERT_EQ(MacStrToBytes(mac, "FF:ff:00:00:00:01"), 0);
  EXPECT_EQ(mac[0], 0xFF);
  EXPECT_EQ(mac[5], 0x01);

  // These fail on the separator, on part lengths other than two digits, on a trailing separator or
  // space, on a non-hex digit, or on empty parts. "2:1a:2b:3c:4d:5e0" has the 17 characters of a
  // good text, so the length alone does not decide.
  for (const char* bad : {"02-1a-2b-3c-4d-5e", "2:1a:2b:3c:4d:5e0", "02:1a:2b:3c:4d:5", "02:1a:2b:3c:4d:5e:",
                          "", "021a2b3c4d5e", "02:1a:2b:3c:4d:5g", "02:1a:2b:3c:4d:5e ", "021:a:2b:3c:4d:5e",
                          "::::::::::::::::0", "02:1a:2b:3c:4d::e"}) {
    EXPECT_EQ(MacStrToBytes(mac, bad), -1) << '"' << bad << '"';
  }
  EXPECT_EQ(MacStrToBytes(mac, nullptr), -1);
}

// A fake adapter table in place of the system's.
NicAddress Entry(const char* ip, const char* mask, const char* gateway = "0.0.0.0") {
  // snprintf with sizeof cuts a text that is too long to its field and always ends it with a
  // terminator.
  NicAddress a;
  std::snprintf(a.ip, sizeof a.ip, "%s", ip);
  std::snprintf(a.mask, sizeof a.mask, "%s", mask);
  std::snprintf(a.gateway, sizeof a.gateway, "%s", gateway);
  return a;
}

TEST(UsableSubnetTest, OnlyRealAddressesWithContiguousMasksOfEightBitsOrMore) {
  const struct {
    const char* ip;
    const char* mask;
    bool usable;
  } rows[] = {
      {"0.0.0.0", "0.0.0.0", false},  // a disconnected adapter
      {"10.1.2.3", "0.0.0.0", false},
      {"10.1.2.3", "254.0.0.0", false},  // 7 bits
      {"10.1.2.3", "255.0.0.0", true},
      {"10.1.2.3", "255.255.0.0", true},
      {"192.168.7.2", "255.255.255.254", true},  // /31: a subnet, too small to pick from later
      {"192.168.7.2", "255.255.255.255", true},
      {"10.1.2.3", "255.0.255.0", false},  // holes
      {"10.1.2.3", "255.255.255.253", false},
      {"169.254.3.4", "255.255.0.0", true},  // link-local is where factory devices live
      {"0.1.2.3", "255.0.0.0", false},
      {"127.0.0.1", "255.0.0.0", false},
      {"224.0.0.9", "240.0.0.0", false},
      {"240.1.2.3", "255.255.0.0", false},
      {"255.255.255.255", "255.255.255.255", false},
      {"", "", false},
      {"10.1.2.3", "255.255.0", false},
      {"10.1.2", "255.255.0.0", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(UsableSubnet(Entry(r.ip, r.mask)), r.usable) << r.ip << "/" << r.mask;
    // An address is in a subnet only when the subnet is usable.
    EXPECT_EQ(InSubnet(Entry(r.ip, r.mask), r.ip), r.usable) << r.ip << "/" << r.mask;
  }
  EXPECT_FALSE(InSubnet(Entry("10.1.2.3", "255.255.0.0"), "10.2.0.1"));
  EXPECT_FALSE(InSubnet(Entry("10.1.2.3", "255.255.0.0"), "10.1.0"));
  EXPECT_FALSE(InSubnet(Entry("0.0.0.0", "0.0.0.0"), "8.8.8.8")) << "0.0.0.0/0 holds nothing";
}

TEST(HostSubnetOfTest, MaskAndGatewayComeFromTheSubnetThatHoldsTheAddress) {
  NicInfo disconnected, twoNets, point;
  disconnected.addresses = {Entry("0.0.0.0", "0.0.0.0")};
  // One gateway per adapter, whatever the address.
  twoNets.addresses = {Entry("10.1.2.3", "255.255.0.0", "10.1.0.1"), Entry("192.168.7.2", "255.255.255.0", "10.1.0.1")};
  point.addresses = {Entry("172.16.0.9", "255.255.255.255", "172.16.0.9")};
  const std::vector<NicInfo> nics = {disconnected, twoNets, point};

  const struct {
    const char* ip;
    bool found;
    const char* mask;
    const char* gateway;
  } rows[] = {
      {"10.1.99.99", true, "255.255.0.0", "10.1.0.1"},
      {"192.168.7.50", true, "255.255.255.0", "0.0.0.0"},  // the adapter's gateway lies in the other subnet
      {"172.16.0.9", true, "255.255.255.255", "172.16.0.9"},
      {"172.16.0.10", false, "", ""},
      {"8.8.8.8", false, "", ""},  // not through the 0.0.0.0 adapter
      {"0.0.0.0", false, "", ""},
      {"not an address", false, "", ""},
  };
  for (const auto& r : rows) {
    // The entry is filled with junk first, so a found row shows that both the mask and the gateway
    // were written.
    NicAddress got = Entry("junk", "junk", "junk");
    ASSERT_EQ(HostSubnetOf(nics, r.ip, &got), r.found) << r.ip;
    if (!r.found) continue;
    EXPECT_STREQ(got.mask, r.mask) << r.ip;
    EXPECT_STREQ(got.gateway, r.gateway) << r.ip;
  }
}

// The adapter source is a plain function pointer with no context, so Read reaches the table and
// the status through static members.
class FakeAdapters : public ::testing::Test {
 protected:
  static std::vector<platform::Adapter> table_;
  static uint32_t status_;
  static uint32_t Read(std::vector<platform::Adapter>* out) {
    out->clear();
    // When the status is nonzero, the call returns it with the output already cleared and never
    // copies the table.
    if (status_ != 0) return status_;
    *out = table_;
    return 0;
  }
  void SetUp() override {
    table_.clear();
    status_ = 0;
    // The source that was installed before is kept and put back in TearDown, so later tests do not
    // see the fake.
    previous_ = platform::SetAdapterSource(&Read);
  }
  void TearDown() override { platform::SetAdapterSource(previous_); }

  platform::AdapterSource previous_ = nullptr;
};
std::vector<platform::Adapter> FakeAdapters::table_;
uint32_t FakeAdapters::status_ = 0;

TEST_F(FakeAdapters, ListsEveryAddressWithItsAdaptersGatewayInTableOrder) {
  platform::Adapter first;
  const uint8_t mac1[6] = {0x02, 0, 0, 0, 0, 0x01};
  std::memcpy(first.mac, mac1, 6);
  first.addresses = {{"192.168.1.20", "255.255.255.0"}, {"10.1.2.3", "255.255.0.0"}};
  first.gateway = "192.168.1.1";
  platform::Adapter second;
  const uint8_t mac2[6] = {0x02, 0, 0, 0, 0, 0x02};
  std::memcpy(second.mac, mac2, 6);
  second.addresses = {{"0.0.0.0", "0.0.0.0"}};
  table_ = {first, second};

  // The three stale entries and the cursor of 2 show that GetNicInfo replaces the list and sets
  // the cursor back to 0.
  std::vector<NicInfo> nics(3);  // stale entries from an earlier call
  size_t cursor = 2;
  ASSERT_EQ(GetNicInfo(&nics, &cursor), 0u);
  EXPECT_EQ(cursor, 0u);
  ASSERT_EQ(nics.size(), 2u);
  EXPECT_EQ(std::memcmp(nics[0].mac, mac1, 6), 0);
  ASSERT_EQ(nics[0].addresses.size(), 2u);
  EXPECT_STREQ(nics[0].addresses[0].ip, "192.168.1.20");
  EXPECT_STREQ(nics[0].addresses[0].mask, "255.255.255.0");
  EXPECT_STREQ(nics[0].addresses[1].ip, "10.1.2.3");
  EXPECT_STREQ(nics[0].addresses[1].mask, "255.255.0.0");
  // Every address of an adapter carries that adapter's single gateway.
  for (const NicAddress& a : nics[0].addresses) EXPECT_STREQ(a.gateway, "192.168.1.1");
  EXPECT_EQ(std::memcmp(nics[1].mac, mac2, 6), 0);
  ASSERT_EQ(nics[1].addresses.size(), 1u);
  EXPECT_STREQ(nics[1].addresses[0].ip, "0.0.0.0");
  EXPECT_STREQ(nics[1].addresses[0].gateway, "0.0.0.0");

  EXPECT_EQ(GetNicInfo(&nics, nullptr), 0u) << "the cursor is optional";
  EXPECT_EQ(nics.size(), 2u) << "refilled, not appended";
}

TEST_F(FakeAdapters, TextsAreCutToFifteenCharacters) {
  platform::Adapter odd;
  // The 19-character text must come back as its first 15 characters.
  odd.addresses = {{"1234567890123456789", "255.255.255.0"}};
  table_ = {odd};
  std::vector<NicInfo> nics;
  ASSERT_EQ(GetNicInfo(&nics, nullptr), 0u);
  EXPECT_STREQ(nics.at(0).addresses.at(0).ip, "123456789012345");
}

TEST_F(FakeAdapters, FailureIsReturnedWithAnEmptyList) {
  // The fake read fails with 232. GetNicInfo returns that status unchanged, empties the list and
  // zeroes the cursor.
  status_ = 232;
  std::vector<NicInfo> nics(2);
  size_t cursor = 1;
  EXPECT_EQ(GetNicInfo(&nics, &cursor), 232u);
  EXPECT_TRUE(nics.empty());
  EXPECT_EQ(cursor, 0u);
  // A null list fails with its own status, 87, whatever the source would return.
  EXPECT_EQ(GetNicInfo(nullptr, &cursor), 87u);
}

TEST(AdapterTableBufferSizeTest, RoundsUpToWholeRecordsPlusOne) {
  // 1300 holds two whole 640-byte blocks, and one more makes three, so 1920. An exact multiple
  // also gets the extra block: 640 gives 1280.
  EXPECT_EQ(platform::AdapterTableBufferSize(1300), 1920u);
  EXPECT_EQ(platform::AdapterTableBufferSize(0), 640u);
  EXPECT_EQ(platform::AdapterTableBufferSize(639), 640u);
  EXPECT_EQ(platform::AdapterTableBufferSize(640), 1280u);
}

// A fake echo: records what it was asked and answers as told.
class FakeEcho : public ::testing::Test {
 protected:
  static int answer_;
  static std::vector<uint32_t> asked_;
  // The fake stores each address it is asked about, so a test can check what would have been sent
  // and how many times.
  static int Echo(uint32_t address) {
    asked_.push_back(address);
    return answer_;
  }
  void SetUp() override {
    asked_.clear();
    answer_ = 1;
    previous_ = platform::SetEchoFunction(&Echo);
  }
  void TearDown() override { platform::SetEchoFunction(previous_); }

  platform::EchoFunction previous_ = nullptr;
};
int FakeEcho::answer_ = 1;
std::vector<uint32_t> FakeEcho::asked_;

TEST_F(FakeEcho, PingReportsRepliesAndMissingFacility) {
  uint32_t replies = 99;
  // An answer of 1 gives status 0 and one reply, and the address is asked in the same byte layout
  // that Address builds.
  EXPECT_EQ(IcmpPing("10.1.2.3", &replies), 0);
  EXPECT_EQ(replies, 1u);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], Address(10, 1, 2, 3));

  answer_ = 0;
  EXPECT_EQ(IcmpPing("10.1.2.4", &replies), 0);
  EXPECT_EQ(replies, 0u);

  // A negative answer is returned as -1, and the address was still asked, which makes three asks
  // in all.
  answer_ = -1;
  EXPECT_EQ(IcmpPing("10.1.2.5", &replies), -1);
  EXPECT_EQ(asked_.size(), 3u);
}

TEST_F(FakeEcho, TextThatIsNotAnAddressIsNeverSentToTheBroadcast) {
  uint32_t replies = 99;
  // A text that is refused gives 0 replies without any ask. Otherwise its refusal value, which has
  // the broadcast's bits, would be sent.
  EXPECT_EQ(IcmpPing("1.2.3", &replies), 0);
  EXPECT_EQ(replies, 0u);
  EXPECT_TRUE(asked_.empty());
  // A null text or a null count fails with -1 before anything is asked.
  EXPECT_EQ(IcmpPing(nullptr, &replies), -1);
  EXPECT_EQ(IcmpPing("10.1.2.3", nullptr), -1);
  EXPECT_TRUE(asked_.empty());
}

TEST(DiagTraceTest, WritesOnlyToAnInstalledSink) {
  // With no sink installed, the format is still consumed and the call returns 0 while writing
  // nothing.
  EXPECT_EQ(DiagTrace("Diag %d : %s GetBroadCastSize %d\n", 1, "x", 2), 0);  // no sink: nothing, 0

  std::vector<std::string> lines;
  SetDiagTraceSink([&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(DiagTrace("Diag %d : %s GetBroadCastSize %d\n", 412, "10.11.0.1", 3), 0);
  const std::string longText(3000, 'x');
  EXPECT_EQ(DiagTrace("%s\n", longText.c_str()), 0);
  // Clearing the sink stops output again, so "after" is not recorded and only two lines remain.
  SetDiagTraceSink(nullptr);
  EXPECT_EQ(DiagTrace("after\n"), 0);

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Diag 412 : 10.11.0.1 GetBroadCastSize 3\n");
  EXPECT_EQ(lines[1], longText + "\n") << "not cut at any buffer size";
}

TEST(ResolveHostNameTest, NullArgumentsFail) {
  char text[16] = "x";
  uint32_t count = 7;
  // Each null argument fails with -1 on its own, even when the other two arguments are valid.
  EXPECT_EQ(ResolveHostName("name", nullptr, &count), -1);
  EXPECT_EQ(ResolveHostName("name", text, nullptr), -1);
  EXPECT_EQ(ResolveHostName(nullptr, text, &count), -1);
}

}  // namespace
}  // namespace dravenix::diag
