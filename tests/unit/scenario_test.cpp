// Scenario limits of the simulator: a whole /16 per entry, a clear refusal beyond.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

namespace dravenix::sim {
namespace {

std::string Entry(const std::string& ip, const std::string& mac, long count, int segment = 1) {
  return R"({"segment": )" + std::to_string(segment) + R"(, "ip": ")" + ip + R"(", "mac": ")" + mac +
         R"(", "sysName": "PRN", "count": )" + std::to_string(count) + "}";
}

TEST(ScenarioLimits, AWholeSlash16PerEntryIsServed) {
  const std::string text = R"({"segments": [{"host": "10.22.0.1/15"}, {"host": "10.40.0.1/15"}], "devices": [)" +
                           Entry("10.23.0.0", "02:d7:3a:60:00:00", 65536) + ", " +
                           Entry("10.41.0.0", "02:d7:3a:70:00:00", 65536, 2) + "]}";
  Scenario s;
  std::string error;
  ASSERT_TRUE(ParseScenario(text, &s, &error)) << error;
  // Two entries of 65536 devices each make 131072.
  ASSERT_EQ(s.devices.size(), 131072u);
  const DeviceConfig& last = s.devices[65535];
  EXPECT_EQ(FormatIpv4(last.ip), "10.23.255.255");
  EXPECT_EQ(FormatMac(last.mac), "02:d7:3a:60:ff:ff");
  EXPECT_EQ(last.sysName, "PRN-65536");
  EXPECT_EQ(FormatIpv4(s.devices.back().ip), "10.41.255.255");
}

TEST(ScenarioLimits, RefusalsNameTheEntryAndTheLimit) {
  struct Case {
    const char* what;
    std::string devices;
    const char* message;
  } cases[] = {
      {"one beyond a /16", Entry("10.23.0.0", "02:d7:3a:60:00:00", 65537),
       "devices[0].count: at most 65536 devices per entry (a whole /16)"},
      {"no devices", Entry("10.23.0.0", "02:d7:3a:60:00:00", 0), "devices[0].count: must lie between 1 and 65536"},
      {"addresses run into multicast", Entry("223.255.255.0", "02:d7:3a:60:00:00", 257),
       "devices[0].ip: 224.0.0.0 cannot be a device address"},
  };
  for (const Case& c : cases) {
    Scenario s;
    std::string error;
    EXPECT_FALSE(ParseScenario(R"({"segments": [{"host": "10.22.0.1/15"}], "devices": [)" + c.devices + "]}", &s,
                               &error))
        << c.what;
    // Only a piece of the error is looked for, so text around it may change freely.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// A device text as a string or as hex bytes; bad hex is refused with its place.
TEST(ScenarioTexts, HexGivesAnyBytes) {
  // A plain JSON string is kept as its UTF-8 bytes; a hex object gives raw bytes, including NUL
  // and 0xFF, which is why the expected value is built with an explicit length of 5. Spaces are
  // allowed between pairs but not inside one ("5 0"), upper-case digits work, and empty hex gives
  // an empty text. An odd count of digits or a non-hex digit is refused, and so are an extra key
  // and a number.
  struct Case {
    const char* sysName;
    bool loads;
    std::string bytes;  // the text served, or a piece of the refusal
  } cases[] = {
      {R"("Drucker-Büro")", true, "Drucker-B\xc3\xbcro"},
      {R"({"hex": "50524e00ff"})", true, std::string("PRN\0\xff", 5)},
      {R"({"hex": "50 52 4E"})", true, "PRN"},
      {R"({"hex": ""})", true, ""},
      {R"({"hex": "5"})", false, "devices[0].sysName: expected pairs of hex digits"},
      {R"({"hex": "5 0"})", false, "devices[0].sysName: expected pairs of hex digits"},
      {R"({"hex": "zz"})", false, "devices[0].sysName: expected pairs of hex digits"},
      {R"({"hex": "50", "x": 1})", false, "devices[0].sysName: expected a text"},
      {R"(80)", false, "devices[0].sysName: expected a text"},
  };
  for (const Case& c : cases) {
    Scenario s;
    std::string error;
    const std::string text = R"({"segments": [{"host": "10.22.0.1/24"}], "devices": [{"ip": "10.22.0.5", )"
                             R"("mac": "02:00:00:00:00:05", "sysName": )" + std::string(c.sysName) + "}]}";
    // ASSERT stops the case on a mismatch, so devices[0] is never read when parsing failed.
    ASSERT_EQ(ParseScenario(text, &s, &error), c.loads) << c.sysName << ": " << error;
    if (c.loads)
      EXPECT_EQ(s.devices[0].sysName, c.bytes) << c.sysName;
    else
      EXPECT_NE(error.find(c.bytes), std::string::npos) << c.sysName << ": " << error;
  }
}

TEST(ScenarioLimits, TheBenchmarkScenarioOfAWholeSlash16Loads) {
  Scenario s;
  std::string error;
  // DRAVENIX_SOURCE_DIR joins the path as a string literal, so the file is read from the source
  // tree.
  ASSERT_TRUE(LoadScenario(DRAVENIX_SOURCE_DIR "/bench/scenarios/scale_65536.json", &s, &error)) << error;
  ASSERT_EQ(s.devices.size(), 65536u);
  // Every loaded device must fall inside the first segment's host network.
  for (const DeviceConfig& d : s.devices) ASSERT_TRUE(s.segments[0].host.Contains(d.ip)) << FormatIpv4(d.ip);
}

}  // namespace
}  // namespace dravenix::sim
