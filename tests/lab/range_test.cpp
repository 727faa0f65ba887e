// `dravenix search --range` across a router: devices behind it found once
// each by unicast, the broadcast staying on its own segment, the pace seen
// on the link to the router, refusals that send nothing, the stream and
// Ctrl-C output read as JSON.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dravenix_range.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using nlohmann::json;

const std::string kRemote = "10.82.0.0/22";
const std::string kLocal = "10.81.0.0/24";

// A program's standard output only (standard error goes nowhere), and its
// exit status; SIGINT after `interruptMs` when above 0. `onOutput` sees the
// output so far after each read, while the program runs.
ToolResult Watched(const std::vector<std::string>& argv, int interruptMs,
                   const std::function<void(const std::string&, pid_t)>& onOutput) {
  ToolResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  close(fds[1]);
  std::thread interrupter;
  if (interruptMs > 0)
    interrupter = std::thread([pid, interruptMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(interruptMs));
      kill(pid, SIGINT);
    });
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) {
      result.output.append(buf, static_cast<size_t>(n));
      if (onOutput) onOutput(result.output, pid);
    } else if (errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (interrupter.joinable()) interrupter.join();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The tool, watched.
ToolResult Stdout(const std::vector<std::string>& args, int interruptMs = 0,
                  const std::function<void(const std::string&, pid_t)>& onOutput = nullptr) {
  std::vector<std::string> argv{DRAVENIX_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return Watched(argv, interruptMs, onOutput);
}

long Counter(const std::string& path) {
  std::ifstream in(path);
  long v = -1;
  in >> v;
  return v;
}

std::map<std::string, json> ByMac(const json& devices) {
  std::map<std::string, json> out;
  for (const json& d : devices) {
    EXPECT_EQ(out.count(d["mac"].get<std::string>()), 0u) << "two rows for " << d["mac"];
    out[d["mac"].get<std::string>()] = d;
  }
  return out;
}

bool MatchesSchema(const std::string& text, const std::string& definition) {
  const ToolResult check = CheckSchema(DRAVENIX_JSON_SCHEMA, text, definition);
  EXPECT_EQ(check.status, 0) << check.output;
  return check.status == 0;
}

class RangeLab : public LabTest {};

TEST_F(RangeLab, RemoteDevicesOnceEachLocalOnesFoundBothWays) {
  const ToolResult run = Stdout({"search", "--json", "--wait", "1", "--rate", "5000", "--range", kRemote, "--range", kLocal});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(json::accept(run.output)) << run.output;
  EXPECT_TRUE(MatchesSchema(run.output, "search"));
  const json j = json::parse(run.output);
  const auto rows = ByMac(j["devices"]);
  // The device at two addresses is one row; the silent one is none.
  ASSERT_EQ(rows.size(), 5u) << j.dump(1);
  EXPECT_EQ(j["count"], 5);
  for (const char* mac : {"02:81:00:00:00:21", "02:81:00:00:00:22"}) {
    ASSERT_TRUE(rows.count(mac)) << mac;
    EXPECT_EQ(rows.at(mac)["foundBy"], "both");
    EXPECT_EQ(rows.at(mac)["localAddress"], "10.81.0.1");
  }
  for (const char* mac : {"02:82:00:00:00:10", "02:82:00:00:00:11", "02:82:00:00:00:12"}) {
    ASSERT_TRUE(rows.count(mac)) << mac;
    EXPECT_EQ(rows.at(mac)["foundBy"], "range");
    EXPECT_EQ(rows.at(mac)["localAddress"], "") << "no host interface saw it";
  }
  EXPECT_EQ(rows.at("02:82:00:00:00:11")["ipAddress"], "10.82.1.11");
  EXPECT_EQ(rows.at("02:82:00:00:00:10")["location"], "Annex");

  // The broadcast alone stays on the host's segments: nothing behind the router.
  const json alone = json::parse(Stdout({"search", "--json", "--wait", "1"}).output);
  const auto local = ByMac(alone["devices"]);
  EXPECT_EQ(local.size(), 2u) << alone.dump(1);
  for (const auto& [mac, d] : local) {
    EXPECT_EQ(mac.rfind("02:81:", 0), 0u) << mac;
    EXPECT_EQ(d["foundBy"], "broadcast");
  }
}

TEST_F(RangeLab, BadRangesExitTwoAndSendNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--range", "10.82.0"},            {"--range", "10.82.0.0/33"},     {"--range", "10.82.0.0/"},
      {"--range", "10.82.0.010"},        {"--range", "10.82.0.0/08"},     {"--range", "10.82.0.0/22x"},
      {"--range", "10.0.0.0/15"},        {"--range", "0.0.0.0/8"},        {"--range", "0.1.2.3"},
      {"--range", "127.0.0.1"},          {"--range", "126.0.0.0/7"},      {"--range", "224.0.0.1"},
      {"--range", "239.255.255.255/32"}, {"--range", "240.0.0.1"},        {"--range", "255.255.255.255"},
      {"--range", "10.82.0.0/22", "--range", "10.82.1.0/24"},  // overlapping
      {"--range", "0.0.0.0/0", "--force"},
      {"--range", "10.0.0.0/7", "--force"},  // beyond a /8 even forced
      {"--range", "10.82.0.0/22", "--rate", "0"},
      {"--range", "10.82.0.0/22", "--rate", "100001"},
      {"--range", "10.82.0.0/22", "-r", "11"},
      {"--rate", "100"},  // without a range
  };
  for (const auto& extra : cases) {
    std::vector<std::string> args = {"search", "--wait", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string line;
    for (const auto& a : extra) line += a + " ";
    const long before = SentSoFar();
    const ToolResult r = Stdout(args);
    EXPECT_EQ(r.status, 2) << line << "\n" << r.output;
    EXPECT_EQ(r.output, "") << line;
    EXPECT_EQ(SentSoFar(), before) << line << " sent something";
  }
}

// A range the host has no route to cannot be asked: the search fails, in
// every output form, rather than report an empty range.
TEST_F(RangeLab, ARangeThatCannotBeAskedFailsTheSearch) {
  for (const std::string form : {"", "--json", "--stream"}) {
    std::vector<std::string> args = {"search", "--wait", "1", "--range", "10.99.0.0/30"};
    if (!form.empty()) args.push_back(form);
    const ToolResult r = Stdout(args);
    EXPECT_EQ(r.status, 1) << form << "\n" << r.output;
    if (form == "--json") {
      EXPECT_EQ(json::parse(r.output)["result"], -64) << r.output;
    }
    if (form == "--stream") {
      const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
      EXPECT_EQ(json::parse(last)["result"], -64) << r.output;
    }
  }
}

// The datagrams on the link to the router, counted every 20 ms: every
// address asked, no quarter second much above the pace.
TEST_F(RangeLab, PaceHoldsOnTheLinkToTheRouter) {
  const char* routerNs = std::getenv("DRAVENIX_LAB_ROUTER_NS_2");
  ASSERT_NE(routerNs, nullptr);
  const std::string uplink = "/sys/class/net/h2/statistics/tx_packets";
  auto routerSent = [&] {
    const ToolResult r = RunTool({"ip", "netns", "exec", routerNs, "cat", "/sys/class/net/l2/statistics/tx_packets"});
    return std::atol(r.output.c_str());
  };
  const long routerBefore = routerSent();
  std::atomic<bool> done{false};
  const long uplinkBefore = Counter(uplink);
  std::vector<std::pair<double, long>> samples;
  std::thread sampler([&] {
    const auto start = std::chrono::steady_clock::now();
    while (!done) {
      samples.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                           Counter(uplink));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const int rate = 1000;
  const ToolResult run = Stdout({"search", "--json", "--wait", "1", "--rate", std::to_string(rate), "--range", kRemote});
  done = true;
  sampler.join();
  ASSERT_EQ(run.status, 0);
  const long asked = 1022;  // a /22 without its network and broadcast addresses
  ASSERT_GE(samples.size(), 10u);
  EXPECT_GE(Counter(uplink) - uplinkBefore, asked);
  // All but the one to the router's own address (10.82.0.1) crossed it.
  EXPECT_GE(routerSent() - routerBefore, asked - 1) << "the requests crossed the router";
  // A window of 250 ms holds at most the pace's share, one burst and some slack.
  long worst = 0;
  for (size_t a = 0; a < samples.size(); ++a)
    for (size_t b = a; b < samples.size() && samples[b].first - samples[a].first <= 0.25; ++b)
      worst = std::max(worst, samples[b].second - samples[a].second);
  EXPECT_LE(worst, static_cast<long>(rate * 0.25 * 1.5) + 64) << "datagrams in the busiest 250 ms";
  EXPECT_GT(worst, static_cast<long>(rate * 0.25 * 0.5)) << "the pace was far slower than asked";
}

std::vector<json> Lines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(json::accept(line)) << line;
    if (json::accept(line)) lines.push_back(json::parse(line));
  }
  return lines;
}

// Devices come as their answers do, the broadcast's as well as the range's:
// every device line before the end line, each MAC once, and the first line
// while the broadcast still waits (read from the running tool).
TEST_F(RangeLab, StreamPrintsEachDeviceAsItIsKnown) {
  const ToolResult run = Stdout({"search", "--stream", "--wait", "2", "--rate", "5000", "--range", kRemote});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<json> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 6u) << run.output;  // three remote, two local, the end
  std::map<std::string, std::string> by;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["type"], "device");
    EXPECT_TRUE(MatchesSchema(lines[i].dump(), "streamDevice"));
    EXPECT_EQ(by.count(lines[i]["mac"]), 0u) << "twice: " << lines[i];
    by[lines[i]["mac"]] = lines[i]["foundBy"];
  }
  for (const char* mac : {"02:82:00:00:00:10", "02:82:00:00:00:11", "02:82:00:00:00:12"}) EXPECT_EQ(by[mac], "range");
  for (const char* mac : {"02:81:00:00:00:21", "02:81:00:00:00:22"}) EXPECT_EQ(by[mac], "broadcast");
  EXPECT_TRUE(MatchesSchema(lines.back().dump(), "streamEnd"));
  EXPECT_EQ(lines.back()["devices"], 5);
  EXPECT_EQ(lines.back()["interrupted"], false);
}

// The broadcast alone, waiting ten seconds: its first device line is read
// while the tool still runs; Ctrl-C then cuts the wait short, the stream ends
// with its end line and the tool exits 130.
TEST_F(RangeLab, BroadcastDevicesStreamBeforeTheWaitEndsAndCtrlCEndsIt) {
  bool runningAtFirstLine = false, sent = false;
  const auto start = std::chrono::steady_clock::now();
  const ToolResult run = Stdout({"search", "--stream", "--wait", "10"}, 0, [&](const std::string& out, pid_t pid) {
    if (sent || out.find('\n') == std::string::npos) return;
    int status = 0;
    runningAtFirstLine = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGINT);
    sent = true;
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the wait was not cut short";
  EXPECT_TRUE(runningAtFirstLine) << "the first device came only when the search had ended";
  EXPECT_EQ(run.status, 130) << run.output;
  const std::vector<json> lines = Lines(run.output);
  ASSERT_GE(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines.front()["type"], "device");
  EXPECT_EQ(lines.front()["foundBy"], "broadcast");
  EXPECT_EQ(lines.back()["type"], "end");
  EXPECT_EQ(lines.back()["interrupted"], true);
  EXPECT_TRUE(MatchesSchema(lines.back().dump(), "streamEnd"));
}

// On a terminal (script's pseudo-terminal) the table's rows come as the
// answers do: a device's row is on the screen while the broadcast still
// waits, under one header, and the count follows when the search ends.
TEST_F(RangeLab, TableRowsAppearOnATerminalAsAnswersArrive) {
  bool runningAtFirstRow = false, seen = false;
  const std::string command = std::string(DRAVENIX_CLI) + " search --wait 4";
  const ToolResult run = Watched({"script", "-qfec", command, "/dev/null"}, 0, [&](const std::string& out, pid_t pid) {
    if (seen || out.find("LOCAL-A") == std::string::npos) return;
    int status = 0;
    runningAtFirstRow = waitpid(pid, &status, WNOHANG) == 0;
    seen = true;
  });
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(runningAtFirstRow) << "the first row came only when the search had ended";
  size_t headers = 0;
  for (size_t at = run.output.find("NAME "); at != std::string::npos; at = run.output.find("NAME ", at + 1)) ++headers;
  EXPECT_EQ(headers, 1u) << run.output;
  EXPECT_NE(run.output.find("LOCAL-B"), std::string::npos);
  EXPECT_NE(run.output.find("2 device(s) found"), std::string::npos) << run.output;
}

// Ctrl-C a second into a five-second scan: what was found, as JSON, and 130.
TEST_F(RangeLab, CtrlCPrintsWhatWasFoundAsJson) {
  const ToolResult whole = Stdout({"search", "--json", "--wait", "1", "--rate", "200", "--range", kRemote}, 1500);
  EXPECT_EQ(whole.status, 130);
  ASSERT_TRUE(json::accept(whole.output)) << whole.output;
  const auto rows = ByMac(json::parse(whole.output)["devices"]);
  EXPECT_TRUE(rows.count("02:82:00:00:00:10")) << "asked in the first tenth of a second";
  EXPECT_FALSE(rows.count("02:82:00:00:00:12")) << "asked after four seconds";

  const ToolResult stream = Stdout({"search", "--stream", "--wait", "1", "--rate", "200", "--range", kRemote}, 1500);
  EXPECT_EQ(stream.status, 130);
  const std::vector<json> lines = Lines(stream.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["type"], "end");
  EXPECT_EQ(lines.back()["interrupted"], true);
  std::map<std::string, int> seen;
  for (const json& line : lines) ++seen[line.value("mac", std::string())];
  EXPECT_EQ(seen["02:82:00:00:00:10"], 1);
  EXPECT_EQ(seen["02:82:00:00:00:12"], 0);
}

// Ctrl-C during the broadcast's wait, no range: the wait is cut short and the
// devices it had are printed as one JSON object, marked interrupted.
TEST_F(RangeLab, CtrlCDuringTheBroadcastWaitPrintsJson) {
  const auto start = std::chrono::steady_clock::now();
  const ToolResult run = Stdout({"search", "--json", "--wait", "10"}, 1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the wait was not cut short";
  EXPECT_EQ(run.status, 130);
  ASSERT_TRUE(json::accept(run.output)) << run.output;
  EXPECT_TRUE(MatchesSchema(run.output, "search"));
  const json j = json::parse(run.output);
  EXPECT_EQ(j["interrupted"], true);
  const auto rows = ByMac(j["devices"]);
  EXPECT_EQ(rows.size(), 2u) << j.dump(1);
  EXPECT_TRUE(rows.count("02:81:00:00:00:21"));
}

// The library's range search through its C export.
struct Seen {
  std::vector<DravenixRangeDevice> devices;
  size_t stopAfter = 0;  // 0: never
};

int32_t DRAVENIX_CALL Collect(const DravenixRangeDevice* device, void* context) {
  Seen* seen = static_cast<Seen*>(context);
  seen->devices.push_back(*device);
  return seen->stopAfter != 0 && seen->devices.size() >= seen->stopAfter ? 1 : 0;
}

TEST_F(RangeLab, LibraryExportFindsTheRemoteDevices) {
  const std::string ranges = kRemote + ", " + kLocal;
  DravenixRangeSettings settings{ranges.c_str(), 0, 5000, 1, 0};
  Seen seen;
  DravenixRangeDevice list[2] = {};
  int32_t found = -1;
  ASSERT_EQ(SearchRanges(&settings, Collect, &seen, list, 2, &found), 0);
  EXPECT_EQ(found, 5);
  ASSERT_EQ(seen.devices.size(), 5u);
  // The list holds the first two, in the order the callback saw them.
  EXPECT_STREQ(list[0].mac, seen.devices[0].mac);
  EXPECT_STREQ(list[1].mac, seen.devices[1].mac);
  std::map<std::string, DravenixRangeDevice> byMac;
  for (const auto& d : seen.devices) EXPECT_TRUE(byMac.emplace(d.mac, d).second) << d.mac;
  ASSERT_TRUE(byMac.count("02:82:00:00:00:10"));
  const DravenixRangeDevice& a = byMac["02:82:00:00:00:10"];
  EXPECT_STREQ(a.nodeName, "REMOTE-A");
  EXPECT_STREQ(a.modelName, "DX-410");
  EXPECT_STREQ(a.location, "Annex");
  EXPECT_EQ(a.productCode, 4352);
  EXPECT_EQ(a.nodeType, 1);

  // The callback ends it at the first device.
  Seen first;
  first.stopAfter = 1;
  DravenixRangeSettings slow{kRemote.c_str(), 0, 100, 1, 0};  // ten seconds when not ended
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SearchRanges(&slow, Collect, &first, nullptr, 0, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Fast enough that more answers wait when it says stop: none reaches it.
  Seen once;
  once.stopAfter = 1;
  ASSERT_EQ(SearchRanges(&settings, Collect, &once, nullptr, 0, &found), 0);
  EXPECT_EQ(once.devices.size(), 1u);
  EXPECT_EQ(found, 1);

  // Refusals send nothing; missing pointers are refused.
  const struct {
    const char* ranges;
    int32_t force;
    uint32_t rate;
    int32_t wait, retries, result;
  } refused[] = {
      {"10.82.0.0/33", 0, 0, 1, 0, DRAVENIX_RANGE_MALFORMED},
      {"10.0.0.0/12", 0, 0, 1, 0, DRAVENIX_RANGE_TOO_LARGE},
      {"10.82.0.0/22 127.0.0.1", 0, 0, 1, 0, DRAVENIX_RANGE_RESERVED},
      {"10.82.0.0/22", 0, 0, 0, 0, DRAVENIX_RANGE_BAD_SETTINGS},
      {"10.82.0.0/22", 0, 100001, 1, 0, DRAVENIX_RANGE_BAD_SETTINGS},
      {"", 0, 0, 1, 0, DRAVENIX_RANGE_BAD_SETTINGS},
  };
  for (const auto& r : refused) {
    const long before = SentSoFar();
    DravenixRangeSettings s{r.ranges, r.force, r.rate, r.wait, r.retries};
    EXPECT_EQ(SearchRanges(&s, nullptr, nullptr, nullptr, 0, &found), r.result) << r.ranges;
    EXPECT_EQ(found, 0);
    EXPECT_EQ(SentSoFar(), before) << r.ranges;
  }
  EXPECT_EQ(SearchRanges(nullptr, nullptr, nullptr, nullptr, 0, &found), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(SearchRanges(&settings, nullptr, nullptr, nullptr, 0, nullptr), DRAVENIX_NULL_ARGUMENT);
  EXPECT_EQ(SearchRanges(&settings, nullptr, nullptr, nullptr, 3, &found), DRAVENIX_NULL_ARGUMENT);
}

}  // namespace
}  // namespace dravenix::test
