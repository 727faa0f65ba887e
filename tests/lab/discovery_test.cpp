// The search, attribute and name exports of the shared library against the
// simulated devices of scenarios/discovery.json, through the C ABI only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "dravenix.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

constexpr int32_t kAllDevices = 22;  // distinct MACs that answer a broadcast in the scenario

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The outputs of one search export, filled with junk first so that the
// export has to write every one it owns.
struct Found {
  Found() {
    std::memset(name, 'X', sizeof name - 1);
    std::memset(address, 'X', sizeof address - 1);
    std::memset(mac, 'X', sizeof mac - 1);
  }

  int32_t result = 0x7777;
  int32_t count = -7;
  int32_t nodeType = -7;
  char name[64] = {};
  char address[32] = {};
  char mac[32] = {};
  uint32_t capabilities = 0xDEADBEEFu;
  double seconds = 0;
};

Found Search(const char* models, int32_t limit) {
  Found f;
  const auto start = std::chrono::steady_clock::now();
  f.result = GetNumOfDevice(models, limit, &f.count, f.name, f.address, &f.capabilities);
  f.seconds = SecondsSince(start);
  return f;
}

Found SearchEx(const char* models, char separator, int32_t limit, int32_t wait = 1) {
  Found f;
  const auto start = std::chrono::steady_clock::now();
  f.result = GetNumOfDeviceEx(models, separator, limit, &f.count, f.name, f.address, &f.capabilities, wait);
  f.seconds = SecondsSince(start);
  return f;
}

Found SearchMac(const char* models, int32_t limit, bool withNodeTypeAndMac = true) {
  Found f;
  const auto start = std::chrono::steady_clock::now();
  f.result = GetNumOfDeviceMac(models, limit, &f.count, withNodeTypeAndMac ? &f.nodeType : nullptr, f.name, f.address,
                               withNodeTypeAndMac ? f.mac : nullptr, &f.capabilities);
  f.seconds = SecondsSince(start);
  return f;
}

Found SearchKind(const char* models, uint32_t kindMask, int32_t wait = 1) {
  Found f;
  const auto start = std::chrono::steady_clock::now();
  f.result = GetNumOfDeviceSpecifiedIF(models, ' ', 5, kindMask, wait, &f.count, &f.nodeType, f.name, f.address, f.mac,
                                       &f.capabilities);
  f.seconds = SecondsSince(start);
  return f;
}

// Only the count reaches the caller: texts empty, capabilities 0.
void ExpectCountOnly(const Found& f, int32_t count, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.count, count);
  EXPECT_STREQ(f.name, "");
  EXPECT_STREQ(f.address, "");
  EXPECT_EQ(f.capabilities, 0u);
}

class DiscoveryExports : public LabTest {};

TEST_F(DiscoveryExports, NoFilterCountsOneRecordPerDeviceOverEveryInterface) {
  ASSERT_EQ(lab_.hostAddresses.size(), 3u);
  // D-BOTH answers on two interfaces and is one device.
  ExpectCountOnly(SearchEx("", ',', 5), kAllDevices, "empty model list");
  ExpectCountOnly(SearchEx(nullptr, ',', 5), kAllDevices, "null model list");
  ExpectCountOnly(SearchEx("ABC", ',', 0), kAllDevices, "names given, limit 0");
}

TEST_F(DiscoveryExports, SingleMatchReportsNameAddressNodeTypeMacAndCapabilities) {
  // Model names match whole and by case: ABC is neither abc nor "ABC ".
  const Found abc = SearchMac("ABC", 5);
  EXPECT_EQ(abc.result, 0);
  EXPECT_EQ(abc.count, 1);
  EXPECT_STREQ(abc.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456") << "the 40-character name cut to 33";
  EXPECT_STREQ(abc.address, "10.72.0.21");
  EXPECT_EQ(abc.nodeType, 5);
  EXPECT_STREQ(abc.mac, "02:d5:ab:cd:ef:21");
  EXPECT_EQ(abc.capabilities, DRAVENIX_CAPABILITY_OPTION0 | DRAVENIX_CAPABILITY_OPTION2)
      << "options 1 and 1, product code 4352";

  const Found lower = Search("abc", 5);
  EXPECT_EQ(lower.result, 0);
  EXPECT_EQ(lower.count, 1);
  EXPECT_STREQ(lower.name, "D-ABC-LOWER");
  EXPECT_STREQ(lower.address, "10.71.0.12");
  EXPECT_EQ(lower.capabilities, DRAVENIX_CAPABILITY_NOT_BASE_MODEL)
      << "product code 2196; the middle option is not a capability";
  EXPECT_GE(lower.seconds, 3.0) << "a 2-second broadcast and the 1-second pause";
}

TEST_F(DiscoveryExports, TwoMatchesReportOnlyTheCount) {
  // A comma separator keeps the space: the entries are "ABC " and "abc".
  ExpectCountOnly(SearchEx("ABC ,abc", ',', 5), 2, "ABC-space and abc");
}

TEST_F(DiscoveryExports, TrailingSeparatorMatchesOnlyAnEmptyModelName) {
  const Found f = SearchEx("NOPE,", ',', 5);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.count, 1);
  EXPECT_STREQ(f.name, "D-EMPTY-MODEL");
  EXPECT_STREQ(f.address, "10.71.0.14");
}

TEST_F(DiscoveryExports, DeviceWithoutAUsableAddressReportsOnlyTheCount) {
  ExpectCountOnly(SearchEx("FACTORY", ' ', 5), 1, "factory address 192.0.0.192");
  // Node type and MAC not asked for: otherwise as GetNumOfDevice.
  ExpectCountOnly(SearchMac("LLFAR", 5, false), 1, "link-local device behind 10.71.0.1");
}

TEST_F(DiscoveryExports, LinkLocalDeviceBehindALinkLocalInterfaceIsReported) {
  const Found f = SearchKind("LLNEAR", DRAVENIX_KIND_MASK_KIND1 | DRAVENIX_KIND_MASK_KIND2);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.count, 1);
  EXPECT_STREQ(f.name, "D-LL-NEAR");
  EXPECT_STREQ(f.address, "169.254.10.30");
  EXPECT_EQ(f.nodeType, 4);
  EXPECT_STREQ(f.mac, "02:d5:00:00:10:30");
  EXPECT_EQ(f.capabilities, DRAVENIX_CAPABILITY_OPTION0 | DRAVENIX_CAPABILITY_NOT_BASE_MODEL);
}

TEST_F(DiscoveryExports, KindMaskCountsDevicesByTheKindTheyReport) {
  // Without the kind object a device counts as kind 2 with product code 4352
  // or 2196, else as kind 1. D-KSPOOF cannot be asked and is always left out.
  // (Mask 1 is counted by the busy-search test below.)
  struct Case {
    const char* models;
    uint32_t mask;
    int32_t count;
  };
  const Case cases[] = {
      {"KIND", DRAVENIX_KIND_MASK_KIND1, 4},  // K1, K3, KA-0, KA-4353
      {"KIND KSPOOF", DRAVENIX_KIND_MASK_KIND1 | DRAVENIX_KIND_MASK_KIND2, 7},
      {"KIND", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.models << " mask " << c.mask);
    ExpectCountOnly(SearchKind(c.models, c.mask), c.count, "kind filter");
  }
}

TEST_F(DiscoveryExports, DevicesLeftOutByTheKindFilterDoNotBecomeTheSingleDevice) {
  // D-FIRST-SPOOF answers first (and its probe gets no answer), D-FIRST-KIND1
  // second; neither passes mask 1.
  const Found f = SearchKind("FIRST", DRAVENIX_KIND_MASK_KIND2);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.count, 1);
  EXPECT_STREQ(f.name, "D-FIRST-IN");
  EXPECT_STREQ(f.address, "10.71.0.43");
  EXPECT_EQ(f.nodeType, 9);
  EXPECT_STREQ(f.mac, "02:d5:00:00:00:43");
  EXPECT_EQ(f.capabilities, DRAVENIX_CAPABILITY_OPTION2);
}

TEST_F(DiscoveryExports, CallDuringASearchIsRefusedAndLeavesThatSearchAlone) {
  // A 3-second search of the KIND devices with mask 1 (4 of them).
  Found first;
  std::thread running([&first] { first = SearchKind("KIND", DRAVENIX_KIND_MASK_KIND2, 3); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Refused: had its mask 0 reached the running search, that would count none.
  const Found refused = SearchKind("", 0);
  ExpectCountOnly(refused, 0, "refused call");
  EXPECT_GE(refused.seconds, 1.0);
  EXPECT_LT(refused.seconds, 2.0);

  // The refused call left the claim with the running search, so this is
  // refused too (it would count every device after a full search).
  const Found again = Search("", 0);
  ExpectCountOnly(again, 0, "second refused call");
  EXPECT_GE(again.seconds, 1.0);
  EXPECT_LT(again.seconds, 2.0);

  running.join();
  ExpectCountOnly(first, 4, "running search: K2, K3, KA-4352, KA-2196");
}

TEST_F(DiscoveryExports, DeviceAttributeFoldsTheThreeValuesIntoFlags) {
  struct Case {
    const char* host;
    int32_t result;
    uint32_t flags;
    const char* hostAfter;
  };
  const Case cases[] = {
      // Product code 4352 and both options 0; the middle option does not count.
      {"10.71.0.61", 0, 0, "10.71.0.61"},
      {"10.71.0.62", 0, 7, "10.71.0.62"},
      // The two options answered noSuchName: only the product code decides.
      {"10.71.0.63", 0, DRAVENIX_CAPABILITY_NOT_BASE_MODEL, "10.71.0.63"},
      {"10.71.0.64", DRAVENIX_ATTR_NO_ANSWER, 0, "10.71.0.64"},
      // A name without a dot is resolved and replaced in the caller's buffer.
      {"attr-all", 0, 7, "10.71.0.62"},
      // A text with a dot is taken as an address, though the hosts file knows it.
      {"attr.dotted", DRAVENIX_ATTR_NO_ANSWER, 0, "attr.dotted"},
      {"no-such-printer", DRAVENIX_ATTR_NO_ANSWER, 0, "no-such-printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    char host[32] = {};
    std::strcpy(host, c.host);
    uint32_t flags = 0xFFFFFFFFu;
    EXPECT_EQ(GetDeviceAttribute(host, &flags), c.result);
    EXPECT_EQ(flags, c.flags);
    EXPECT_STREQ(host, c.hostAfter);
  }
}

TEST_F(DiscoveryExports, GetIPByNameGivesTheFirstAddress) {
  char name[32] = "two-addr";
  EXPECT_EQ(GetIPByName(name, sizeof name), 0);
  EXPECT_STREQ(name, "10.71.0.78");

  char unknown[32] = "no-such-name";
  EXPECT_EQ(GetIPByName(unknown, sizeof unknown), DRAVENIX_NAME_NOT_RESOLVED);
  EXPECT_STREQ(unknown, "no-such-name");
}

TEST_F(DiscoveryExports, NullRequiredPointersAreRefused) {
  int32_t count = 0;
  int32_t nodeType = 0;
  char name[34] = {}, address[18] = {}, mac[18] = {};
  uint32_t caps = 0;
  EXPECT_EQ(GetNumOfDevice("", 0, nullptr, name, address, &caps), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDevice("", 0, &count, nullptr, address, &caps), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDevice("", 0, &count, name, nullptr, &caps), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDevice("", 0, &count, name, address, nullptr), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDeviceEx("", ' ', 0, nullptr, name, address, &caps, 1), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDeviceMac("", 0, &count, &nodeType, nullptr, address, mac, &caps), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetNumOfDeviceSpecifiedIF("", ' ', 0, 3, 1, &count, &nodeType, name, address, mac, nullptr),
            DRAVENIX_NULL_ARGUMENT);

  char host[16] = "10.71.0.61";
  uint32_t flags = 0;
  EXPECT_EQ(GetDeviceAttribute(nullptr, &flags), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetDeviceAttribute(host, nullptr), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(GetIPByName(nullptr, 16), DRAVENIX_NAME_NOT_RESOLVED);

  // None of them kept the search claimed.
  const Found after = SearchEx("ABC", ' ', 5);
  EXPECT_EQ(after.count, 1);
}

}  // namespace
}  // namespace dravenix::test
