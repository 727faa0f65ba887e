/*
 * Backs the range search of the command line. CheckRangeOptions refuses bad range options before
 * anything is sent. InterruptWatch routes Ctrl-C into a flag that the range search reads as its
 * stop signal. RangeScan runs api::RangeSearch on its own thread and exposes its counters.
 * StreamWriter writes devices as JSON lines, dropping repeats by MAC. MergeRangeDevices folds a
 * range result into a broadcast result.
 */
#include "search_range.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <unordered_map>

#include "cli_common.h"

namespace dravenix::cli {
namespace {

// Written by the SIGINT handler and read by RangeScan's search through options_.stop; atomic so
// the handler may store into it.
std::atomic<bool> g_interrupted{false};

extern "C" void OnSearchInterrupt(int) { g_interrupted.store(true); }

}  // namespace

void CheckRangeOptions(const RangeCliOptions& o) {
  if (o.ranges.empty()) {
    // Without --range these options would have no effect, so giving any of them is a usage error.
    if (o.rate != 0 || o.retries != 0 || o.force) throw UsageError{"--rate, --retries and --force go with --range"};
    return;
  }
  uint64_t addresses = 0;
  std::string why;
  const int r = api::CheckRanges(o.ranges, o.force, &addresses, &why);
  // A nonzero result becomes a usage error carrying the library's reason and its number.
  if (r != 0) throw UsageError{"--range: " + why + "; nothing was sent (result " + std::to_string(r) + ")"};
}

// The handler is installed for the watch's lifetime only; the destructor restores the default, so
// a later Ctrl-C ends the process.
InterruptWatch::InterruptWatch() { std::signal(SIGINT, OnSearchInterrupt); }
InterruptWatch::~InterruptWatch() { std::signal(SIGINT, SIG_DFL); }
const std::atomic<bool>& InterruptWatch::Flag() { return g_interrupted; }

nlohmann::json DeviceJson(const api::Device& d) {
  // Device texts may hold bytes that are not UTF-8: dumped with replacement.
  nlohmann::json j{{"nodeName", d.nodeName},       {"ipAddress", d.ipAddress},
                        {"modelName", d.modelName},     {"location", d.location},
                        {"description", d.description}, {"productCode", d.productCode},
                        {"nodeType", d.nodeType},       {"mac", d.mac},
                        {"localAddress", d.localAddress}, {"passedFilters", d.passedFilters},
                        {"state", StateName(d.state)},  {"foundBy", FoundByName(d.foundBy)}};
  const std::vector<std::string> cut = CutTextKeys(d);
  if (!cut.empty()) j["cutTexts"] = cut;
  return j;
}

void StreamWriter::Device(const api::Device& d) {
  // The lock serializes Device and End, so output lines never interleave and seen_ stays
  // consistent across threads.
  std::lock_guard<std::mutex> lock(mutex_);
  api::Device shown = d;
  const auto seen = seen_.find(d.mac);
  if (seen != seen_.end()) {
    // A repeat by the same method, or any sighting after kBoth, is dropped. A sighting by the
    // other method is written once more, marked both. So broadcast then range gives two lines, and
    // a third sighting gives none.
    if (seen->second.by == api::FoundBy::kBoth || seen->second.by == d.foundBy) return;
    shown.foundBy = seen->second.by = api::FoundBy::kBoth;
    // The first sighting's host address is kept when the later one has none.
    if (shown.localAddress.empty()) shown.localAddress = seen->second.localAddress;
  } else {
    seen_.emplace(d.mac, Seen{d.foundBy, d.localAddress});
  }
  nlohmann::json line = DeviceJson(shown);
  line["type"] = "device";
  // The replace handler substitutes bytes that are not UTF-8 instead of throwing; an indent of -1
  // keeps the object on one line.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Flushing each line lets a reader see devices as they arrive.
  std::fflush(stdout);
  ++written_;
}

void StreamWriter::End(const nlohmann::json& summary) {
  nlohmann::json line = summary;
  line["type"] = "end";
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

RangeScan::RangeScan(const RangeCliOptions& o, const api::SearchOptions& filters,
                     std::function<void(const api::Device&)> onDevice) {
  options_.ranges = o.ranges;
  options_.force = o.force;
  options_.rate = o.rate;
  options_.waitSeconds = filters.waitSeconds;
  options_.retries = o.retries;
  options_.models = filters.models;
  options_.separator = filters.separator;
  options_.kindFilter = filters.kindFilter;
  options_.kindMask = filters.kindMask;
  // The stop flag and the counters point into this object, so it must outlive the thread; the
  // destructor joins for that reason.
  options_.stop = &g_interrupted;
  options_.total = &total;
  options_.asked = &asked;
  options_.answered = &answered;
  options_.onDevice = std::move(onDevice);
  // The thread is started last, after options_ is complete, because it reads options_ and writes
  // result_.
  thread_ = std::thread([this] {
    // A failure here (out of memory, say) is reported after the join, not
    // the end of the process.
    try {
      result_ = api::RangeSearch(options_);
    } catch (const std::exception& e) {
      result_ = api::RangeSearchResult();
      result_.result = DRAVENIX_INTERNAL_FAILURE;
      result_.message = e.what();
    }
  });
}

RangeScan::~RangeScan() {
  if (thread_.joinable()) thread_.join();
}

api::RangeSearchResult RangeScan::Join() {
  if (thread_.joinable()) thread_.join();
  // The result is moved out, so a second call returns a moved-from value.
  return std::move(result_);
}

void MergeRangeDevices(api::SearchResult* found, api::RangeSearchResult&& range) {
  // Tens of thousands of rows: moved, never copied, and where the range's
  // list has room (it is reserved for its addresses), never two lists at once.
  std::unordered_map<std::string, size_t> byMac;
  // emplace keeps the first index when the broadcast list repeats a MAC.
  for (size_t i = 0; i < found->devices.size(); ++i) byMac.emplace(found->devices[i].mac, i);
  std::vector<api::Device>& own = range.devices;
  size_t kept = 0;
  for (api::Device& d : own) {
    const auto seen = byMac.find(d.mac);
    if (seen != byMac.end()) {
      // A range device the broadcast already found only marks that row as both and is dropped.
      found->devices[seen->second].foundBy = api::FoundBy::kBoth;
      continue;
    }
    // Only new rows that passed the filters raise the count.
    if (d.passedFilters) ++found->count;
    // Compaction in place: kept never passes the current index, so a move never overwrites an
    // unvisited row, and a self-move is skipped.
    if (&own[kept] != &d) own[kept] = std::move(d);
    ++kept;
  }
  own.resize(kept);
  byMac.clear();
  // For example, with 3 broadcast rows, 5 kept range rows and capacity 1000, the insert fits. The
  // swap leaves broadcast rows first, then range rows, without a new allocation.
  if (found->devices.size() + own.size() <= own.capacity()) {
    // The broadcast's rows go first, shifted into place within the range's list.
    own.insert(own.begin(), std::make_move_iterator(found->devices.begin()),
               std::make_move_iterator(found->devices.end()));
    found->devices.swap(own);
  } else {
    // Otherwise the range rows are appended behind the broadcast rows.
    found->devices.reserve(found->devices.size() + own.size());
    for (api::Device& d : own) found->devices.push_back(std::move(d));
  }
  // This frees whichever buffer own holds now, which after the swap is the old broadcast list.
  own.clear();
  own.shrink_to_fit();
}

const char* StateName(api::DeviceState s) {
  switch (s) {
    case api::DeviceState::kFactory: return "factory";
    case api::DeviceState::kLinkLocal: return "linkLocal";
    // Every state other than the two named reads as configured.
    default: return "configured";
  }
}

std::vector<std::string> CutTextKeys(const api::Device& d) {
  std::vector<std::string> keys;
  if (d.nodeNameCut) keys.push_back("nodeName");
  if (d.modelNameCut) keys.push_back("modelName");
  if (d.locationCut) keys.push_back("location");
  if (d.descriptionCut) keys.push_back("description");
  return keys;
}

const char* FoundByName(api::FoundBy by) {
  switch (by) {
    case api::FoundBy::kRange: return "range";
    case api::FoundBy::kBoth: return "both";
    // kBroadcast and any other value read as broadcast.
    default: return "broadcast";
  }
}

}  // namespace dravenix::cli
