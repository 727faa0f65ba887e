// The diagnosis exports of libdravenix.so against the simulated devices of
// scenarios/diagnosis.json, through the C ABI only. Every diagnosis costs a
// 5-second broadcast, so each one here serves several checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dravenix.h"
#include "support/address_cases.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

constexpr const char* kMaskOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kMethodOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";
constexpr const char* kNameOid = "1.3.6.1.2.1.1.5.0";

// Scenario diagnosis.json.
constexpr const char* kReach = "192.168.1.40";
constexpr const char* kReachMac = "02:d9:01:00:00:40";
constexpr const char* kSendEx = "192.168.1.60";
constexpr const char* kSendExMac = "02:d9:01:00:00:60";

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string MacText(const unsigned char* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

uint32_t HostOrder(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return 0;
  return ntohl(a.s_addr);
}

// The outputs of one diagnosis, filled with junk first so that the export
// has to write each one it owns.
struct Verdict {
  Verdict() {
    std::memset(name, 'X', sizeof name - 1);
    std::memset(&info, 0x5a, sizeof info);
  }
  int32_t result = 0x7777;
  int32_t code = 0x7777;
  int32_t type = 0x7777;
  char name[64] = {};
  DiagDeviceInfo info{};
  double seconds = 0;
};

Verdict Diagnose(DiagHandle context, const char* target, const char* model) {
  Verdict v;
  const auto start = std::chrono::steady_clock::now();
  v.result = DoDiagnosis(target, model, &v.code, v.name, &v.type, &v.info, context);
  v.seconds = SecondsSince(start);
  return v;
}

Verdict Identify(DiagHandle context, const char* target, const char* model, const char* key, int32_t mode) {
  Verdict v;
  const auto start = std::chrono::steady_clock::now();
  v.result = DoDiagnosisIdentify(target, model, key, mode, &v.code, v.name, &v.type, &v.info, context);
  v.seconds = SecondsSince(start);
  return v;
}

void ExpectVerdict(const Verdict& v, int32_t code, int32_t type, const char* name) {
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(v.code, code);
  EXPECT_EQ(v.type, type);
  EXPECT_STREQ(v.name, name);
}

void ExpectInfo(const DiagDeviceInfo& info, const char* mac, const char* ip, const char* mask, const char* nodeName,
                uint32_t method) {
  EXPECT_EQ(MacText(info.mac), mac);
  EXPECT_EQ(info.mac[6], 0);
  EXPECT_EQ(info.mac[7], 0);
  EXPECT_STREQ(info.ip, ip);
  EXPECT_STREQ(info.mask, mask);
  EXPECT_STREQ(info.nodeName, nodeName);
  EXPECT_EQ(info.method, method);
}

// A diagnosis context for one test.
class Context {
 public:
  Context() {
    EXPECT_EQ(InitDiagnosis(&handle_), 1);
    EXPECT_NE(handle_, nullptr);
  }
  ~Context() {
    if (handle_ != nullptr) {
      EXPECT_EQ(QuitDiagnosis(handle_), 1);
    }
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  DiagHandle get() const { return handle_; }

 private:
  DiagHandle handle_ = nullptr;
};

// What snmpget reads at `address`, one value per object; empty when nothing answers.
std::vector<std::string> Get(const std::string& address, const std::vector<std::string>& oids) {
  std::vector<std::string> argv = {"snmpget", "-v1", "-c", "quidam", "-t", "1", "-r", "0", "-m", "", "-Oqv", address};
  argv.insert(argv.end(), oids.begin(), oids.end());
  const ToolResult r = RunTool(argv);
  std::vector<std::string> values;
  if (r.status != 0) return values;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) values.push_back(line);
  return values;
}

using Values = std::vector<std::string>;

struct Call {
  const char* what;
  int32_t expected;
  std::function<int32_t()> call;
};

// Each call returns its result at once and sends nothing.
void ExpectRefusedWithoutTraffic(const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    const auto before = SentSoFar();
    ASSERT_GE(before, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_LT(SecondsSince(start), 0.5) << c.what;
    EXPECT_EQ(SentSoFar(), before) << c.what << ": sent something";
  }
}

// Runs `ip -batch` on the lines; the undo lines run when the guard goes.
class IpBatch {
 public:
  IpBatch(const std::vector<std::string>& lines, std::vector<std::string> undo) : undo_(std::move(undo)) {
    ok_ = Run(lines);
  }
  ~IpBatch() {
    if (ok_) {
      EXPECT_TRUE(Run(undo_));
    }
  }
  IpBatch(const IpBatch&) = delete;
  IpBatch& operator=(const IpBatch&) = delete;
  bool ok() const { return ok_; }

 private:
  static bool Run(const std::vector<std::string>& lines) {
    char path[] = "/tmp/diaglab-ip-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    close(fd);
    {
      std::ofstream out(path);
      for (const std::string& l : lines) out << l << '\n';
    }
    const ToolResult r = RunTool({"ip", "-batch", path});
    std::remove(path);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.status == 0;
  }
  std::vector<std::string> undo_;
  bool ok_ = false;
};

// No echo reply from any of the addresses (pinged all at once).
::testing::AssertionResult NobodyAnswersEcho(const std::vector<std::string>& addresses) {
  std::vector<int> status(addresses.size(), -1);
  std::vector<std::thread> pings;
  for (size_t i = 0; i < addresses.size(); ++i)
    pings.emplace_back([&, i] { status[i] = RunTool({"ping", "-c", "1", "-W", "1", "-q", addresses[i]}).status; });
  for (std::thread& t : pings) t.join();
  for (size_t i = 0; i < addresses.size(); ++i)
    if (status[i] != 1) return ::testing::AssertionFailure() << addresses[i] << ": ping status " << status[i];
  return ::testing::AssertionSuccess();
}

class DiagnosisExports : public LabTest {};

TEST_F(DiagnosisExports, ArgumentErrorsReturnBeforeAnyTraffic) {
  ASSERT_EQ(lab_.hostAddresses.size(), 3u);
  Context context;
  const DiagHandle h = context.get();
  const int32_t kUntouched = 0x5a5a5a5a;
  int32_t code = kUntouched, type = kUntouched;
  char name[64] = "untouched";
  DiagDeviceInfo info;
  std::memset(&info, 0x5a, sizeof info);
  const DiagDeviceInfo junkInfo = info;
  char address[16] = "untouched", mask[16] = "untouched";

  DiagDeviceInfo restore{};
  const unsigned char reachMac[6] = {0x02, 0xd9, 0x01, 0x00, 0x00, 0x40};
  std::memcpy(restore.mac, reachMac, 6);
  std::strcpy(restore.ip, kReach);
  std::strcpy(restore.mask, "255.255.255.0");
  restore.method = 4;
  DiagDeviceInfo badIp = restore, badMask = restore;
  std::strcpy(badIp.ip, "192.168.1.400");
  std::strcpy(badMask.mask, "255.255.255.255");
  badIp.method = badMask.method = 5;

  const char* t = kReach;
  const char* m = "Diaglab Reach";
  const char* k = kReachMac;
  ExpectRefusedWithoutTraffic({
      {"InitDiagnosis(null)", 0, [] { return InitDiagnosis(nullptr); }},
      {"QuitDiagnosis(null)", 0, [] { return QuitDiagnosis(nullptr); }},
      {"CheckNameResolution name", -1, [] { return CheckNameResolution(nullptr, "10.81.0.71"); }},
      {"DoDiagnosis target", -1, [&] { return DoDiagnosis(nullptr, m, &code, name, &type, &info, h); }},
      {"DoDiagnosis model", -1, [&] { return DoDiagnosis(t, nullptr, &code, name, &type, &info, h); }},
      {"DoDiagnosis code", -1, [&] { return DoDiagnosis(t, m, nullptr, name, &type, &info, h); }},
      {"DoDiagnosis name", -1, [&] { return DoDiagnosis(t, m, &code, nullptr, &type, &info, h); }},
      {"DoDiagnosis type", -1, [&] { return DoDiagnosis(t, m, &code, name, nullptr, &info, h); }},
      {"DoDiagnosis info", -1, [&] { return DoDiagnosis(t, m, &code, name, &type, nullptr, h); }},
      {"DoDiagnosis context", -1, [&] { return DoDiagnosis(t, m, &code, name, &type, &info, nullptr); }},
      {"Identify target", -1, [&] { return DoDiagnosisIdentify(nullptr, m, k, 0, &code, name, &type, &info, h); }},
      {"Identify model", -1, [&] { return DoDiagnosisIdentify(t, nullptr, k, 0, &code, name, &type, &info, h); }},
      {"Identify key", -1, [&] { return DoDiagnosisIdentify(t, m, nullptr, 0, &code, name, &type, &info, h); }},
      {"Identify code", -1, [&] { return DoDiagnosisIdentify(t, m, k, 0, nullptr, name, &type, &info, h); }},
      {"Identify name", -1, [&] { return DoDiagnosisIdentify(t, m, k, 0, &code, nullptr, &type, &info, h); }},
      {"Identify type", -1, [&] { return DoDiagnosisIdentify(t, m, k, 0, &code, name, nullptr, &info, h); }},
      {"Identify info", -1, [&] { return DoDiagnosisIdentify(t, m, k, 0, &code, name, &type, nullptr, h); }},
      {"Identify context", -1, [&] { return DoDiagnosisIdentify(t, m, k, 1, &code, name, &type, &info, nullptr); }},
      {"GetRecommendedIPSettings out", -1, [&] { return GetRecommendedIPSettings(nullptr, h); }},
      {"GetRecommendedIPSettings context", -1, [&] { return GetRecommendedIPSettings(address, nullptr); }},
      {"GetExRecommendedIPSettings address", -1, [&] { return GetExRecommendedIPSettings(nullptr, mask); }},
      {"GetExRecommendedIPSettings mask", -1, [&] { return GetExRecommendedIPSettings(address, nullptr); }},
      {"SendRecommendedIPSettings ip", -1, [&] { return SendRecommendedIPSettings(nullptr, h); }},
      {"SendRecommendedIPSettings context", -1, [&] { return SendRecommendedIPSettings("192.168.1.77", nullptr); }},
      {"SendRecommendedSMSettings mask", -1, [&] { return SendRecommendedSMSettings(nullptr, h); }},
      {"SendRecommendedSMSettings context", -1, [&] { return SendRecommendedSMSettings("255.255.0.0", nullptr); }},
      {"SendExRecommendedIPSettings ip", -1, [&] { return SendExRecommendedIPSettings(nullptr, nullptr, k); }},
      {"SendExRecommendedIPSettings mac", -1,
       [&] { return SendExRecommendedIPSettings("192.168.1.77", "255.255.255.0", nullptr); }},
      {"RestoreSettings", -1, [] { return RestoreSettings(nullptr); }},
  });
  EXPECT_EQ(code, kUntouched);
  EXPECT_EQ(type, kUntouched);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(std::memcmp(&info, &junkInfo, sizeof info), 0);
  EXPECT_STREQ(address, "untouched");
  EXPECT_STREQ(mask, "untouched");

  // Other refusals that come before the broadcast or the Set.
  ExpectRefusedWithoutTraffic({
      {"Identify mode 2", -6, [&] { return DoDiagnosisIdentify(t, m, k, 2, &code, name, &type, &info, h); }},
      {"Identify bad MAC", -23,
       [&] { return DoDiagnosisIdentify(t, m, "02-d9-01-00-00-40", 0, &code, name, &type, &info, h); }},
      {"GetRecommendedIPSettings before a diagnosis", -2, [&] { return GetRecommendedIPSettings(address, h); }},
      {"SendRecommendedIPSettings before a diagnosis", -2, [&] { return SendRecommendedIPSettings("192.168.1.77", h); }},
      {"SendRecommendedSMSettings before a diagnosis", -2, [&] { return SendRecommendedSMSettings("255.255.0.0", h); }},
      {"SendEx address", -20, [&] { return SendExRecommendedIPSettings("192.168.1", nullptr, k); }},
      {"SendEx mask", -20, [&] { return SendExRecommendedIPSettings("192.168.1.77", "255.255.255.256", k); }},
      {"SendEx MAC", -23, [&] { return SendExRecommendedIPSettings("192.168.1.77", nullptr, "02:d9:01:00:00:4"); }},
      {"RestoreSettings method 4", -22, [&] { return RestoreSettings(&restore); }},
      {"RestoreSettings address", -20, [&] { return RestoreSettings(&badIp); }},
      {"RestoreSettings mask 255.255.255.255", -21, [&] { return RestoreSettings(&badMask); }},
  });
  EXPECT_STREQ(address, "") << "emptied once the arguments are there";

  // 17 host addresses: more than a diagnosis or a send works with.
  std::vector<std::string> add, del;
  const char* h3 = std::getenv("DRAVENIX_LAB_HOST_IF_3");
  ASSERT_NE(h3, nullptr);
  for (int i = 41; i <= 54; ++i) {
    add.push_back("address add 10.83.0." + std::to_string(i) + "/26 dev " + h3);
    del.push_back("address del 10.83.0." + std::to_string(i) + "/26 dev " + h3);
  }
  IpBatch many(add, del);
  ASSERT_TRUE(many.ok());
  restore.method = 5;
  ExpectRefusedWithoutTraffic({
      {"RestoreSettings", -30, [&] { return RestoreSettings(&restore); }},
      {"SendExRecommendedIPSettings", -30, [&] { return SendExRecommendedIPSettings("192.168.1.77", nullptr, k); }},
      {"DoDiagnosis", -30, [&] { return DoDiagnosis(t, m, &code, name, &type, &info, h); }},
  });
}

TEST_F(DiagnosisExports, CheckNameResolutionCodes) {
  const struct {
    const char* name;
    const char* expected;
    int32_t result;
  } cases[] = {
      {"192.168.0.1", nullptr, -24},  // an address is no name
      {"255.255.255.255", nullptr, -24},
      {"lost-name", "1.2.3", -20},
      {"nobody-here", nullptr, -8},
      {"twin-name", nullptr, -8},  // two addresses
      {"lost-name", "10.81.0.70", -7},
      {"lost-name", nullptr, 0},
      {"lost-name", "10.81.0.71", 0},
      {"LOST-NAME", "010.081.000.071", 0},  // compared as addresses
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckNameResolution(c.name, c.expected), c.result) << c.name << " " << (c.expected ? c.expected : "-");
}

// One diagnosis serves the recommendations, the move and the way back.
TEST_F(DiagnosisExports, ReachableDeviceGetsFreeAddressesMovesAndIsRestored) {
  Context context;
  const Verdict v = Diagnose(context.get(), kReach, "Diaglab Reach");
  ExpectVerdict(v, 0, 0, "");
  ExpectInfo(v.info, kReachMac, kReach, "255.255.255.0", "REACH-1", 5);
  EXPECT_STREQ(v.info.gateway, "192.168.1.1");
  EXPECT_GE(v.seconds, 5.0) << "a 5-second broadcast";
  EXPECT_LT(v.seconds, 7.0);

  // It answers where its print queues look for it: nothing to recommend, and
  // a send would move a working device away.
  char address[16] = "junk";
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), 0);
  EXPECT_STREQ(address, "");
  ExpectRefusedWithoutTraffic(
      {{"SendRecommendedIPSettings on code 0", -3, [&] { return SendRecommendedIPSettings("192.168.1.222", context.get()); }}});
  EXPECT_EQ(Get(kReach, {kNameOid}), (Values{"\"REACH-1\""}));

  char exAddress[16] = "junk", exMask[16] = "junk";
  ASSERT_EQ(GetExRecommendedIPSettings(exAddress, exMask), 0) << "the first adapter is 192.168.1.20/24";
  EXPECT_EQ(HostOrder(exAddress) >> 8, HostOrder("192.168.1.0") >> 8) << exAddress;
  EXPECT_STREQ(exMask, "255.255.255.0");

  // Moved by the host's own choice: address and method 7, addressed by MAC,
  // verified at the new address, then put back as the diagnosis found it.
  const std::string moved = "192.168.1.222";
  EXPECT_TRUE(NobodyAnswersEcho({moved})) << "a free address";
  EXPECT_EQ(SendExRecommendedIPSettings(moved.c_str(), nullptr, kReachMac), 0);
  EXPECT_EQ(Get(moved, {kNameOid, kMaskOid, kMethodOid}), (Values{"\"REACH-1\"", "255.255.255.0", "7"}));
  EXPECT_TRUE(Get(kReach, {kNameOid}).empty()) << "no longer at the old address";

  EXPECT_EQ(RestoreSettings(&v.info), 0);
  EXPECT_EQ(Get(kReach, {kNameOid, kMaskOid, kMethodOid}), (Values{"\"REACH-1\"", "255.255.255.0", "5"}));
  EXPECT_TRUE(Get(moved, {kNameOid}).empty());
}

TEST_F(DiagnosisExports, DeviceInAnotherSubnetGetsTheHostsMask) {
  Context context;
  const Verdict v = Diagnose(context.get(), "10.82.0.57", "Offnet Seven");
  ExpectVerdict(v, 19, 4, "255.255.0.0");  // the mask of the host's 10.81.0.1/16
  ExpectInfo(v.info, "02:d9:02:00:00:57", "10.82.0.57", "255.255.255.0", "OFFNET-7", 7);

  char address[16] = "junk";
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), 0);
  EXPECT_STREQ(address, "") << "the mask is what to change";
  ExpectRefusedWithoutTraffic(
      {{"SendRecommendedIPSettings on code 19", -3, [&] { return SendRecommendedIPSettings("10.81.0.57", context.get()); }},
       {"SendRecommendedSMSettings bad mask", -20, [&] { return SendRecommendedSMSettings("255.255.0", context.get()); }}});

  // The host reaches 10.82.0.57 by a route, so the mask change is verified there.
  EXPECT_EQ(SendRecommendedSMSettings("255.255.0.0", context.get()), 0);
  EXPECT_EQ(Get("10.82.0.57", {kMaskOid, kMethodOid}), (Values{"255.255.0.0", "7"}));
}

TEST_F(DiagnosisExports, DeviceThatAnswersNoUnicastGives18ByAddressAnd3ByName) {
  Context context;
  // It answers the broadcast from 10.81.0.71, where no unicast query is answered.
  const Verdict byAddress = Diagnose(context.get(), "10.81.0.71", "Diaglab Lost");
  ExpectVerdict(byAddress, 18, 0, "");
  EXPECT_STREQ(byAddress.info.ip, "10.81.0.71");
  EXPECT_GE(byAddress.seconds, 7.0) << "the broadcast and a 2-second unicast wait";

  const Verdict byName = Diagnose(context.get(), "lost-name", "Diaglab Lost");
  ExpectVerdict(byName, 3, 0, "");
  ExpectInfo(byName.info, "02:d9:02:00:00:70", "10.81.0.71", "255.255.0.0", "LOST-NAME", 0);

  char address[16] = "junk";
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), 0);
  EXPECT_STREQ(address, "");
  ExpectRefusedWithoutTraffic(
      {{"SendRecommendedIPSettings on code 3", -3, [&] { return SendRecommendedIPSettings("10.81.0.72", context.get()); }},
       {"SendRecommendedSMSettings on code 3", -3,
        [&] { return SendRecommendedSMSettings("255.255.255.0", context.get()); }}});
}

TEST_F(DiagnosisExports, NameWithTwoAddressesUsesTheUnresolvedNameCodes) {
  Context context;
  // Node name TWIN-NAME matches twin-name without regard to case.
  const Verdict v = Diagnose(context.get(), "twin-name", "Twin Name");
  ExpectVerdict(v, 12, 1, "10.81.0.60");
  EXPECT_LT(v.seconds, 6.5) << "no unicast step";
}

TEST_F(DiagnosisExports, TwoDevicesOfTheModelGiveMinus2AndNoVerdict) {
  Context context;
  const Verdict v = Diagnose(context.get(), "10.81.0.81", "Diaglab Pair");  // a substring of both
  ExpectVerdict(v, -2, 0, "");
  char address[16];
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -2) << "no device settled on";
}

TEST_F(DiagnosisExports, AddressUsedTwiceGives1Or2ByMethod) {
  Context context;
  char address[16];
  const Verdict seven = Diagnose(context.get(), "10.83.0.10", "Dup Seven");
  ExpectVerdict(seven, 1, 0, "");
  ExpectInfo(seven.info, "02:d9:03:00:00:10", "10.83.0.10", "255.255.255.192", "DUP-7", 7);
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -4) << "reached through a /26";

  // The other one, picked by its MAC in upper case.
  const Verdict other = Identify(context.get(), "10.83.0.10", "Diaglab Dup", "02:D9:03:00:00:11", 0);
  ExpectVerdict(other, 2, 0, "");
  ExpectInfo(other.info, "02:d9:03:00:00:11", "10.83.0.10", "255.255.255.192", "DUP-X", 3);
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -4);
}

TEST_F(DiagnosisExports, IdentifyBySecondMacAndByKey) {
  Context context;
  // The broadcast shows only first MACs; a unicast query of each finds the second.
  const Verdict second = Identify(context.get(), "10.81.0.90", "Second Port", "02:d9:02:00:80:90", 0);
  ExpectVerdict(second, 0, 0, "");
  ExpectInfo(second.info, "02:d9:02:00:00:90", "10.81.0.90", "255.255.0.0", "SECOND-PORT", 0);

  const Verdict keyed = Identify(context.get(), "10.82.0.58", "Offnet Other", "KEY-OFFNET", 1);
  ExpectVerdict(keyed, 20, 3, "255.255.255.0");  // the device's own mask
  ExpectInfo(keyed.info, "02:d9:02:00:00:58", "10.82.0.58", "255.255.255.0", "OFFNET-X", 3);
}

TEST_F(DiagnosisExports, IdentifyRefusesAnAmbiguousKeyAndTheWrongModel) {
  Context context;
  char address[16];
  ExpectVerdict(Identify(context.get(), "10.81.0.101", "Keyed", "SHARED-KEY", 1), -3, 0, "");
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -2);
  // TWIN-NAME's MAC, but it is no Reach.
  ExpectVerdict(Identify(context.get(), "10.81.0.60", "Diaglab Reach", "02:d9:02:00:00:60", 0), -4, 0, "");
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -2);
}

// No device carries the MAC (ERROR-DEV answers with an error status, so its
// zeroed MAC must not count): the host's adapters are offered in turn, and a
// Set that nobody takes ends in -40 after five tries.
TEST_F(DiagnosisExports, UnseenDeviceWalksTheAdaptersAndAnIgnoredSetGivesMinus40) {
  Context context;
  const Verdict v = Identify(context.get(), "192.168.1.99", "Diaglab", "00:00:00:00:00:00", 0);
  ExpectVerdict(v, -1, 0, "");

  char first[16] = {}, again[16] = {}, address[16] = {};
  ASSERT_EQ(GetRecommendedIPSettings(first, context.get()), 0) << "h1, 192.168.1.20/24";
  EXPECT_EQ(HostOrder(first) >> 8, HostOrder("192.168.1.0") >> 8) << first;
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -5) << "h2: every address of 10.81/16 answers echo";
  EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), -4) << "h3 is a /26";
  ASSERT_EQ(GetRecommendedIPSettings(again, context.get()), 0) << "h1 again";
  EXPECT_EQ(HostOrder(again) >> 8, HostOrder("192.168.1.0") >> 8) << again;
  EXPECT_STRNE(first, again);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendRecommendedIPSettings(first, context.get()), -40);
  EXPECT_GE(SecondsSince(start), 10.0) << "five tries, 2 s apart after each";
  // The reference's worst case (21 s) holds whatever the number of host
  // addresses (three here): one pause after all the Sets, not one each.
  EXPECT_LT(SecondsSince(start), 30.0);
}

// The address rules every send obeys, before any traffic: an address fault
// gives -20, a mask fault -21, from SendEx and Restore alike.
TEST_F(DiagnosisExports, SendsRefuseWhatTheAddressRulesRefuse) {
  std::vector<Call> calls;
  std::vector<DiagDeviceInfo> infos(std::size(kAddressCases));
  size_t i = 0;
  for (const AddressCase& c : kAddressCases) {
    DiagDeviceInfo& info = infos[i++];
    if (c.field != 'a' && c.field != 'm') continue;  // these sends carry no gateway
    const int32_t code = c.field == 'a' ? -20 : -21;
    info = DiagDeviceInfo{};
    const unsigned char mac[6] = {0x02, 0xd9, 0x01, 0x00, 0x00, 0x60};
    std::memcpy(info.mac, mac, 6);
    std::snprintf(info.ip, sizeof info.ip, "%s", c.ip);
    std::snprintf(info.mask, sizeof info.mask, "%s", c.mask);
    info.method = 7;
    calls.push_back({c.why, code, [&c] { return SendExRecommendedIPSettings(c.ip, c.mask, kSendExMac); }});
    calls.push_back({c.why, code, [&info] { return RestoreSettings(&info); }});
  }
  // A leading zero is decimal everywhere: "010.20.0.0" is the network address 10.20.0.0/16.
  calls.push_back({"leading zeros", -20, [] { return SendExRecommendedIPSettings("010.20.0.000", "255.255.0.0", kSendExMac); }});
  ExpectRefusedWithoutTraffic(calls);
}

TEST_F(DiagnosisExports, SendExWithoutMaskSendsAddressAndMethodOnly) {
  // Kind 0: SENDEX-1 keeps its odd mask and takes method 7.
  EXPECT_EQ(SendExRecommendedIPSettings("192.168.1.61", nullptr, kSendExMac), 0);
  EXPECT_EQ(Get("192.168.1.61", {kNameOid, kMaskOid, kMethodOid}), (Values{"\"SENDEX-1\"", "255.255.0.0", "7"}));
  EXPECT_TRUE(Get(kSendEx, {kNameOid}).empty());

  // With a mask (kind 2) the mask goes too; back to its first address.
  EXPECT_EQ(SendExRecommendedIPSettings(kSendEx, "255.255.255.0", "02:D9:01:00:00:60"), 0);
  EXPECT_EQ(Get(kSendEx, {kMaskOid, kMethodOid}), (Values{"255.255.255.0", "7"}));
}

// A target address with a leading zero is the address it reads as in
// decimal: REACH-1 answers there (inet_addr would query 192.168.1.32, and the
// text compared unequal to the device's, giving "moved", code 22).
TEST_F(DiagnosisExports, TargetWithLeadingZerosIsTheSameAddress) {
  Context context;
  ExpectVerdict(Diagnose(context.get(), "192.168.1.040", "Diaglab Reach"), 0, 0, "");
}

// A leading zero is a decimal digit for the send and for its check alike:
// "10.81.0.074" is 10.81.0.74, where nothing answers; inet_addr would read it
// as 10.81.0.60, where TWIN-NAME answers, and call the ignored Set a success.
TEST_F(DiagnosisExports, SendIsVerifiedAtTheAddressItCarried) {
  EXPECT_EQ(SendExRecommendedIPSettings("10.81.0.074", nullptr, "02:d9:0f:00:00:01"), -40);
}

}  // namespace
}  // namespace dravenix::test
