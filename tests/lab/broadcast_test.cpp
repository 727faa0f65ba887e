// The broadcast exchange against simulated devices and net-snmp's snmpd.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sockets.h"
#include "snmp/snmp_request.h"
#include "support/lab_fixture.h"
#include "support/run_command.h"
#include "support/snmpsim_agent.h"

namespace dravenix::test {
namespace {

using namespace dravenix::snmp;

// The objects a search asks every device for.
const char* const kSearchOids[] = {
    "1.3.6.1.4.1.4817.2.3.9.1.1.7.0", "1.3.6.1.2.1.1.5.0",     "1.3.6.1.2.1.2.2.1.6.1",
    "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0",
    "1.3.6.1.4.1.3906.2.3.4.5.2.6.0"};
// Must equal the number of kSearchOids; the records and item arrays are sized by it.
constexpr int kAsked = 7;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each test starts with one request holding all seven search OIDs as NULL varbinds; no target is
// set, since Broadcast takes the destination and the local address itself.
class Broadcasting : public LabTest {
 protected:
  void SetUp() override {
    LabTest::SetUp();
    platform::SocketsStart();
    request_.SetHeader("quidam", kPduGetRequest, SNMP_TRANSPORT_IP, 200);
    std::vector<VarbindRecord> records(kAsked);
    for (int i = 0; i < kAsked; ++i) {
      std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kSearchOids[i]);
      records[i].type = DRAVENIX_TAG_NULL;
    }
    ASSERT_EQ(request_.AddVarbinds(records.data(), kAsked), 1);
  }
  void TearDown() override { platform::SocketsStop(); }

  // Responder indexes by address, in arrival order.
  std::multimap<std::string, int> ByAddress() const {
    std::multimap<std::string, int> out;
    for (int i = 0; i < request_.ResponderCount(); ++i)
      out.emplace(request_.Responders()[static_cast<size_t>(i)].address, i);
    return out;
  }

  SnmpRequest request_;
};

TEST_F(Broadcasting, NoAnswerEndsAfterTheWaitWithNoResponders) {
  const auto start = std::chrono::steady_clock::now();
  // Broadcast(destination, local address, wait seconds) returns 1 once the request is sent, even
  // with no answer; answers show only in ResponderCount.
  EXPECT_EQ(request_.Broadcast("255.255.255.255", "10.22.0.1", 1), 1);  // only a silent device there
  const double waited = SecondsSince(start);
  EXPECT_EQ(request_.ResponderCount(), 0);
  // The full 1 s wait is spent, with less than half a second over.
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 1.5);
}

TEST_F(Broadcasting, KeepsEveryGoodAnswerAndDropsTheRest) {
  // On this segment .21 answers well, .22 answers twice and .24 sends an over-long description;
  // the others send an error status, garbage, a truncated packet or another request id and are
  // dropped, giving 1 + 2 + 1 = 4 responders.
  ASSERT_EQ(request_.Broadcast("255.255.255.255", "10.11.0.1", 2), 1);
  const auto by = ByAddress();
  EXPECT_EQ(by.count("10.11.0.21"), 1u);
  EXPECT_EQ(by.count("10.11.0.22"), 2u) << "a device that answers twice appears twice";
  EXPECT_EQ(by.count("10.11.0.24"), 1u);
  for (const char* dropped : {"10.11.0.23", "10.11.0.25", "10.11.0.26", "10.11.0.27"})
    EXPECT_EQ(by.count(dropped), 0u) << dropped << " (error status, garbage, truncated, other request id)";
  EXPECT_EQ(request_.ResponderCount(), 4);

  // GetResponder copies one responder's records into items in the order of kSearchOids and returns
  // 0 on success.
  ResponderItem items[kAsked]{};
  ASSERT_EQ(request_.GetResponder(by.find("10.11.0.21")->second, items, kAsked), 0);
  EXPECT_STREQ(items[0].address, "10.11.0.21");
  EXPECT_EQ(items[0].errorStatus, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(items[0].value), "MFG:Dravenix;MDL:BC-100;CLS:PRINTER;");
  EXPECT_STREQ(reinterpret_cast<char*>(items[1].value), "B-OK");
  // A 6-byte binary value, compared with memcmp since it holds a zero byte.
  EXPECT_EQ(items[2].length, 6u);
  EXPECT_EQ(std::memcmp(items[2].value, "\x02\xb0\x00\x00\x00\x21", 6), 0);
  EXPECT_EQ(items[3].type, DRAVENIX_TAG_INTEGER);
  // INTEGER values come back in length, as 4352 here, and as 7 in item 6 below, whose value text
  // is left empty.
  EXPECT_EQ(items[3].length, 4352u);
  EXPECT_STREQ(reinterpret_cast<char*>(items[5].value), "Bench 1");
  EXPECT_STREQ(items[6].oid, kSearchOids[6]);
  EXPECT_EQ(items[6].length, 7u) << "an INTEGER 7 item";
  EXPECT_STREQ(reinterpret_cast<char*>(items[6].value), "");
}

TEST_F(Broadcasting, OverLongTextIsCutForNullVarbindsAndSkippedForOctetVarbinds) {
  // Varbinds sent as NULL take any answer; the text is cut to what a record holds.
  ASSERT_EQ(request_.Broadcast("255.255.255.255", "10.11.0.1", 1), 1);
  auto by = ByAddress();
  ASSERT_EQ(by.count("10.11.0.24"), 1u);
  const ResponderResult& cut = request_.Responders()[static_cast<size_t>(by.find("10.11.0.24")->second)];
  ASSERT_EQ(cut.RecordCount(), 7u);
  // Record 4 is the description: it is cut to 255 bytes, with value[255] left as the terminator,
  // so the value buffer holds 256 bytes.
  EXPECT_EQ(cut.Record(4).length, 255u);
  EXPECT_EQ(cut.Record(4).value[255], 0) << "kept terminated";
  size_t offset = 0;
  ResponderResult::View view;
  // NextRecord walks the packed records from offset and fills view; the loop stops after seven
  // records or when NextRecord returns false.
  for (size_t i = 0; i < 7 && cut.NextRecord(offset, view); ++i)
    EXPECT_EQ(view.cut, i == 4) << "only the description is marked as cut, record " << i;

  // Varbinds sent as OCTET STRING skip a longer answer, as a unicast read refuses it.
  SnmpRequest octets;
  // A second request that sends OCTET STRING varbinds, so the device's 300-byte description is
  // skipped instead of cut.
  octets.SetHeader("quidam", kPduGetRequest, SNMP_TRANSPORT_IP, 200);
  std::vector<VarbindRecord> records(kAsked);
  for (int i = 0; i < kAsked; ++i) {
    std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kSearchOids[i]);
    records[i].type = DRAVENIX_TAG_OCTET_STRING;
  }
  ASSERT_EQ(octets.AddVarbinds(records.data(), kAsked), 1);
  ASSERT_EQ(octets.Broadcast("255.255.255.255", "10.11.0.1", 1), 1);
  int index = -1;
  for (int i = 0; i < octets.ResponderCount(); ++i)
    if (std::string(octets.Responders()[static_cast<size_t>(i)].address) == "10.11.0.24") index = i;
  ASSERT_GE(index, 0);
  const ResponderResult& skipped = octets.Responders()[static_cast<size_t>(index)];
  // Six records remain, and record 4 is now the location, the object after the skipped one.
  ASSERT_EQ(skipped.RecordCount(), 6u) << "the 300-byte description is skipped";
  EXPECT_STREQ(skipped.Record(4).oid, kSearchOids[5]) << "the location follows the name directly";

  // Each value stays in the item of its own object; the skipped one is not written.
  ResponderItem items[kAsked];
  // Fills items with 0xAB bytes so any item GetResponder leaves alone reads 0xABABABAB.
  std::memset(items, 0xAB, sizeof items);
  ASSERT_EQ(octets.GetResponder(index, items, kAsked), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(items[1].value), "B-LONG");
  // GetResponder places each record by its own object, so items 5 and 6 keep their objects instead
  // of shifting into the gap at item 4.
  EXPECT_EQ(items[4].type, 0xABABABABu) << "the skipped description's item is not written";
  EXPECT_STREQ(items[5].oid, kSearchOids[5]);
  EXPECT_STREQ(items[6].oid, kSearchOids[6]);
}

TEST_F(Broadcasting, KeepErrorsListsErrorAnswersWithEmptyValues) {
  // BroadcastKeepErrors also keeps answers that carry an error status; that device's answer lists
  // every asked OID with zero length and empty text, and its status 2 is read from item 0.
  ASSERT_EQ(request_.BroadcastKeepErrors("255.255.255.255", "10.11.0.1", 1), 1);
  const auto by = ByAddress();
  ASSERT_EQ(by.count("10.11.0.23"), 1u);
  ResponderItem items[kAsked]{};
  ASSERT_EQ(request_.GetResponder(by.find("10.11.0.23")->second, items, kAsked), 0);
  EXPECT_EQ(items[0].errorStatus, 2);
  for (int i = 0; i < kAsked; ++i) {
    EXPECT_STREQ(items[i].oid, kSearchOids[i]);
    EXPECT_EQ(items[i].length, 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(items[i].value), "");
  }
  EXPECT_EQ(by.count("10.11.0.21"), 1u) << "good answers are kept as well";
}

TEST_F(Broadcasting, LocalAddressThatCannotBeBoundFailsAtOnce) {
  // An address on no local interface and an unparsable one both make Broadcast return 0 without
  // spending the 2 s wait, and leave no responders.
  for (const char* local : {"10.99.0.1", "not-an-address"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request_.Broadcast("255.255.255.255", local, 2), 0) << local;
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_EQ(request_.ResponderCount(), 0);
  }
}

TEST_F(Broadcasting, GetResponderIndexAndRoomChecks) {
  ASSERT_EQ(request_.Broadcast("255.255.255.255", "10.11.0.1", 1), 1);
  ASSERT_GT(request_.ResponderCount(), 0);
  ResponderItem items[kAsked];
  std::memset(items, 0xAB, sizeof items);
  // ResponderCount() and -1 are both out of range and give 1.
  EXPECT_EQ(request_.GetResponder(request_.ResponderCount(), items, kAsked), 1);
  EXPECT_EQ(request_.GetResponder(-1, items, kAsked), 1);
  const int ok = ByAddress().find("10.11.0.21")->second;
  // Room for 3 items where the responder holds 7 records gives 2; the fill pattern shows that
  // nothing was copied.
  EXPECT_EQ(request_.GetResponder(ok, items, 3), 2);
  EXPECT_EQ(items[0].errorStatus, static_cast<int32_t>(0xABABABAB)) << "a refused copy writes nothing";
}

TEST_F(Broadcasting, ToolListsResponders) {
  // The tool lists responders in JSON; their varbinds follow the order of the OIDs given, so 0 is
  // sysName and 1 is the integer object.
  CommandResult r = RunCommand({DRAVENIX_CLI, "broadcast", "--json", "--wait", "1", "--from", "10.11.0.1",
                                kSearchOids[1], kSearchOids[6]});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  bool found = false;
  for (const auto& responder : j["responders"]) {
    if (responder["ipAddress"] != "10.11.0.21") continue;
    found = true;
    EXPECT_EQ(responder["localAddress"], "10.11.0.1");
    EXPECT_EQ(responder["errorStatus"], 0);
    EXPECT_EQ(responder["varbinds"][0]["text"], "B-OK");
    EXPECT_EQ(responder["varbinds"][1]["int"], 7);
  }
  EXPECT_TRUE(found) << r.out;
}

// net-snmp's agent, a third party, in the device namespace of segment 3.
TEST_F(Broadcasting, SnmpdAnswersTheBroadcast) {
  // DRAVENIX_LAB_DEVICE_NS lists device namespaces separated by whitespace; when it is unset it
  // reads as empty and fails the size check.
  std::istringstream names(std::getenv("DRAVENIX_LAB_DEVICE_NS") ? std::getenv("DRAVENIX_LAB_DEVICE_NS") : "");
  std::vector<std::string> deviceNs;
  for (std::string n; names >> n;) deviceNs.push_back(n);
  ASSERT_EQ(deviceNs.size(), 3u);
  const std::string& ns = deviceNs[2];
  // Gives d3 in the third namespace the agent's address; replace does not fail when the address is
  // already there.
  ASSERT_EQ(RunCommand({"/usr/sbin/ip", "-n", ns, "addr", "replace", "10.33.0.5/24", "dev", "d3"}).exitStatus, 0);

  // The process id keeps this folder apart from other runs.
  const std::string dir = "/tmp/dravenix-lab-snmpd-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/snmpd.conf") << "[snmp] persistentDir " << dir << "\n"
                                     << "agentaddress udp:0.0.0.0:161\n"
                                     << "rocommunity quidam\n"
                                     << "sysName snmpd-in-the-lab\n";
  const pid_t agent = fork();
  if (agent == 0) {
    setenv("MIBS", "", 1);
    // ip netns exec runs snmpd inside the device namespace, with no MIBs and only this
    // configuration.
    execl("/usr/sbin/ip", "ip", "netns", "exec", ns.c_str(), "/usr/sbin/snmpd", "-f", "-C", "-c",
          (dir + "/snmpd.conf").c_str(), "-Lf", "/dev/null", "-m", "", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(agent, 0);
  // snmpd lacks the printer objects and would answer noSuchName: ask it what it has.
  SnmpRequest request;
  request.SetHeader("quidam", kPduGetRequest, SNMP_TRANSPORT_IP, 200);
  VarbindRecord records[2]{};
  std::snprintf(records[0].oid, sizeof records[0].oid, "1.3.6.1.2.1.1.5.0");
  std::snprintf(records[1].oid, sizeof records[1].oid, "1.3.6.1.2.1.1.3.0");  // sysUpTime
  records[0].type = records[1].type = DRAVENIX_TAG_NULL;
  ASSERT_EQ(request.AddVarbinds(records, 2), 1);
  bool listed = false;
  // Up to 10 broadcasts of 1 s each give snmpd time to start; the loop ends as soon as the agent
  // is listed.
  for (int attempt = 0; attempt < 10 && !listed; ++attempt) {  // snmpd takes a moment to start
    ASSERT_EQ(request.Broadcast("255.255.255.255", "10.33.0.1", 1), 1);
    for (int i = 0; i < request.ResponderCount(); ++i) {
      const ResponderResult& r = request.Responders()[static_cast<size_t>(i)];
      if (std::string(r.address) != "10.33.0.5") continue;
      listed = true;
      ASSERT_EQ(r.RecordCount(), 2u);
      EXPECT_STREQ(reinterpret_cast<const char*>(r.Record(0).value), "snmpd-in-the-lab");
      EXPECT_EQ(r.Record(1).type, DRAVENIX_TAG_TIMETICKS);
    }
  }
  // Stops and reaps the agent and removes the folder before the final check, so cleanup runs even
  // when the agent never answered.
  kill(agent, SIGTERM);
  waitpid(agent, nullptr, 0);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(listed);
}

// pysnmp's snmpsimd, a second third party, in the device namespace of
// segment 3: every object of its recording comes back from the broadcast as
// snmpget -v1 reads it from the same agent, or cut to what an item holds,
// and marked so.
TEST_F(Broadcasting, SnmpsimdAnswersTheBroadcastAsSnmpgetReadsIt) {
  std::istringstream names(std::getenv("DRAVENIX_LAB_DEVICE_NS") ? std::getenv("DRAVENIX_LAB_DEVICE_NS") : "");
  std::vector<std::string> deviceNs;
  for (std::string n; names >> n;) deviceNs.push_back(n);
  ASSERT_EQ(deviceNs.size(), 3u);
  const std::string& ns = deviceNs[2];
  ASSERT_EQ(RunCommand({"/usr/sbin/ip", "-n", ns, "addr", "replace", "10.33.0.5/24", "dev", "d3"}).exitStatus, 0);
  snmpsim::SnmpsimAgent agent;
  std::string error;
  // Starts snmpsimd listening on all addresses inside the same namespace.
  ASSERT_TRUE(agent.Start(&error, "0.0.0.0:161", ns, "10.33.0.5")) << error;

  std::vector<std::string> args = {DRAVENIX_CLI, "broadcast", "--json", "--community", "quidam",
                                   "--from",     "10.33.0.1", "--wait", "1"};
  for (const snmpsim::Row& row : snmpsim::Rows()) args.push_back(row.oid);
  const CommandResult ours = RunCommand(args);
  ASSERT_EQ(ours.exitStatus, 0) << ours.err;
  const nlohmann::json out = nlohmann::json::parse(ours.out);
  // Points at the matching responder; a later entry for the same address would replace an earlier
  // one.
  const nlohmann::json* answer = nullptr;
  for (const auto& r : out["responders"])
    if (r["ipAddress"] == "10.33.0.5") answer = &r;
  ASSERT_NE(answer, nullptr) << ours.out;
  const nlohmann::json& varbinds = (*answer)["varbinds"];
  ASSERT_EQ(varbinds.size(), snmpsim::Rows().size());

  // The 255-byte room of one item, as the cut description showed earlier.
  constexpr size_t kItemHolds = 255;
  for (size_t i = 0; i < snmpsim::Rows().size(); ++i) {
    const snmpsim::Row& row = snmpsim::Rows()[i];
    SCOPED_TRACE(row.what);
    // snmpget -v1 against the same agent is the reference that each row's value is first checked
    // with.
    const CommandResult theirs = RunCommand({snmpsim::kSnmpget, "-v1", "-c", "quidam", "-t", "2", "-r", "0", "-On",
                                             "-Oq", "-Ot", "-Oe", "10.33.0.5", row.oid});
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    EXPECT_EQ(snmpsim::SnmpgetValue(theirs.out.substr(0, theirs.out.find('\n'))), row.value);
    EXPECT_EQ(varbinds[i]["oid"], row.oid);
    EXPECT_EQ(varbinds[i]["type"], row.type);
    // Longer values must come back as their first 255 characters and flagged as cut, so a
    // 300-character value keeps 255; shorter ones must match whole and not be flagged.
    if (row.value.size() > kItemHolds) {
      EXPECT_EQ(snmpsim::CliValue(varbinds[i]), row.value.substr(0, kItemHolds));
      EXPECT_TRUE(snmpsim::CliCut(varbinds[i]));
    } else {
      EXPECT_EQ(snmpsim::CliValue(varbinds[i]), row.value);
      EXPECT_FALSE(snmpsim::CliCut(varbinds[i]));
    }
  }
}

}  // namespace
}  // namespace dravenix::test
