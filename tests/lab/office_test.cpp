// The office of scenarios/office.json: the main paths of the tool on it.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/lab_fixture.h"
#include "support/run_command.h"

namespace dravenix::test {
namespace {

using json = nlohmann::json;

class Office : public LabTest {};

TEST_F(Office, TheSearchListsEveryPrinterAndSaysWhereEachStands) {
  const CommandResult r = RunCommand({DRAVENIX_CLI, "search", "--json"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["devices"].size(), 19u) << "twenty printers, two of them one MAC";
  EXPECT_EQ(j["droppedAnswers"], 0);
  EXPECT_EQ(j["skippedInterfaces"], 0);
  std::map<std::string, int> states;
  for (const json& d : j["devices"]) {
    // Counts rows per state; only factory (2) and linkLocal (1) are checked, other state counts
    // are not constrained.
    ++states[d["state"].get<std::string>()];
    if (d["mac"] == "02:0f:00:00:02:30") {
      EXPECT_EQ(d["otherAddresses"], json::array({"10.32.0.31"}));
    }
  }
  EXPECT_EQ(states["factory"], 2);
  EXPECT_EQ(states["linkLocal"], 1);
  // The shared MAC must also be reported on standard error, not only merged in the JSON.
  EXPECT_NE(r.err.find("MAC 02:0f:00:00:02:30 answered from"), std::string::npos) << r.err;
}

TEST_F(Office, ANameOtherThanThePrintersOwnIsDiagnosedAsTheDeviceThere) {
  const CommandResult r = RunCommand({DRAVENIX_CLI, "diagnose", "--json", "printer-lobby", "DX-410"});
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["reachable"], true);
  // A DX-410 is asked for under printer-lobby; the run still exits 0, reachable, and the hint must
  // point to 10.31.0.10.
  EXPECT_NE(j["next"].get<std::string>().find("answers at 10.31.0.10"), std::string::npos) << j.dump(1);
}

// Also when several printers of the model answer elsewhere.
TEST_F(Office, ANameThatPointsWhereNothingAnswersSaysSo) {
  for (const char* model : {"DX-170 slow", "DX-410"}) {
    const CommandResult r = RunCommand({DRAVENIX_CLI, "diagnose", "--json", "printer-gone", model});
    // Exit status 1 and reachable false; rfind(text, 0) == 0 requires the hint to start with the
    // quoted text, whatever follows it.
    EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["reachable"], false);
    EXPECT_EQ(j["next"].get<std::string>().rfind("the name printer-gone resolves to 10.33.0.99, where nothing answers", 0),
              0u)
        << model << ": " << j.dump(1);
  }
}

// Only the printers answer ping in the office: an address the lab answers for
// by itself would leave nothing to recommend.
TEST_F(Office, RecommendFindsAnAddressNoPrinterUses) {
  const CommandResult r = RunCommand({DRAVENIX_CLI, "recommend", "--json"});
  ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
  const std::string address = json::parse(r.out)["ipAddress"].get<std::string>();
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(address.rfind("10.31.0.", 0), 0u) << address << ": not in the first adapter's subnet";
  const CommandResult search = RunCommand({DRAVENIX_CLI, "search", "--json"});
  // Only each device's ipAddress is compared with the recommended address.
  for (const json& d : json::parse(search.out)["devices"]) EXPECT_NE(d["ipAddress"], address) << d.dump();
}

}  // namespace
}  // namespace dravenix::test
