// Device record helpers, the model-list split and the list's de-duplication.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/device_record.h"
#include "discovery/headless_search.h"
#include "discovery/search_engine.h"
#include "platform/sockets.h"

namespace dravenix::discovery {
namespace {

TEST(ExtractModelName, TakesTheTextAfterMdlUpToTheSemicolon) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"MFG:X;CMD:Y;MDL:ABC 123;CLS:PRINTER;", "ABC 123"},
      {"MDL:ABC", "ABC"},
      {"no model here", "no model here"},
      {"MFG:X;MDL:;", ""},
      {"MDL:A;MDL:B;", "A"},
      {" MDL: spaced ;", " spaced "},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    ExtractModelName(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(FormatMacText, LowerCaseWithColons) {
  platform::SocketsStart();
  DeviceRecord r;
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAB, 0xCD, 0xEF};
  std::memcpy(r.macAddress, mac, 6);
  EXPECT_EQ(FormatMacText(r), "00:11:22:ab:cd:ef");
  platform::SocketsStop();
}

TEST(IsLinkLocalMismatch, DeviceLinkLocalBehindAnInterfaceThatIsNot) {
  const struct {
    const char* device;
    uint32_t local;
    int expected;
  } cases[] = {
      {"169.254.10.20", 0xC0A80005u, 1},  // behind 192.168.0.5
      {"169.254.10.20", 0xA9FE0304u, 0},  // behind 169.254.3.4
      {"169.254.0.1", 0x0A000001u, 1},    // first address of the range
      {"169.254.255.254", 0x0A000001u, 1},
      {"169.254.0.0", 0x0A000001u, 0},    // outside the range
      {"169.254.255.255", 0x0A000001u, 0},
      {"10.0.0.5", 0x0A000001u, 0},
      {"garbage", 0x0A000001u, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLinkLocalMismatch(c.device, c.local), c.expected) << c.device;
}

TEST(SplitModelList, LimitsSeparatorsAndTheRest) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    char separator;
    int32_t limit;
    V entries;
  } cases[] = {
      {"ABC DEF", ' ', 2, {"ABC", "DEF"}},
      {"ABC DEF", ' ', 0, {}},
      {"ABC DEF", ' ', -1, {}},
      {"", ' ', 5, {}},
      {"A B C", ' ', 1, {"A", "B", "C"}},
      {"A B C D", ' ', 1, {"A", "B", "C D"}},  // the rest keeps its separator
      {"A  B", ' ', 5, {"A", "", "B"}},        // two separators in a row
      {"A,B C", ',', 5, {"A", "B C"}},
      {"A B", '\0', 5, {"A B"}},               // separator zero: one entry
      {"A B ", ' ', 5, {"A", "B", ""}},        // a trailing separator gives an empty entry
      {"ONE", ' ', 1, {"ONE"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitModelList(c.text, c.separator, c.limit), c.entries)
        << "'" << c.text << "' limit " << c.limit;
}

TEST(DeviceList, OneRecordPerMacTheFirstAnswerDecides) {
  platform::SocketsStart();
  DeviceList list;
  DeviceRecord first;
  first.ipAddress = "10.11.0.30";
  first.localAddress = 0x0A0B0001u;
  std::memcpy(first.macAddress, "\x02\xd7\x3a\x30\x00\x30", 6);
  DeviceRecord again = first;
  again.ipAddress = "10.22.0.30";
  again.localAddress = 0x0A160001u;
  DeviceRecord other = first;
  other.macAddress[5] = 0x31;

  EXPECT_TRUE(list.AddUnlessListed(first));
  EXPECT_FALSE(list.AddUnlessListed(again));
  EXPECT_TRUE(list.AddUnlessListed(other));
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0).ipAddress, "10.11.0.30");
  EXPECT_EQ(list.At(0).localAddress, 0x0A0B0001u);
  EXPECT_THROW(list.At(2), std::out_of_range);

  list.Clear();  // a new search: the MACs of the last one are forgotten too
  EXPECT_TRUE(list.AddUnlessListed(again));
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.At(0).ipAddress, "10.22.0.30");
  platform::SocketsStop();
}

// A worker's finds taken whole: into an empty list compacted in place, into
// a filled one record by record; either way as AddUnlessListed would list them.
TEST(DeviceList, AddAllListsAsAddUnlessListedWould) {
  auto at = [](const char* ip, uint8_t mac) {
    DeviceRecord r;
    r.ipAddress = ip;
    r.macAddress[5] = mac;
    return r;
  };
  DeviceList list;
  list.AddAll({at("10.0.0.1", 1), at("10.0.0.2", 2), at("10.0.0.1", 1), at("10.0.0.9", 1), at("10.0.0.3", 3)});
  list.AddAll({at("10.0.0.4", 4), at("10.0.0.8", 2), at("10.0.0.3", 3)});
  std::vector<std::string> ips;
  for (const DeviceRecord& r : list.Records()) ips.push_back(r.ipAddress);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
  EXPECT_EQ(list.OtherAddresses(0), (std::vector<std::string>{"10.0.0.9"}));
  EXPECT_EQ(list.OtherAddresses(1), (std::vector<std::string>{"10.0.0.8"}));
  EXPECT_TRUE(list.OtherAddresses(2).empty());
  EXPECT_TRUE(list.Contains(list.At(3).macAddress));
}

// Devices reported while the broadcasts still run. The fake plays a script:
// each step is one answer taken on one local address's worker, the steps in
// the script's order across the workers.
class ScriptedNetwork : public SearchNetwork {
 public:
  struct Step {
    std::string local;
    std::string ip;
    uint8_t mac;
  };
  explicit ScriptedNetwork(std::vector<Step> script) : script_(std::move(script)) {}

  std::vector<std::string> LocalAddresses() override { return {"10.1.0.1", "10.2.0.1"}; }
  BroadcastFinds Broadcast(const std::string& local, uint32_t extraMask, int32_t wait) override {
    return Broadcast(local, extraMask, wait, nullptr, AnswerSink());
  }
  BroadcastFinds Broadcast(const std::string& local, uint32_t, int32_t, const std::atomic<bool>*,
                           const AnswerSink& onAnswer) override {
    BroadcastFinds finds;
    for (size_t i = 0; i < script_.size(); ++i) {
      if (script_[i].local != local) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      // Bounded: a broken search must fail the test, not hang it.
      if (!turn_.wait_for(lock, std::chrono::seconds(10), [&] { return next_ == i; })) break;
      lock.unlock();
      DeviceRecord r;
      r.ipAddress = script_[i].ip;
      r.macAddress[5] = script_[i].mac;
      finds.devices.push_back(r);
      if (onAnswer) onAnswer(r);
      lock.lock();
      ++next_;
      turn_.notify_all();
    }
    return finds;
  }
  int ProbeInterfaceKind(const DeviceRecord&, int32_t*) override { return 0; }
  AskResult AskInteger(const std::string&, const char*, int32_t*) override { return AskResult::NoAnswer; }

 private:
  std::vector<Step> script_;
  std::mutex mutex_;
  std::condition_variable turn_;
  size_t next_ = 0;
};

TEST(OnDevice, OncePerMacInArrivalOrderWhileTheBroadcastsRun) {
  // MAC 1 answers again on the same worker and through the other interface;
  // MAC 2 comes first through the second interface.
  ScriptedNetwork network({{"10.1.0.1", "10.1.0.5", 1},
                           {"10.2.0.1", "10.2.0.7", 2},
                           {"10.1.0.1", "10.1.0.5", 1},
                           {"10.1.0.1", "10.1.0.8", 2},
                           {"10.2.0.1", "10.2.0.5", 1},
                           {"10.2.0.1", "10.2.0.9", 3}});
  SearchQuery query;
  std::vector<std::string> reported;
  std::atomic<bool> inside{false}, returned{false};
  query.onDevice = [&](const DeviceRecord& r) {
    EXPECT_FALSE(inside.exchange(true)) << "two calls at once";
    EXPECT_FALSE(returned.load()) << "called after the search returned";
    reported.push_back(r.ipAddress);
    inside.store(false);
  };
  const SearchRun run = FindDevices(query, network);
  returned.store(true);
  EXPECT_EQ(reported, (std::vector<std::string>{"10.1.0.5", "10.2.0.7", "10.2.0.9"}));
  // The run's list is in interface order: MAC 2 as the first interface saw it.
  ASSERT_EQ(run.devices.Size(), 3u);
  EXPECT_EQ(run.devices.At(1).ipAddress, "10.1.0.8");
}

// A network that only reports when its wait ends still reports each device once.
TEST(OnDevice, ANetworkThatCannotReportEarlyReportsAtTheEnd) {
  // Only the three-argument Broadcast is the network's own here.
  class Plain : public SearchNetwork {
   public:
    std::vector<std::string> LocalAddresses() override { return {"10.1.0.1"}; }
    BroadcastFinds Broadcast(const std::string&, uint32_t, int32_t) override {
      BroadcastFinds finds;
      for (const int mac : {4, 5, 4}) {
        DeviceRecord r;
        r.macAddress[5] = static_cast<uint8_t>(mac);
        r.ipAddress = "10.1.0." + std::to_string(mac);
        finds.devices.push_back(r);
      }
      return finds;
    }
    int ProbeInterfaceKind(const DeviceRecord&, int32_t*) override { return 0; }
    AskResult AskInteger(const std::string&, const char*, int32_t*) override { return AskResult::NoAnswer; }
  } network;
  SearchQuery query;
  std::vector<std::string> reported;
  query.onDevice = [&](const DeviceRecord& r) { reported.push_back(r.ipAddress); };
  EXPECT_EQ(FindDevices(query, network).devices.Size(), 2u);
  EXPECT_EQ(reported, (std::vector<std::string>{"10.1.0.4", "10.1.0.5"}));
}

TEST(OnDevice, WhatTheReceiverThrowsFailsTheSearch) {
  ScriptedNetwork network({{"10.1.0.1", "10.1.0.5", 1}});
  SearchQuery query;
  query.onDevice = [](const DeviceRecord&) { throw std::runtime_error("receiver failed"); };
  EXPECT_THROW(FindDevices(query, network), std::runtime_error);
}

}  // namespace
}  // namespace dravenix::discovery
