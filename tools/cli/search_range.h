// The search beyond the host's segments (--range) and its streamed output
// (--stream): the parts of `dravenix search` that run beside the broadcast.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/dravenix_api.h"

namespace dravenix::cli {

struct RangeCliOptions {
  std::vector<std::string> ranges;
  uint32_t rate = 0;  // 0: the library's default
  int retries = 0;
  bool force = false;
  bool stream = false;  // NDJSON: one line per device as it is known, then a summary line
};

// Refuses bad ranges before anything is sent (UsageError, exit 2).
void CheckRangeOptions(const RangeCliOptions& o);

// Ctrl-C while a search runs: the flag is set, the scan ends, what was found is printed.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  static const std::atomic<bool>& Flag();
};

// Lines of a stream, from any thread, each whole. A MAC's first line gives
// the way it was found; when the other way finds it too, one more line says
// "both"; nothing else repeats it.
class StreamWriter {
 public:
  void Device(const api::Device& d);
  void End(const nlohmann::json& summary);
  size_t Written() const { return written_; }

 private:
  std::mutex mutex_;
  size_t written_ = 0;
  struct Seen {
    api::FoundBy by;
    std::string localAddress;
  };
  std::unordered_map<std::string, Seen> seen_;
};

// The device's fields as the search's JSON gives them.
nlohmann::json DeviceJson(const api::Device& d);

// A range scan on a thread of its own, beside the broadcast search.
class RangeScan {
 public:
  RangeScan(const RangeCliOptions& o, const api::SearchOptions& filters,
            std::function<void(const api::Device&)> onDevice);
  ~RangeScan();
  // Waits for the scan's end and hands its result over (once).
  api::RangeSearchResult Join();
  std::atomic<uint64_t> total{0}, asked{0}, answered{0};

 private:
  api::RangeSearchOptions options_;
  api::RangeSearchResult result_;
  std::thread thread_;
};

// Adds the range's devices to the broadcast's: a MAC both found is one row
// found by both; the range's others are rows of their own.
void MergeRangeDevices(api::SearchResult* found, api::RangeSearchResult&& range);

// The names the JSON gives a device's state and how it was found.
const char* StateName(api::DeviceState s);
const char* FoundByName(api::FoundBy by);
// The texts an answer cut, by their keys; empty when none was.
std::vector<std::string> CutTextKeys(const api::Device& d);

}  // namespace dravenix::cli
