// dravenix get against pysnmp's snmpsimd, a second third-party agent,
// serving a recording of the values real devices hold that stretch an SNMPv1
// codec (support/snmpsim_agent.h). Each object must read as snmpget -v1
// reads it from the same agent. Runs in a private network namespace (root).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/snmpsim_agent.h"

namespace dravenix::test {
namespace {

using namespace snmpsim;

class SnmpsimInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = std::make_unique<SnmpsimAgent>();
    std::string error;
    if (!agent_->Start(&error)) startError_ = error;
  }
  static void TearDownTestSuite() { agent_.reset(); }
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

  static CommandResult Dravenix(std::vector<std::string> args) {
    args.insert(args.begin(), DRAVENIX_CLI);
    return RunCommand(args);
  }
  static CommandResult Snmpget(const std::string& oid) {
    return RunCommand({kSnmpget, "-v1", "-c", "quidam", "-t", "2", "-r", "0", "-On", "-Oq", "-Ot", "-Oe",
                       "127.0.0.1", oid});
  }

 private:
  static inline std::unique_ptr<SnmpsimAgent> agent_;
  static inline std::string startError_;
};

TEST_F(SnmpsimInterop, EachObjectReadsAsSnmpgetReadsIt) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(Numeric(row.oid));
    CommandResult theirs = Snmpget(row.oid);
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    EXPECT_EQ(SnmpgetValue(theirs.out.substr(0, theirs.out.find('\n'))), row.value) << "snmpget: " << theirs.out;

    CommandResult ours = Dravenix({"get", "--json", "--community", "quidam", "127.0.0.1", row.oid});
    ASSERT_EQ(ours.exitStatus, 0) << ours.err << ours.out;
    const json j = json::parse(ours.out);
    ASSERT_EQ(j["varbinds"].size(), 1u);
    const json& vb = j["varbinds"][0];
    EXPECT_EQ(vb["oid"], row.oid);
    EXPECT_EQ(vb["type"], row.type);
    EXPECT_EQ(CliValue(vb), row.value);
  }
}

// All objects in one request: one datagram carries every quirk at once.
TEST_F(SnmpsimInterop, AllObjectsInOneRequest) {
  std::vector<std::string> args = {"get", "--json", "--community", "quidam", "127.0.0.1"};
  for (const Row& row : Rows()) args.push_back(row.oid);
  CommandResult ours = Dravenix(args);
  ASSERT_EQ(ours.exitStatus, 0) << ours.err;
  const json j = json::parse(ours.out);
  ASSERT_EQ(j["varbinds"].size(), Rows().size());
  for (size_t i = 0; i < Rows().size(); ++i) {
    SCOPED_TRACE(Rows()[i].what);
    EXPECT_EQ(CliValue(j["varbinds"][i]), Rows()[i].value);
  }
}

TEST_F(SnmpsimInterop, Counter64IsNoSuchNameForBoth) {
  CommandResult theirs = Snmpget(kCounter64);
  EXPECT_NE(theirs.out.find("noSuchName") == std::string::npos ? theirs.err.find("noSuchName") : 0,
            std::string::npos)
      << theirs.out << theirs.err;

  CommandResult ours = Dravenix({"get", "--json", "--community", "quidam", "127.0.0.1", kCounter64});
  EXPECT_EQ(ours.exitStatus, 1);
  EXPECT_EQ(json::parse(ours.out)["result"], 2) << ours.out;
}

}  // namespace
}  // namespace dravenix::test
