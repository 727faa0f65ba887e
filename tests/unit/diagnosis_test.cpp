// The diagnosis verdicts and the address recommendations, on hand-made
// contexts. Nothing here sends: the echo and the adapter table are fakes, and
// the binary runs in a namespace with loopback only.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diag/diagnosis.h"
#include "diag/recommend.h"
#include "diag/send_settings.h"
#include "diag/verdict_table.h"
#include "discovery/search_engine.h"
#include "exports/result_codes.h"
#include "platform/adapters.h"
#include "platform/icmp.h"

namespace dravenix::diag {
namespace {

// Parsing to host order lets masks and ranges be compared as plain integers. A text that does not
// parse fails the test and yields 0, because a is zero-initialised.
uint32_t HostOrder(const char* text) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
  return ntohl(a.s_addr);
}

std::string Text(uint32_t hostOrder) {
  in_addr a{htonl(hostOrder)};
  char out[16];
  inet_ntop(AF_INET, &a, out, sizeof out);
  return out;
}

// The table of common 192.168 ranges that the first pass avoids, ends included.
bool Avoided(uint32_t a) {
  static const char* const kRanges[][2] = {
      {"192.168.1.100", "192.168.1.150"}, {"192.168.0.100", "192.168.0.199"}, {"192.168.0.2", "192.168.0.51"},
      {"192.168.2.2", "192.168.2.100"},   {"192.168.2.15", "192.168.2.47"},   {"192.168.2.100", "192.168.2.149"},
      {"192.168.11.2", "192.168.11.17"},  {"192.168.1.100", "192.168.1.150"}, {"192.168.2.2", "192.168.2.40"},
      {"192.168.1.3", "192.168.1.34"},
  };
  for (const auto& r : kRanges)
    if (a >= HostOrder(r[0]) && a <= HostOrder(r[1])) return true;
  return false;
}

// ---- Verdicts ----

enum class By { Ip, Name, UnresolvedName };

// Each row fills a fresh context and asks one of the three verdict functions. The rows show that
// the method value alone can change the verdict: the same address match outside the subnet gives
// 19 with method 7 and 20 with method 3, and a different address in the subnet gives 21 with 7 and
// 22 with 0.
TEST(DiagCodeTest, VerdictTable) {
  const struct {
    By by;
    const char* target;
    const char* deviceIp;
    const char* nodeName;
    const char* resolvedIp;
    bool sameSubnet;
    bool sameMac;
    uint32_t method;
    int expected;
  } rows[] = {
      // Target given as an address.
      {By::Ip, "10.1.0.5", "10.1.0.5", "", "", false, true, 7, 19},
      {By::Ip, "10.1.0.5", "10.1.0.5", "", "", false, true, 3, 20},
      {By::Ip, "10.1.0.5", "10.1.0.5", "", "", true, true, 3, 0},
      {By::Ip, "10.1.0.5", "10.1.0.5", "", "", true, false, 7, 18},
      {By::Ip, "10.1.0.5", "10.1.0.6", "", "", true, true, 7, 21},
      {By::Ip, "10.1.0.5", "10.1.0.6", "", "", true, true, 0, 22},
      {By::Ip, "10.1.0.5", "10.1.0.6", "", "", false, false, 7, 23},
      {By::Ip, "10.1.0.5", "10.1.0.6", "", "", false, false, 6, 24},
      // A name that resolved to one address; node names compare without regard to case.
      {By::Name, "lobby", "10.1.0.5", "LOBBY-2", "10.1.0.5", true, true, 7, 9},
      {By::Name, "lobby", "10.1.0.5", "lobbyx", "10.1.0.5", false, true, 7, 10},
      {By::Name, "lobby", "10.1.0.5", "", "10.1.0.5", false, true, 5, 11},
      {By::Name, "lobby", "10.1.0.6", "Lobby", "10.1.0.5", true, true, 7, 6},
      {By::Name, "lobby", "10.1.0.6", "LOBBY", "10.1.0.5", false, true, 7, 7},
      {By::Name, "lobby", "10.1.0.6", "LOBBY", "10.1.0.5", false, true, 3, 8},
      {By::Name, "lobby", "10.1.0.5", "LoBbY", "10.1.0.5", false, true, 7, 4},
      {By::Name, "lobby", "10.1.0.5", "LoBbY", "10.1.0.5", false, true, 0, 5},
      {By::Name, "lobby", "10.1.0.5", "lobby", "10.1.0.5", true, true, 3, 0},
      {By::Name, "lobby", "10.1.0.5", "LOBBY", "10.1.0.5", true, false, 7, 3},
      // A name that did not resolve to exactly one address.
      {By::UnresolvedName, "lobby", "10.1.0.5", "LOBBY", "", true, false, 3, 12},
      {By::UnresolvedName, "lobby", "10.1.0.5", "Lobby", "", false, true, 7, 13},
      {By::UnresolvedName, "lobby", "10.1.0.5", "lobby", "", false, true, 2, 14},
      {By::UnresolvedName, "lobby", "10.1.0.5", "lobby2", "", true, true, 7, 15},
      {By::UnresolvedName, "lobby", "10.1.0.5", "lobb", "", false, false, 7, 16},
      {By::UnresolvedName, "lobby", "10.1.0.5", "", "", false, false, 1, 17},
  };
  for (const auto& r : rows) {
    DiagContext c;
    CopyText(c.device.ip, r.deviceIp);
    CopyText(c.device.nodeName, r.nodeName);
    CopyText(c.resolvedIp, r.resolvedIp);
    c.sameSubnet = r.sameSubnet;
    c.sameMac = r.sameMac;
    c.device.method = r.method;
    int got = 0;
    switch (r.by) {
      case By::Ip: got = DiagCodeByIp(c, r.target, false); break;
      case By::Name: got = DiagCodeByName(c, r.target, false); break;
      case By::UnresolvedName: got = DiagCodeByUnresolvedName(c, r.target); break;
    }
    EXPECT_EQ(got, r.expected) << "device " << r.deviceIp << " \"" << r.nodeName << "\" target " << r.target
                               << " subnet " << r.sameSubnet << " mac " << r.sameMac << " method " << r.method;
    // This check also covers DiagCodeByUnresolvedName, which takes no third argument.
    EXPECT_EQ(c.sameMac, r.sameMac) << "without the unicast step sameMac stands";
  }
}

// Every code from -41 to 24 starts with type 77 and name "junk", so a code with no subject must
// actively write type 0 and an empty name. Codes 4 and 19 report the local interface entry's mask,
// 5 and 20 the device's mask, 6, 12 and 21 the device's address, and 9 and 15 its node name.
TEST(DiagCodeTest, ResultTypeAndTextByCode) {
  DiagContext c;
  CopyText(c.device.localNic.mask, "255.255.0.0");
  CopyText(c.device.mask, "255.255.255.0");
  CopyText(c.device.ip, "10.1.0.5");
  CopyText(c.device.nodeName, "LOBBY-PRINTER");
  for (int code = -41; code <= 24; ++code) {
    int32_t type = 77;
    char name[64] = "junk";
    ResultTypeAndText(c, code, &type, name);
    switch (code) {
      case 4: case 19:
        EXPECT_EQ(type, 4);
        EXPECT_STREQ(name, "255.255.0.0") << "the host's mask";
        break;
      case 5: case 20:
        EXPECT_EQ(type, 3);
        EXPECT_STREQ(name, "255.255.255.0") << "the device's mask";
        break;
      case 6: case 12: case 21:
        EXPECT_EQ(type, 1);
        EXPECT_STREQ(name, "10.1.0.5");
        break;
      case 9: case 15:
        EXPECT_EQ(type, 2);
        EXPECT_STREQ(name, "LOBBY-PRINTER");
        break;
      default:
        EXPECT_EQ(type, 0) << code;
        EXPECT_STREQ(name, "") << code;
    }
  }
}

NicAddress Entry(const char* ip, const char* mask) {
  NicAddress a;
  CopyText(a.ip, ip);
  CopyText(a.mask, mask);
  CopyText(a.gateway, "0.0.0.0");
  return a;
}

// A Set that cannot leave (no such host address, no text) is not counted as
// sent: the tool must not report a send that never happened.
TEST(BroadcastSettingsTest, SetsThatLeaveNoSocketAreNotCounted) {
  // Neither host text yields a socket (one is not an address of this host, the other not an
  // address at all), so the count of Sets sent must stay 0.
  const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x01};
  EXPECT_EQ(BroadcastSettings("10.1.0.5", nullptr, nullptr, kAddressAndMethod, mac, 7, {"203.0.113.7", "no address"}),
            0u);
}

TEST(FindLocalNicTest, TakesTheInterfaceEntryThatHoldsTheDeviceElseTheLastWithItsAddress) {
  DiagContext c;
  CopyText(c.device.ip, "10.2.0.9");
  CopyText(c.device.mask, "255.0.0.0");
  CopyText(c.device.localIf, "10.1.0.1");
  NicInfo first, second;
  first.addresses = {Entry("192.168.1.20", "255.255.255.0"), Entry("10.1.0.1", "255.255.0.0")};
  second.addresses = {Entry("10.1.0.1", "255.0.0.0"), Entry("10.1.0.1", "255.255.255.0")};
  c.nics = {first, second};
  c.sameSubnet = true;

  FindLocalNic(c);
  EXPECT_TRUE(c.sameSubnet) << "10.2.0.9/8 and 10.1.0.1/8";
  EXPECT_STREQ(c.device.localNic.mask, "255.0.0.0") << "the walk goes on past an entry of another subnet";

  CopyText(c.device.ip, "172.16.0.9");
  FindLocalNic(c);
  EXPECT_FALSE(c.sameSubnet);
  EXPECT_STREQ(c.device.localNic.ip, "10.1.0.1");
  EXPECT_STREQ(c.device.localNic.mask, "255.255.255.0") << "no entry holds it: the last with the address stays";

  CopyText(c.device.localIf, "10.9.9.9");
  FindLocalNic(c);
  EXPECT_FALSE(c.sameSubnet);
  EXPECT_STREQ(c.device.localNic.ip, "") << "no entry with the interface's address";
}

// ---- Recommendations ----

// Echo and adapter fakes: the echo records what it is asked (host order)
// and answers as told.
class FakeNetwork : public ::testing::Test {
 protected:
  // The fakes are static because the platform hooks are installed as plain function pointers,
  // which cannot reach a fixture instance. Free answers 0, InUse 1 and Unavailable -1.
  enum class Echo { Free, InUse, Unavailable };
  static Echo echo_;
  static std::vector<uint32_t> asked_;
  static std::vector<platform::Adapter> adapters_;
  static uint32_t adapterStatus_;

  // The echo arrives in network order and is stored in host order, so it compares directly with
  // HostOrder values. It is recorded before the answer, so even an Unavailable echo shows in
  // asked_.
  static int FakeEcho(uint32_t networkOrder) {
    const uint32_t a = ntohl(networkOrder);
    asked_.push_back(a);
    if (echo_ == Echo::Unavailable) return -1;
    return echo_ == Echo::InUse ? 1 : 0;
  }
  // out is cleared first, so a nonzero status comes back with an empty list.
  static uint32_t FakeAdapters(std::vector<platform::Adapter>* out) {
    out->clear();
    if (adapterStatus_ != 0) return adapterStatus_;
    *out = adapters_;
    return 0;
  }

  // The statics outlive each test, so every one is reset here, or answers and recorded probes
  // would carry into the next test. The previous hooks are kept so that TearDown can put them
  // back.
  void SetUp() override {
    echo_ = Echo::Free;
    asked_.clear();
    adapters_.clear();
    adapterStatus_ = 0;
    previousEcho_ = platform::SetEchoFunction(&FakeEcho);
    previousAdapters_ = platform::SetAdapterSource(&FakeAdapters);
  }
  void TearDown() override {
    platform::SetEchoFunction(previousEcho_);
    platform::SetAdapterSource(previousAdapters_);
  }

  // A context whose diagnosis settled on a device reached through ip/mask,
  // with the generator this thread's, seeded with `seed`.
  static DiagContext Diagnosed(int32_t code, const char* ip, const char* mask, uint32_t seed = 1) {
    // done and diagCode mark the diagnosis as finished. localNic and the single nic hold the same
    // entry, so the subnet is found through either path. Setting threadId to this thread and
    // seeding makes the draws a known sequence from this thread's generator.
    DiagContext c;
    c.done = true;
    c.diagCode = code;
    c.device.localNic = Entry(ip, mask);
    NicInfo nic;
    nic.addresses = {Entry(ip, mask)};
    c.nics = {nic};
    c.threadId = std::this_thread::get_id();
    SeedRandom(seed);
    return c;
  }

  platform::EchoFunction previousEcho_ = nullptr;
  platform::AdapterSource previousAdapters_ = nullptr;
};
FakeNetwork::Echo FakeNetwork::echo_ = FakeNetwork::Echo::Free;
std::vector<uint32_t> FakeNetwork::asked_;
std::vector<platform::Adapter> FakeNetwork::adapters_;
uint32_t FakeNetwork::adapterStatus_ = 0;

// What the search must echo, in order, when every echo is answered: one try
// per two draws (r1 in bits 0-14, bit 0 of r2 in bit 15, r2 >> 1 from bit 16),
// ten tries avoiding the table, then ten without it.
std::vector<uint32_t> ExpectedProbes(uint32_t seed, uint32_t base, uint32_t mask) {
  // The function reseeds on its own, so a caller must seed again before running the real search on
  // the same draws.
  SeedRandom(seed);
  std::vector<uint32_t> probes;
  for (int pass = 1; pass <= 2; ++pass) {
    for (int t = 0; t < 10; ++t) {
      const uint32_t r1 = NextRandom15();
      const uint32_t r2 = NextRandom15();
      // Only the bits outside the mask survive. With a /24, r1 = 0x1234 gives host 0x34, which is
      // .52.
      const uint32_t host = (r1 | (r2 & 1u) << 15 | (r2 >> 1) << 16) & ~mask;
      if (host == ~mask || host == 0 || (host & 0xFF) == 0xFF) continue;
      const uint32_t candidate = (base & mask) | host;
      // Only 192.168/16 candidates are checked against the table, and only in the first pass.
      if (pass == 1 && (candidate >> 16) == 0xC0A8 && Avoided(candidate)) continue;
      probes.push_back(candidate);
    }
  }
  return probes;
}

TEST_F(FakeNetwork, FreeAddressIsAHostOfTheSubnetOutsideTheAvoidedRanges) {
  const struct {
    const char* base;
    const char* mask;
  } subnets[] = {{"192.168.1.20", "255.255.255.0"}, {"10.1.2.3", "255.255.254.0"}, {"10.1.2.3", "255.255.0.0"}};
  for (const auto& s : subnets) {
    const uint32_t base = HostOrder(s.base), mask = HostOrder(s.mask);
    std::set<uint32_t> seen;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
      SeedRandom(seed);
      asked_.clear();
      char out[16] = "junk";
      ASSERT_EQ(RandomAddressSearch(base, mask, nullptr, false, out), 0);
      const uint32_t a = HostOrder(out);
      SCOPED_TRACE(std::string(s.base) + "/" + s.mask + " seed " + std::to_string(seed) + ": " + out);
      EXPECT_EQ(asked_, std::vector<uint32_t>{a}) << "the first address nobody answers is taken";
      EXPECT_EQ(a & mask, base & mask);
      EXPECT_NE(a & ~mask, 0u) << "the network address";
      EXPECT_NE(a & ~mask, ~mask) << "the broadcast address";
      EXPECT_NE(a & 0xFF, 0xFFu);
      EXPECT_FALSE(Avoided(a));
      seen.insert(a);
    }
    // More than 100 distinct results out of 1000 seeds show the seed reaches the draws.
    EXPECT_GT(seen.size(), 100u) << "the seed must matter";
  }
}

// When every echo is answered, the search must ask exactly the predicted sequence. It then returns
// DRAVENIX_DIAG_NO_FREE_ADDRESS and leaves out untouched.
TEST_F(FakeNetwork, EveryAddressInUseGivesMinus5AfterTwentyTries) {
  echo_ = Echo::InUse;
  size_t avoidedInSecondPass = 0, fullRuns = 0;
  const struct {
    const char* base;
    const char* mask;
  } subnets[] = {{"192.168.1.20", "255.255.255.0"}, {"10.1.2.3", "255.255.0.0"}};
  for (const auto& s : subnets) {
    const char* base = s.base;
    const uint32_t b = HostOrder(s.base), mask = HostOrder(s.mask);
    for (uint32_t seed = 1; seed <= 300; ++seed) {
      // Seeding again after ExpectedProbes replays the same draws for the search itself.
      const std::vector<uint32_t> expected = ExpectedProbes(seed, b, mask);
      SeedRandom(seed);
      asked_.clear();
      char out[16] = "junk";
      ASSERT_EQ(RandomAddressSearch(b, mask, nullptr, false, out), DRAVENIX_DIAG_NO_FREE_ADDRESS) << base << " seed " << seed;
      EXPECT_STREQ(out, "junk");
      ASSERT_EQ(asked_, expected) << base << " seed " << seed;
      // Any table hit can only come from the second pass, since the first pass skips those
      // addresses.
      for (uint32_t a : asked_) avoidedInSecondPass += Avoided(a);
      fullRuns += asked_.size() == 20;
    }
  }
  EXPECT_GT(avoidedInSecondPass, 0u) << "the second pass does not avoid the table";
  // In 10.1/16 no table applies, and only a zero host, an all-ones host or a last byte of 255 is
  // skipped, so most of the 300 runs echo all 20 tries.
  EXPECT_GT(fullRuns, 200u) << "in 10.1/16 nearly every try reaches the echo";
}

TEST_F(FakeNetwork, RefusedCandidateUsesATryAndTheSearchGoesOn) {
  SeedRandom(7);
  std::vector<std::string> offered;
  char out[16] = {};
  // The callback sees each candidate after its echo. Returning false refuses it and uses up a try,
  // so the first two are refused and the third becomes out.
  const auto refuseTwo = [&offered](const char* candidate) {
    offered.push_back(candidate);
    return offered.size() > 2;
  };
  ASSERT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder("255.255.0.0"), refuseTwo, false, out), 0);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(out, offered[2]);
  EXPECT_EQ(asked_.size(), 3u) << "each was echoed before it was offered";

  SeedRandom(7);
  asked_.clear();
  // A callback that refuses everything runs out the tries, and since skipped draws are never
  // echoed, at most 20 echoes are made.
  EXPECT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder("255.255.0.0"), [](const char*) { return false; },
                                false, out),
            DRAVENIX_DIAG_NO_FREE_ADDRESS);
  EXPECT_LE(asked_.size(), 20u);
}

// /26, /27 and /32 are refused before any echo, while /25 is accepted, so the limit falls between
// 64 and 128 addresses.
TEST_F(FakeNetwork, SmallSubnetOrNoEchoFacility) {
  char out[16] = "junk";
  for (const char* mask : {"255.255.255.192", "255.255.255.224", "255.255.255.255"}) {
    EXPECT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder(mask), nullptr, false, out), DRAVENIX_DIAG_SUBNET_TOO_SMALL)
        << mask;
  }
  EXPECT_TRUE(asked_.empty()) << "given up before any echo";
  EXPECT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder("255.255.255.128"), nullptr, false, out), 0)
      << "a /25 is large enough";

  echo_ = Echo::Unavailable;
  asked_.clear();
  // An unavailable echo ends the search at its first probe rather than trying further candidates.
  EXPECT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder("255.255.0.0"), nullptr, false, out), DRAVENIX_DIAG_NO_ICMP);
  EXPECT_EQ(asked_.size(), 1u);
}

// Every verdict a diagnosis can give has one rule, and the recommendation,
// both sends and the result type all follow it. Sends that are called for end
// at DRAVENIX_DIAG_NO_INTERFACE here: they passed every check first.
TEST_F(FakeNetwork, RecommendationSendsAndTypesFollowTheVerdictTable) {
  // The diagnosis codes in the exported result-code list must match the verdict rules as a set. A
  // repeated rule code would make the set smaller than the rule count.
  size_t count = 0;
  const exports::ResultCode* codes = exports::ResultCodes(&count);
  std::set<int32_t> listed;
  for (size_t i = 0; i < count; ++i)
    if (codes[i].family == exports::ResultFamily::DiagnosisCode) listed.insert(codes[i].code);
  size_t rules = 0;
  const VerdictRule* table = VerdictTable(&rules);
  std::set<int32_t> ruled;
  for (size_t i = 0; i < rules; ++i) ruled.insert(table[i].code);
  EXPECT_EQ(ruled, listed) << "one rule for each diagnosis code";
  EXPECT_EQ(ruled.size(), rules) << "no code twice";

  for (size_t i = 0; i < rules; ++i) {
    const VerdictRule& rule = table[i];
    DiagContext c = Diagnosed(rule.code, "10.1.2.3", "255.255.0.0");
    CopyText(c.device.ip, "10.1.9.9");
    CopyText(c.device.mask, "255.0.0.0");
    CopyText(c.device.nodeName, "NODE");
    char out[16] = "junk";
    EXPECT_EQ(GetRecommendedIPSettings(out, &c), 0) << rule.code;
    EXPECT_EQ(out[0] != '\0', rule.address != AddressCall::kNone) << rule.code << ": " << out;
    EXPECT_EQ(SendRecommendedIPSettings("10.1.77.7", &c),
              rule.address != AddressCall::kNone ? DRAVENIX_DIAG_NO_INTERFACE : DRAVENIX_DIAG_NOT_CALLED_FOR)
        << rule.code;
    EXPECT_EQ(SendRecommendedSMSettings("255.255.0.0", &c),
              rule.callsForMask ? DRAVENIX_DIAG_NO_INTERFACE : DRAVENIX_DIAG_NOT_CALLED_FOR)
        << rule.code;
    int32_t type = -1;
    char name[64] = "junk";
    ResultTypeAndText(c, rule.code, &type, name);
    EXPECT_EQ(type, rule.resultType) << rule.code;
    EXPECT_EQ(name[0] != '\0', type != DRAVENIX_DIAGTYPE_NONE) << rule.code;
  }
  // A code past the table gets a rule with no address call.
  EXPECT_EQ(VerdictFor(25).address, AddressCall::kNone) << "a code nobody gives calls for nothing";
}

TEST_F(FakeNetwork, GetRecommendedServesOnlyTheCodesThatCallForAnAddress) {
  // Not 0: a device that answers at its target is left where its queues find it.
  const std::set<int> needAddress = {-1, 1, 2, 7, 8, 10, 11, 13, 14, 16, 17, 22, 23, 24};
  // A code that calls for an address gets one inside the host's 10.1/16 and adds exactly one entry
  // to texts. Any other code gets an empty out, no echo and no text, yet still returns 0.
  for (int code = -41; code <= 24; ++code) {
    DiagContext c = Diagnosed(code, "10.1.2.3", "255.255.0.0");
    asked_.clear();
    char out[16] = "junk";
    EXPECT_EQ(GetRecommendedIPSettings(out, &c), 0) << code;
    if (needAddress.count(code)) {
      EXPECT_EQ(HostOrder(out) & 0xFFFF0000u, HostOrder("10.1.0.0")) << code << ": " << out;
      EXPECT_EQ(c.texts.size(), 1u) << code;
    } else {
      EXPECT_STREQ(out, "") << code;
      EXPECT_TRUE(asked_.empty()) << code << ": no address, no echo";
      EXPECT_TRUE(c.texts.empty()) << code;
    }
  }

  DiagContext notDone = Diagnosed(0, "10.1.2.3", "255.255.0.0");
  notDone.done = false;
  char out[16] = "junk";
  // A diagnosis that has not finished gives -2 and empties out. A null out or a null context gives
  // -1 even when not done, so the pointers are checked before done.
  EXPECT_EQ(GetRecommendedIPSettings(out, &notDone), -2);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetRecommendedIPSettings(nullptr, &notDone), -1);
  EXPECT_EQ(GetRecommendedIPSettings(out, nullptr), -1);

  // No host entry matched the device's interface: its empty mask is no subnet.
  DiagContext unmatched = Diagnosed(22, "10.1.2.3", "255.255.0.0");
  unmatched.device.localNic = NicAddress{};
  asked_.clear();
  EXPECT_EQ(GetRecommendedIPSettings(out, &unmatched), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(FakeNetwork, RecentRecommendationsAndCollectedDevicesAreRefused) {
  // Seed 99 is used for all four contexts, so each replays the same draws, and taken is the first
  // free candidate.
  DiagContext first = Diagnosed(1, "10.1.2.3", "255.255.0.0", 99);
  char taken[16] = {};
  ASSERT_EQ(GetRecommendedIPSettings(taken, &first), 0);

  // The same draws again: the first candidate is echoed, then refused.
  DiagContext recent = Diagnosed(1, "10.1.2.3", "255.255.0.0", 99);
  recent.texts = {taken};
  asked_.clear();
  char out[16] = {};
  ASSERT_EQ(GetRecommendedIPSettings(out, &recent), 0);
  EXPECT_STRNE(out, taken);
  ASSERT_GE(asked_.size(), 2u);
  EXPECT_EQ(Text(asked_[0]), taken);

  // An address held by any collected device is refused as well; entry 0 is left empty here.
  DiagContext collected = Diagnosed(1, "10.1.2.3", "255.255.0.0", 99);
  collected.devices.resize(2);
  CopyText(collected.devices[1].ip, taken);
  ASSERT_EQ(GetRecommendedIPSettings(out, &collected), 0);
  EXPECT_STRNE(out, taken) << "an address a device answered from";

  // The next-adapter chooser has no device list to check.
  DiagContext unseen = Diagnosed(-1, "10.1.2.3", "255.255.0.0", 99);
  unseen.devices = collected.devices;
  ASSERT_EQ(GetRecommendedIPSettings(out, &unseen), 0);
  EXPECT_STREQ(out, taken);
}

// Twenty calls on one context give twenty different addresses, since each lands in texts and is
// then refused as recent. texts keeps only the newest sixteen, given[4] to given[19], oldest
// first.
TEST_F(FakeNetwork, QueueKeepsTheLastSixteenOldestFirst) {
  DiagContext c = Diagnosed(23, "10.1.2.3", "255.255.0.0", 5);
  std::vector<std::string> given;
  for (int i = 0; i < 20; ++i) {
    char out[16] = {};
    ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
    given.push_back(out);
  }
  EXPECT_EQ(std::set<std::string>(given.begin(), given.end()).size(), 20u) << "all different";
  EXPECT_EQ(std::vector<std::string>(c.texts.begin(), c.texts.end()),
            std::vector<std::string>(given.begin() + 4, given.end()));

  // Another thread diagnosed: this one seeds its own generator and takes the context over.
  c.threadId = std::thread::id();
  c.startTime = 0;
  char out[16] = {};
  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
  EXPECT_EQ(c.threadId, std::this_thread::get_id());
  EXPECT_GT(c.startTime, 0);
}

// Code -1 walks c.nics with nicCursor, using each adapter's first address. The first call uses
// 10.1/16 and moves the cursor to 1. The second uses 172.16/16, not 10.200. The third hits the
// /26, fails without echoing and wraps to 0. The fourth uses 10.1 again. The failed call adds
// nothing, so texts holds 3.
TEST_F(FakeNetwork, UnseenDeviceWalksTheHostAdapters) {
  DiagContext c = Diagnosed(-1, "10.1.2.3", "255.255.0.0");
  NicInfo second, small;
  second.addresses = {Entry("172.16.5.5", "255.255.0.0"), Entry("10.200.0.1", "255.255.0.0")};
  small.addresses = {Entry("10.9.0.1", "255.255.255.192")};
  c.nics.push_back(second);
  c.nics.push_back(small);
  char out[16] = {};

  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
  EXPECT_EQ(HostOrder(out) >> 16, HostOrder("10.1.0.0") >> 16) << out;
  EXPECT_EQ(c.nicCursor, 1u);
  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
  EXPECT_EQ(HostOrder(out) >> 16, HostOrder("172.16.0.0") >> 16) << out << ": the adapter's first address";
  asked_.clear();
  EXPECT_EQ(GetRecommendedIPSettings(out, &c), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(c.nicCursor, 0u) << "back to the first adapter";
  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
  EXPECT_EQ(HostOrder(out) >> 16, HostOrder("10.1.0.0") >> 16) << out;
  EXPECT_EQ(c.texts.size(), 3u);
}

TEST_F(FakeNetwork, ExRecommendationUsesTheFirstAddressedAdaptersFirstAddress) {
  platform::Adapter first, second;
  first.addresses = {{"192.168.1.20", "255.255.255.0"}, {"10.1.2.3", "255.255.0.0"}};
  second.addresses = {{"172.16.5.5", "255.255.0.0"}};
  adapters_ = {first, second};
  char address[16] = "junk", mask[16] = "junk";
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(GetExRecommendedIPSettings(address, mask), 0);
    const uint32_t a = HostOrder(address);
    EXPECT_EQ(a >> 8, HostOrder("192.168.1.0") >> 8) << address;
    EXPECT_FALSE(Avoided(a)) << address;
    EXPECT_STREQ(mask, "255.255.255.0");
  }

  EXPECT_EQ(GetExRecommendedIPSettings(nullptr, mask), -1);
  EXPECT_EQ(GetExRecommendedIPSettings(address, nullptr), -1);

  echo_ = Echo::InUse;
  std::strcpy(address, "junk");
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), DRAVENIX_DIAG_NO_FREE_ADDRESS);
  // Both outputs are emptied before the search, so a failing search leaves empty texts, not old
  // ones.
  EXPECT_STREQ(address, "") << "emptied before the search";
  EXPECT_STREQ(mask, "");
  echo_ = Echo::Unavailable;
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), DRAVENIX_DIAG_NO_ICMP);

  echo_ = Echo::Free;
  // A /26 as the first address gives SUBNET_TOO_SMALL; the search does not move on to the second
  // adapter's /16.
  adapters_[0].addresses = {{"10.9.0.1", "255.255.255.192"}};
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), DRAVENIX_DIAG_SUBNET_TOO_SMALL);

  // Adapters with no address, no adapters at all, or a nonzero status from the source all give -10
  // and leave the outputs as they were.
  adapters_[0].addresses.clear();
  adapters_[1].addresses.clear();
  std::strcpy(address, "junk");
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), -10) << "adapters without an address";
  EXPECT_STREQ(address, "junk") << "nothing written";
  adapters_.clear();
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), -10) << "no adapter";
  adapterStatus_ = 232;
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), -10) << "adapter table unreadable";
}

// A disconnected adapter (0.0.0.0/0.0.0.0) and masks that make no subnet:
// nothing is drawn from them, nothing pinged outside the host's subnets.
TEST_F(FakeNetwork, AddressesComeOnlyFromRealSubnets) {
  char out[16] = {};
  const char* const noSubnet[][2] = {
      {"0.0.0.0", "0.0.0.0"},        {"10.1.2.3", "0.0.0.0"},         {"10.1.2.3", "254.0.0.0"},
      {"10.1.2.3", "255.0.255.0"},   {"192.168.7.2", "255.255.255.254"}, {"192.168.7.2", "255.255.255.255"},
  };
  for (const auto& row : noSubnet) {
    SCOPED_TRACE(std::string(row[0]) + "/" + row[1]);
    asked_.clear();
    EXPECT_EQ(RandomAddressSearch(HostOrder(row[0]), HostOrder(row[1]), nullptr, false, out), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
    DiagContext c = Diagnosed(1, row[0], row[1]);
    EXPECT_EQ(GetRecommendedIPSettings(out, &c), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
    EXPECT_STREQ(out, "");
    DiagContext unseen = Diagnosed(-1, row[0], row[1]);
    EXPECT_EQ(GetRecommendedIPSettings(out, &unseen), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
    // Text(asked_.front()) is evaluated only when the expectation fails, and asked_ is not empty
    // then.
    EXPECT_TRUE(asked_.empty()) << "pinged " << Text(asked_.front());
  }
  asked_.clear();
  ASSERT_EQ(RandomAddressSearch(HostOrder("10.1.2.3"), HostOrder("255.0.0.0"), nullptr, false, out), 0) << "/8";
  EXPECT_EQ(HostOrder(out) >> 24, 10u) << out;
}

TEST_F(FakeNetwork, UnseenDeviceWalkPassesOverDisconnectedAdapters) {
  DiagContext c = Diagnosed(-1, "0.0.0.0", "0.0.0.0");
  NicInfo real, point, disconnected;
  real.addresses = {Entry("0.0.0.0", "0.0.0.0"), Entry("10.1.2.3", "255.255.0.0")};
  point.addresses = {Entry("172.16.0.9", "255.255.255.255")};
  disconnected.addresses = {Entry("0.0.0.0", "0.0.0.0")};
  c.nics = {c.nics.front(), real, point, disconnected};
  char out[16] = {};

  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0);
  EXPECT_EQ(HostOrder(out) >> 16, HostOrder("10.1.0.0") >> 16) << out << ": the first real address";
  EXPECT_EQ(c.nicCursor, 2u);
  EXPECT_EQ(GetRecommendedIPSettings(out, &c), DRAVENIX_DIAG_SUBNET_TOO_SMALL) << "the /32 adapter";
  EXPECT_EQ(c.nicCursor, 3u);
  ASSERT_EQ(GetRecommendedIPSettings(out, &c), 0) << "past the disconnected ones, round to the real one";
  EXPECT_EQ(HostOrder(out) >> 16, HostOrder("10.1.0.0") >> 16) << out;
  EXPECT_EQ(c.nicCursor, 2u);
  for (uint32_t a : asked_) EXPECT_EQ(a >> 16, HostOrder("10.1.0.0") >> 16) << Text(a);

  // With only disconnected adapters the walk gives SUBNET_TOO_SMALL without echoing, rather than
  // going round for ever.
  c.nics = {disconnected, disconnected};
  asked_.clear();
  EXPECT_EQ(GetRecommendedIPSettings(out, &c), DRAVENIX_DIAG_SUBNET_TOO_SMALL);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(FakeNetwork, ExRecommendationSkipsADisconnectedFirstAdapter) {
  platform::Adapter disconnected, real;
  disconnected.addresses = {{"0.0.0.0", "0.0.0.0"}};
  real.addresses = {{"10.1.2.3", "255.255.0.0"}};
  adapters_ = {disconnected, real};
  char address[16] = {}, mask[16] = {};
  ASSERT_EQ(GetExRecommendedIPSettings(address, mask), 0);
  EXPECT_EQ(HostOrder(address) >> 16, HostOrder("10.1.0.0") >> 16) << address;
  EXPECT_STREQ(mask, "255.255.0.0");

  adapters_ = {disconnected, disconnected};
  asked_.clear();
  EXPECT_EQ(GetExRecommendedIPSettings(address, mask), -10) << "no adapter has an address";
  EXPECT_TRUE(asked_.empty());
}

// The checks come before any send: in this binary's namespace a send would
// end in DRAVENIX_DIAG_NO_INTERFACE, so -20 shows it was refused first.
TEST_F(FakeNetwork, SentAddressMustLieInTheSubnetWhoseMaskGoesWithIt) {
  // The disconnected nic is placed first, and the 10.1/16 entry still supplies the subnet for code
  // -1. Code 22 uses the device's localNic, also 10.1/16. Addresses outside that subnet are
  // refused with -20 before any send is tried.
  DiagContext unseen = Diagnosed(-1, "10.1.2.3", "255.255.0.0");
  NicInfo disconnected;
  disconnected.addresses = {Entry("0.0.0.0", "0.0.0.0")};
  unseen.nics.insert(unseen.nics.begin(), disconnected);
  DiagContext moved = Diagnosed(22, "10.1.2.3", "255.255.0.0");
  const struct {
    DiagContext* context;
    const char* ip;
    int expected;
  } rows[] = {
      {&unseen, "10.1.77.7", DRAVENIX_DIAG_NO_INTERFACE},
      {&unseen, "172.16.0.5", -20},  // another adapter's mask and gateway would go with it
      {&unseen, "0.0.0.1", -20},
      {&moved, "10.1.77.7", DRAVENIX_DIAG_NO_INTERFACE},
      {&moved, "10.2.77.7", -20},
  };
  for (const auto& r : rows)
    EXPECT_EQ(SendRecommendedIPSettings(r.ip, r.context), r.expected) << r.context->diagCode << " " << r.ip;
}

// ---- Without any interface ----

// In this binary's own namespace only loopback is up: a diagnosis or a send
// finds no interface to work on. A diagnosis still resets the context first.
TEST(NoInterfaceTest, DiagnosisAndSendsEndAtOnceWithMinus30) {
  // If any local address were found, the diagnosis below would really broadcast, so the test stops
  // first.
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  ASSERT_TRUE(locals.empty()) << "must run in a namespace without interfaces (ctest does that); it would broadcast";

  // The context holds leftovers from an earlier run and the outputs hold junk. DoDiagnosis must
  // clear them all and zero its outputs even though it then fails with DRAVENIX_DIAG_NO_INTERFACE.
  DiagContext c;
  c.done = true;
  c.texts = {"10.1.0.9"};
  c.devices.resize(3);
  c.macGiven = 1;
  c.device.method = 7;
  int32_t code = 5, type = 5;
  char name[64] = "junk";
  DiagDeviceInfo info{};
  EXPECT_EQ(DoDiagnosis("10.1.0.9", "X", &code, name, &type, &info, &c), DRAVENIX_DIAG_NO_INTERFACE);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(type, 0);
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(c.done);
  EXPECT_TRUE(c.texts.empty());
  EXPECT_TRUE(c.devices.empty());
  EXPECT_EQ(c.macGiven, 0);
  EXPECT_EQ(c.device.method, 0u);
  EXPECT_EQ(DoDiagnosisIdentify("10.1.0.9", "X", "02:00:00:00:00:01", 0, &code, name, &type, &info, &c),
            DRAVENIX_DIAG_NO_INTERFACE);
  EXPECT_EQ(c.macGiven, 1) << "the key was taken before the search";

  // The Ex send and RestoreSettings, given well-formed inputs, also end at
  // DRAVENIX_DIAG_NO_INTERFACE.
  EXPECT_EQ(SendExRecommendedIPSettings("10.1.0.9", nullptr, "02:00:00:00:00:01"), DRAVENIX_DIAG_NO_INTERFACE);
  DiagDeviceInfo restore{};
  CopyText(restore.ip, "10.1.0.9");
  CopyText(restore.mask, "255.255.0.0");
  restore.method = 3;
  EXPECT_EQ(diag::RestoreSettings(&restore), DRAVENIX_DIAG_NO_INTERFACE);
}

}  // namespace
}  // namespace dravenix::diag
