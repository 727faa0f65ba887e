// What diagnosis and search tell about the devices of truth.json: a device
// that answers at its target is diagnosed without the full broadcast, late
// responders cost one wait, an address that answers only ping says so, an
// empty model means the device at the target, and device texts arrive whole
// or marked as cut.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dravenix.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

// The diagnosis broadcast alone waits 5 s: a run well under it never waited for it.
constexpr double kBroadcastSeconds = 5.0;

struct TimedRun {
  int status = -1;
  std::string out;  // standard output only
  double seconds = 0;
};

TimedRun Dravenix(const std::vector<std::string>& args) {
  std::string command = std::string("'") + DRAVENIX_CLI + "'";
  for (const std::string& a : args) command += " '" + a + "'";  // the tests' arguments hold no quote
  const auto start = std::chrono::steady_clock::now();
  const ToolResult r = RunTool({"/bin/sh", "-c", command + " 2>/dev/null"});
  TimedRun run;
  run.status = r.status;
  run.out = r.output;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// Validates one output against a definition of docs/cli-json.schema.json.
void ExpectSchema(const std::string& out, const std::string& definition) {
  const ToolResult check = CheckSchema(DRAVENIX_JSON_SCHEMA, out, definition);
  EXPECT_EQ(check.status, 0) << definition << ":\n" << out << "\n" << check.output;
}

class Truth : public LabTest {};

// Another device of the model answers beside it; the one at the target is
// the device, and its answer there settles the verdict.
TEST_F(Truth, ADeviceAtItsTargetIsDiagnosedWithoutWaitingForTheBroadcast) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"diagnose", "--json", "10.65.0.10", "DX-500"}, 0},
      // The name is not the printer's own: the code says so, the verdict stands.
      {{"diagnose", "--json", "printer-here", "DX-500"}, DRAVENIX_DIAGCODE_NAME_DIFFERS},
      {{"identify", "--json", "10.65.0.10", "DX-500", "--mac", "02:65:00:00:00:10"}, 0},
      {{"identify", "--json", "10.65.0.10", "DX-500", "--key", "HERE-01"}, 0},
  };
  for (const Case& c : cases) {
    const TimedRun r = Dravenix(c.args);
    const std::string what = c.args[0] + " " + c.args[2];
    ASSERT_TRUE(json::accept(r.out)) << what << ":\n" << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(r.status, 0) << what << ":\n" << j.dump(1);
    EXPECT_EQ(j["reachable"], true) << what;
    EXPECT_EQ(j["code"], c.code) << what << ":\n" << j.dump(1);
    EXPECT_EQ(j["device"]["mac"], "02:65:00:00:00:10") << what;
    EXPECT_LT(r.seconds, kBroadcastSeconds - 2) << what << ": waited for the broadcast";
  }
}

// Twenty responders answer every question 2.5 s late: asked one after the
// other they cost a wait each (over 40 s); asked at once, one.
TEST_F(Truth, AnUnknownMacCostsOneUnicastWaitNotOnePerResponder) {
  const TimedRun r = Dravenix({"identify", "--json", "10.65.0.10", "DX-500", "--mac", "02:65:00:00:09:99"});
  ASSERT_TRUE(json::accept(r.out)) << r.out;
  const json j = json::parse(r.out);
  EXPECT_EQ(r.status, 1) << j.dump(1);
  EXPECT_EQ(j["code"], DRAVENIX_DIAGCODE_NOT_FOUND);
  EXPECT_EQ(j["reachable"], false);
  const std::string next = j["next"].get<std::string>();
  EXPECT_NE(next.find("10.65.0.10 has the MAC 02:65:00:00:00:10, not 02:65:00:00:09:99"), std::string::npos) << next;
  EXPECT_NE(next.find("no device with the MAC 02:65:00:00:09:99 answered"), std::string::npos) << next;
  EXPECT_LT(r.seconds, 20.0) << "the second-MAC questions went one at a time";
}

TEST_F(Truth, AnAddressThatAnswersPingButNotSnmpIsNamedSo) {
  const TimedRun r = Dravenix({"diagnose", "--json", "printer-quiet", "DX-600"});
  ASSERT_TRUE(json::accept(r.out)) << r.out;
  const json j = json::parse(r.out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(j["reachable"], false);
  EXPECT_NE(j["next"].get<std::string>().find("10.65.0.20 answers ping but not SNMP"), std::string::npos)
      << j.dump(1);
  ExpectSchema(r.out, "diagnose");
}

// Through the C export, which keeps the full broadcast: an empty model names
// no model, so of the devices that answered, the one at the target is meant.
TEST_F(Truth, AnEmptyModelDiagnosesTheDeviceAtTheTarget) {
  DiagHandle h = nullptr;
  ASSERT_EQ(InitDiagnosis(&h), 1);
  struct Case {
    const char* target;
    int32_t code;
    const char* ip;  // info.ip when a device was settled on
  } cases[] = {
      {"10.65.0.10", 0, "10.65.0.10"},
      {"printer-here", DRAVENIX_DIAGCODE_NAME_DIFFERS, "10.65.0.10"},
      // Nothing at the target, and nothing to tell the others apart.
      {"10.65.0.99", DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS, ""},
  };
  for (const Case& c : cases) {
    int32_t code = 99, type = 99;
    char name[64] = "junk";
    DiagDeviceInfo info{};
    EXPECT_EQ(DoDiagnosis(c.target, "", &code, name, &type, &info, h), 0) << c.target;
    EXPECT_EQ(code, c.code) << c.target;
    EXPECT_STREQ(info.ip, c.ip) << c.target;
  }
  QuitDiagnosis(h);
}

// Names as received, NUL and all, up to 255 bytes; a longer text is cut
// there and says so.
TEST_F(Truth, DeviceTextsAreWholeOrMarkedAsCut) {
  const TimedRun search = Dravenix({"search", "--json", "--wait", "3"});
  ASSERT_TRUE(json::accept(search.out)) << search.out;
  ExpectSchema(search.out, "search");
  const json j = json::parse(search.out);
  bool seen60 = false, seen61 = false;
  for (const json& d : j["devices"]) {
    if (d["mac"] == "02:65:00:00:00:60") {
      seen60 = true;
      EXPECT_EQ(d["nodeName"], std::string("PRN\0\xef\xbf\xbd" "A", 8)) << "NUL kept, 0xff as U+FFFD";
      EXPECT_EQ(d["location"], std::string(255, 'L'));
      EXPECT_EQ(d["cutTexts"], json::array({"location"}));
    } else if (d["mac"] == "02:65:00:00:00:61") {
      seen61 = true;
      EXPECT_EQ(d["nodeName"], std::string(100, 'N'));
      EXPECT_FALSE(d.contains("cutTexts"));
    }
  }
  EXPECT_TRUE(seen60 && seen61) << j.dump(1);

  const ToolResult table = RunTool({"/bin/sh", "-c", std::string("'") + DRAVENIX_CLI + "' search --wait 3 2>/dev/null"});
  EXPECT_NE(table.output.find("PRN\\x00\\xFFA"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find(std::string(255, 'L') + "\u2026"), std::string::npos) << table.output;

  // A name other than the device's own: the verdict's text is that node name.
  const TimedRun diagnose = Dravenix({"diagnose", "--json", "printer-long", "DX-810"});
  ASSERT_TRUE(json::accept(diagnose.out)) << diagnose.out;
  const json v = json::parse(diagnose.out);
  EXPECT_EQ(v["code"], DRAVENIX_DIAGCODE_NAME_DIFFERS) << v.dump(1);
  EXPECT_EQ(v["device"]["nodeName"], std::string(100, 'N'));
  EXPECT_EQ(v["name"], std::string(100, 'N'));
}

}  // namespace
}  // namespace dravenix::test
