// Twenty devices fresh out of the box answer from one address, beside a
// sender that floods from that address (scenarios/unboxing.json): every
// device is found, the flood is cut and counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <set>
#include <string>
#include <vector>

#include "dravenix.h"
#include "dravenix_search_stats.h"
#include "support/run_command.h"

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

class Unboxing : public LabTest {};

TEST_F(Unboxing, EveryFactoryFreshDeviceIsFoundBesideAFlood) {
  discovery::WinsockScope sockets;
  discovery::SearchQuery query;
  const discovery::SearchRun run = discovery::FindDevices(query, discovery::RealNetwork());
  ASSERT_EQ(run.status, 0);
  std::set<std::string> names;
  for (const discovery::DeviceRecord& r : run.devices.Records()) names.insert(r.nodeName);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(names.count("FRESH-" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(names.count("HONEST-1") + names.count("HONEST-2"), 2u);
  EXPECT_EQ(names.count("FLOODER"), 1u);
  EXPECT_EQ(run.devices.Size(), 24u) << "the two that share a MAC are one record";
  EXPECT_GT(run.dropped, 100u) << "the flood's repeats were cut and counted";
  EXPECT_EQ(run.skippedInterfaces, 0u);
}

// What a host of the library and a user of the tool see of the same search.
TEST_F(Unboxing, HostsAndTheToolAreToldWhatWasDropped) {
  int32_t count = 0;
  char name[34] = {}, address[18] = {};
  uint32_t capabilities = 0;
  ASSERT_EQ(GetNumOfDeviceEx("", ' ', 0, &count, name, address, &capabilities, 2), 0);
  EXPECT_EQ(count, 24);
  uint64_t dropped = 0;
  uint32_t skipped = 99;
  ASSERT_EQ(GetLastSearchStats(&dropped, &skipped), 0);
  EXPECT_GT(dropped, 100u);
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(GetLastSearchStats(nullptr, nullptr), 0);

  const CommandResult json = RunCommand({DRAVENIX_CLI, "search", "--json"});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["devices"].size(), 24u);
  bool clone = false;
  for (const nlohmann::json& d : j["devices"]) {
    if (d["mac"] != "02:d8:00:00:00:50") continue;
    clone = true;
    EXPECT_EQ(d["ipAddress"], "10.89.0.50") << "the first answer's row";
    EXPECT_EQ(d["otherAddresses"], nlohmann::json::array({"10.89.0.51"}));
  }
  EXPECT_TRUE(clone);
  EXPECT_GT(j["droppedAnswers"].get<uint64_t>(), 100u);
  EXPECT_EQ(j["skippedInterfaces"], 0);

  const CommandResult table = RunCommand({DRAVENIX_CLI, "search"});
  ASSERT_EQ(table.exitStatus, 0) << table.err;
  EXPECT_NE(table.err.find("answer(s) were dropped"), std::string::npos) << table.err;
  EXPECT_NE(table.err.find("MAC 02:d8:00:00:00:50 answered from 10.89.0.50, 10.89.0.51"), std::string::npos)
      << table.err;
  EXPECT_NE(table.out.find("10.89.0.50 +10.89.0.51"), std::string::npos) << table.out;
}

// A host that exits while its search runs on another thread: the search's
// workers still read the library's state while exit destroys statics.
TEST_F(Unboxing, AHostMayExitWhileASearchRuns) {
  for (int round = 0; round < 4; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::thread([] {
        int32_t count = 0;
        char name[34] = {}, address[18] = {};
        uint32_t capabilities = 0;
        GetNumOfDeviceEx("", ' ', 0, &count, name, address, &capabilities, 1);
      }).detach();
      usleep(static_cast<useconds_t>(200000 + round * 250000));  // at the wait's start, middle, end
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
  }
}

// Out of descriptors: the interface whose socket cannot be opened is counted,
// not silently left out.
// The real network, with every descriptor taken while it broadcasts.
class StarvedNetwork : public discovery::SearchNetwork {
 public:
  std::vector<std::string> LocalAddresses() override { return real_.LocalAddresses(); }
  discovery::BroadcastFinds Broadcast(const std::string& local, uint32_t extraMask, int32_t wait) override {
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> held;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    discovery::BroadcastFinds finds = real_.Broadcast(local, extraMask, wait);
    for (int fd : held) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    return finds;
  }
  int ProbeInterfaceKind(const discovery::DeviceRecord& r, int32_t* kind) override {
    return real_.ProbeInterfaceKind(r, kind);
  }
  discovery::AskResult AskInteger(const std::string& a, const char* oid, int32_t* value) override {
    return real_.AskInteger(a, oid, value);
  }

 private:
  discovery::SearchNetwork& real_ = discovery::RealNetwork();
};

TEST_F(Unboxing, AnInterfaceWithoutASocketIsCountedAsSkipped) {
  discovery::SearchQuery query;
  query.waitSeconds = 1;
  StarvedNetwork network;
  const discovery::SearchRun run = discovery::FindDevices(query, network);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.devices.Size(), 0u);
  EXPECT_EQ(run.skippedInterfaces, run.localAddresses.size());
  EXPECT_GE(run.localAddresses.size(), 1u);
}

}  // namespace
}  // namespace dravenix::test
