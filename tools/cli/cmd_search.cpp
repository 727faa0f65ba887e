// dravenix search / attr / resolve: the discovery engine in an administrator's hands.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "search_range.h"

namespace dravenix::cli {
namespace {

using api::Device;
using api::DeviceState;

// Options of the search command, filled in by CLI11. kindMask stays as text until RunSearch parses
// it. Only the first character of `separator` is used, and RunSearch refuses any other length.
struct SearchOptions {
  bool json = false;
  std::string models;
  std::string separator = " ";
  int wait = 2;
  // Empty means no kind filter. When it is set, live rows are not shown, and streamed devices
  // carry passedFilters false.
  std::string kindMask;  // empty: no interface-kind filter
  std::string interface;  // empty: every host address
  CommunityOptions community;
  RangeCliOptions range;
};

// The address column as the list dialogs show it.
std::string AddressLabel(const Device& r) {
  // Devices in the factory or link-local state have their address wrapped in a label. Such labels
  // can be longer than the 15 columns of the ADDRESS column, which then get only the two-space
  // gap.
  switch (r.state) {
    case DeviceState::kFactory: return "Unconfigured Device (" + r.ipAddress + ")";
    case DeviceState::kLinkLocal: return "APIPA (" + r.ipAddress + ")";
    default: return r.ipAddress;
  }
}

std::string ProductText(uint32_t code) {
  // Only the code 4352 is marked: 4352 becomes "4352 (base)", and any other code is shown as a
  // plain number.
  return std::to_string(code) + (code == 4352 ? " (base)" : "");
}

// Device text cut to `width` columns for a live row: the row's place is
// fixed before the other rows are known.
std::string FitCell(const std::string& text, size_t width) {
  // The text is escaped first, and the width is counted in display columns, not bytes.
  const std::string escaped = Escape(text);
  if (DisplayWidth(escaped) <= width) return escaped;
  // Escaped text is ASCII and whole UTF-8 sequences: cut between them.
  std::string cut;
  for (size_t i = 0; i < escaped.size();) {
    const unsigned char c = static_cast<unsigned char>(escaped[i]);
    // The length of a UTF-8 sequence is read from its first byte: 4 from 0xF0 up, 3 from 0xE0, 2
    // from 0xC0, otherwise 1.
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // The +1 keeps a column free for the "~" marker: with width 5, "abcdefg" becomes "abcd~".
    if (DisplayWidth(cut) + DisplayWidth(escaped.substr(i, n)) + 1 > width) break;
    cut.append(escaped, i, n);
    i += n;
  }
  return cut + "~";
}

std::string Padded(const std::string& text, size_t width) {
  const size_t shown = DisplayWidth(text);
  // Pads to `width` and then adds a two-space gap; text already as wide or wider gets only the
  // gap. For example, "NAME" in 20 columns takes 4 + 16 + 2 = 22.
  return text + std::string((shown < width ? width - shown : 0) + 2, ' ');
}

// What the search learns while it runs: each device once per MAC to the
// stream, or as a row of the table on a terminal, and counted for the
// progress line. Broadcast workers and the range scan's thread report at
// once; the progress line is written under the same lock, so a row never
// lands inside it.
class Arrivals {
 public:
  // `o` is held by reference and `stream` is not owned, so both must outlive this object;
  // RunLiveSearch keeps all of them on its stack.
  Arrivals(const SearchOptions& o, StreamWriter* stream, bool rows, bool progress)
      : o_(o), stream_(stream), rows_(rows), progress_(progress) {}

  // RunLiveSearch gives the search a device callback only when this is true.
  bool Wanted() const { return stream_ != nullptr || rows_ || progress_; }
  bool RowsShown() const { return rows_; }
  // The number of distinct MACs seen. It is counted only when rows or progress are on, and it is
  // atomic so ShowProgress can read it without the lock.
  uint64_t Found() const { return found_.load(); }

  void Device(const api::Device& d) {
    // --interface narrows the broadcast's devices, as the table's.
    if (!o_.interface.empty() && d.foundBy == api::FoundBy::kBroadcast && d.localAddress != o_.interface) return;
    if (stream_ != nullptr) {
      // The model names are judged at once; a kind filter only once each device is asked, after the search.
      api::Device shown = d;
      // With a kind mask set, every streamed device is marked as not passing, since its kind is
      // not known yet.
      shown.passedFilters = o_.kindMask.empty() && ModelMatches(d.modelName);
      stream_->Device(shown);
    }
    // The stream has already been written to, outside the lock; the rest only matters for rows or
    // the progress count.
    if (!rows_ && !progress_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first arrival of a MAC is counted and shown. A later answer from another address
    // has still gone to the stream above.
    if (!macs_.insert(d.mac).second) return;
    found_.fetch_add(1);
    if (!rows_) return;
    // Any progress line on the terminal is wiped first, so the row starts at column 0;
    // ShowProgress draws the line again on its next turn.
    ClearLine();
    std::string line;
    // The header is printed with the first row, so a search that finds nothing prints no header.
    if (!headerShown_) {
      for (size_t c = 0; c < kColumns; ++c) line += Padded(kHeads[c], kWidths[c]);
      line += "MATCH\n";
      headerShown_ = true;
    }
    // Before the filters: without a kind filter (no live rows then), the
    // model names alone decide.
    const bool match = ModelMatches(d.modelName);
    const std::string cells[kColumns] = {FitCell(d.nodeName, kWidths[0]), AddressLabel(d),
                                         FitCell(d.modelName, kWidths[2]), FitCell(d.location, kWidths[3]),
                                         d.mac, ProductText(static_cast<uint32_t>(d.productCode)),
                                         std::to_string(d.nodeType),
                                         d.foundBy == api::FoundBy::kRange ? "range" : d.localAddress};
    for (size_t c = 0; c < kColumns; ++c) line += Padded(cells[c], kWidths[c]);
    line += match ? "yes\n" : "no\n";
    // The whole row is written and flushed under the lock, so rows from the broadcast workers and
    // the range thread never mix.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  void Progress(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // "\r" returns to the start of the line and "\033[K" clears what an earlier, longer line left
    // behind.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    lineShown_ = true;
  }

  void EndProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLine();
  }

 private:
  static constexpr size_t kColumns = 8;
  static constexpr const char* kHeads[kColumns] = {"NAME", "ADDRESS", "MODEL", "LOCATION",
                                                   "MAC", "PRODUCT", "TYPE", "VIA"};
  // One width per entry of kHeads, in the same order. Cells wider than their column are cut by
  // FitCell for the free-text columns; the others just push the row to the right.
  static constexpr size_t kWidths[kColumns] = {20, 15, 16, 16, 17, 11, 4, 15};

  bool ModelMatches(const std::string& model) const {
    // With no --models, every model matches.
    if (o_.models.empty()) return true;
    size_t start = 0;
    for (;;) {
      // Models are split on the first character of the separator and compared exactly, letter case
      // included. With models "A B" and model "B", "A" fails and then "B" matches. An empty piece,
      // as in "A  B", matches an empty model name.
      const size_t end = o_.models.find(o_.separator[0], start);
      if (o_.models.compare(start, end == std::string::npos ? std::string::npos : end - start, model) == 0)
        return true;
      if (end == std::string::npos) return false;
      start = end + 1;
    }
  }

  // Callers hold the lock. It does nothing unless a progress line is on screen.
  void ClearLine() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
  }

  const SearchOptions& o_;
  StreamWriter* stream_;
  const bool rows_, progress_;
  std::mutex mutex_;
  bool lineShown_ = false, headerShown_ = false;
  std::unordered_set<std::string> macs_;
  std::atomic<uint64_t> found_{0};
};

// Host addresses searched from, range addresses asked, devices found and the
// time left, redrawn until the search ends.
void ShowProgress(const std::atomic<bool>& done, Arrivals& arrivals, RangeScan* scan, uint32_t rate, int wait,
                  size_t locals) {
  using Clock = std::chrono::steady_clock;
  // Redraws every 100 ms until `done`. The estimate starts as the broadcast wait minus the time
  // elapsed, and a range scan can only make it longer.
  const auto start = Clock::now();
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  // Recorded on the first turn that sees every range address asked, so the range's final wait is
  // measured from about then, within 100 ms.
  Clock::time_point allAsked{};  // when the range's last address was first asked: its wait runs from there
  while (!done.load()) {
    double left = std::max(0.0, wait - since(start));
    char text[160];
    int n = std::snprintf(text, sizeof text, "  searching from %zu host address(es)", locals);
    if (scan != nullptr) {
      const uint64_t total = scan->total.load(), asked = scan->asked.load();
      if (total == 0 || asked < total) {
        // While addresses remain, the estimate is the time to ask the rest plus one wait: 600 of
        // 1000 left at 100 a second with --wait 2 gives 8 s. A total of 0 means the scan has not
        // counted yet, which gives just the wait.
        left = std::max(left, static_cast<double>(total - asked) / rate + wait);
      } else {
        if (allAsked == Clock::time_point{}) allAsked = Clock::now();
        left = std::max(left, wait - since(allAsked));
      }
      n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", asked %llu of %llu range addresses",
                         static_cast<unsigned long long>(asked), static_cast<unsigned long long>(total));
    }
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %llu found, about %.1f s left",
                  static_cast<unsigned long long>(arrivals.Found()), left);
    arrivals.Progress(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The progress line is wiped once the loop ends, so the table or summary starts on a clean line.
  arrivals.EndProgress();
}

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // The callers always pass a header row, so `rows.front()` exists. Each column is as wide as its
  // widest cell in display columns.
  std::vector<size_t> width(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Every column but the last is padded and followed by two spaces; the last column is never
      // padded, so lines have no trailing spaces.
      if (c + 1 < row.size()) line += std::string(width[c] - DisplayWidth(row[c]) + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

// A JSON string as nlohmann::json dumps it. Printable ASCII without quote or
// backslash, the common case, goes as it is; anything else takes the
// library's escaping, which also turns bytes that are not UTF-8 (a Latin-1
// name, say) into U+FFFD rather than failing the output half-way.
void AppendJsonString(std::string& out, const std::string& text) {
  // A text qualifies only when every byte is printable ASCII other than a quote or a backslash; an
  // empty text qualifies and becomes "".
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    out.append(1, '"').append(text).append(1, '"');
  } else {
    // dump with ensure_ascii false leaves valid UTF-8 as it is and escapes only what JSON
    // requires.
    out.append(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

// One key and value of a device's JSON object. `kind` chooses which of `text`, `number` or `flag`
// is written. `text` points to a string owned by the caller, and it must stay valid until that
// device has been written.
struct JsonField {
  const char* key;
  enum Kind { kText, kNumber, kFlag, kJson } kind;  // kJson: text is JSON already
  const std::string* text;
  long long number;
  bool flag;
};

// {"result": 0, "count": N, "devices": [...]} exactly as PrintJson prints it
// (keys in order, two spaces a level), written one device at a time as text:
// tens of thousands of devices would otherwise cost a JSON tree each, most of
// the time the search spends after its wait.
// The keys after "devices", in the same order.
// "interrupted" only when Ctrl-C cut the search short.
std::string SearchJsonTail(const api::SearchResult& found, bool interrupted) {
  // The keys are in alphabetical order, as nlohmann::json's default object prints them. "message"
  // never appears here; RunSearch writes it itself in the one case that needs it.
  return "  \"droppedAnswers\": " + std::to_string(found.droppedAnswers) + ",\n" +
         (interrupted ? "  \"interrupted\": true,\n" : "") + "  \"result\": " + std::to_string(found.result) + ",\n" +
         "  \"skippedInterfaces\": " + std::to_string(found.skippedInterfaces) + "\n}";
}

// What the search could not see, for people: the table is then incomplete.
void ReportUnseen(const api::SearchResult& found) {
  // Both warnings go to stderr in plain mode only; in JSON mode the same counts appear as keys in
  // the tail.
  if (found.droppedAnswers != 0)
    PrintError(std::to_string(found.droppedAnswers) +
               " answer(s) were dropped: a sender exceeded its share of answers (a flood, or more devices "
               "behind one address than a search keeps); the list may be incomplete");
  if (found.skippedInterfaces != 0)
    PrintError(std::to_string(found.skippedInterfaces) +
               " host address(es) could not broadcast (no socket: too many open files?); devices behind "
               "them are not listed");
}

// One row per MAC; a MAC that answered from several addresses is said aloud.
void WarnSharedMacs(const std::vector<Device>& list, const std::vector<size_t>& order) {
  // Devices are visited in the table's order, and one warning is printed per device that has other
  // addresses.
  for (size_t i : order) {
    const Device& r = list[i];
    if (r.otherAddresses.empty()) continue;
    std::string addresses = r.ipAddress;
    for (const std::string& other : r.otherAddresses) addresses += ", " + other;
    PrintError("warning: MAC " + r.mac + " answered from " + addresses +
               ": two devices share this MAC (a cloned MAC), or one device has several addresses; "
               "the row shows the first answer");
  }
}

// The texts an answer cut at 255 bytes, by their keys; the table ends them with "…".
std::string CutTextsJson(const Device& r) {
  const std::vector<std::string> keys = CutTextKeys(r);
  // Empty when nothing was cut, so the caller leaves out the "cutTexts" key altogether.
  return keys.empty() ? std::string() : nlohmann::json(keys).dump();
}
// The ellipsis is added after escaping, so it is never escaped itself.
std::string Shown(const std::string& text, bool cut) { return Escape(text) + (cut ? "\u2026" : ""); }

// `deviceFields` may point into strings it overwrites on its next call. Each device is therefore
// written out in full before the next one is asked for. Its fields are sorted with strcmp to give
// the key order of PrintJson's output.
template <typename DeviceFields>
void PrintSearchJson(const api::SearchResult& found, const std::vector<Device>& list,
                     const std::vector<size_t>& order, bool interrupted, DeviceFields deviceFields) {
  std::cout << "{\n  \"count\": " << found.count << ",\n  \"devices\": ";
  if (order.empty()) {
    // With no devices the array prints as "[]" on the key's line, as nlohmann::json prints an
    // empty array.
    std::cout << "[],\n" << SearchJsonTail(found, interrupted) << std::endl;
    return;
  }
  std::cout << "[\n";
  std::string out;
  for (size_t n = 0; n < order.size(); ++n) {
    const size_t i = order[n];
    std::vector<JsonField> fields = deviceFields(list[i]);
    std::sort(fields.begin(), fields.end(),
              [](const JsonField& a, const JsonField& b) { return std::strcmp(a.key, b.key) < 0; });
    // One buffer is reused for every device, and it is written out once per device.
    out.assign("    {\n");
    for (size_t f = 0; f < fields.size(); ++f) {
      out.append("      \"").append(fields[f].key).append("\": ");
      switch (fields[f].kind) {
        case JsonField::kText: AppendJsonString(out, *fields[f].text); break;
        case JsonField::kNumber: out.append(std::to_string(fields[f].number)); break;
        case JsonField::kFlag: out.append(fields[f].flag ? "true" : "false"); break;
        case JsonField::kJson: out.append(*fields[f].text); break;
      }
      out.append(f + 1 < fields.size() ? ",\n" : "\n");
    }
    out.append(n + 1 < order.size() ? "    },\n" : "    }\n");
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  }
  std::cout << "  ],\n" << SearchJsonTail(found, interrupted) << std::endl;
}

int PrintSearch(const SearchOptions& o, const api::SearchResult& found, const std::vector<std::string>& locals,
                bool interrupted, bool rowsShown);
int RunLiveSearch(const SearchOptions& o, api::SearchOptions args, const std::vector<std::string>& locals);

// Runs every check that needs no broadcast, then the live search. A usage error thrown here is
// raised before anything is sent.
int RunSearch(const SearchOptions& o) {
  if (o.separator.size() != 1) throw UsageError{"--separator takes one character"};
  api::SearchOptions args;
  args.models = o.models;
  args.separator = o.separator[0];
  args.waitSeconds = o.wait;
  args.everyAddress = true;  // the exports stop at 16 host addresses; the tool need not
  if (!o.kindMask.empty()) {
    // The mask is parsed into 0..0xFFFFFFFF; any mask that is given, "0" included, turns the kind
    // filter on.
    const long long mask = ParseInteger(o.kindMask, 0, 0xFFFFFFFFll, "a kind mask such as 1, 2 or 3");
    args.kindFilter = true;
    args.kindMask = static_cast<uint32_t>(mask);
  }
  const std::vector<std::string> locals = api::SearchAddresses();
  if (locals.empty()) {
    // No broadcast can go out: the community and firewall are not the cause.
    const std::string message = "this host has no IPv4 address to search from (no interface is up with one)";
    if (o.json) {
      // Written by hand in the same key order as the normal output, with "message" in its
      // alphabetical place.
      std::cout << "{\n  \"count\": 0,\n  \"devices\": [],\n  \"droppedAnswers\": 0,\n  \"message\": "
                << nlohmann::json(message).dump() << ",\n  \"result\": " << DRAVENIX_TOOL_NO_LOCAL_ADDRESS
                << ",\n  \"skippedInterfaces\": 0\n}" << std::endl;
    }
    PrintError(message);
    return kExitFailed;
  }
  if (!o.interface.empty()) {
    RequireIpv4(o.interface, "--interface");
    // The interface must match one of this host's search addresses exactly as text.
    if (std::find(locals.begin(), locals.end(), o.interface) == locals.end())
      throw UsageError{"--interface " + o.interface + " is not an IPv4 address of this host"};
  }
  CheckRangeOptions(o.range);
  // The read community is set for the whole library before the search starts.
  api::SetReadCommunity(ResolveCommunity(o.community, api::ReadCommunity()));
  return RunLiveSearch(o, args, locals);
}

// `rowsShown`: the rows went out as they arrived; only what follows the table is left.
int PrintSearch(const SearchOptions& o, const api::SearchResult& found, const std::vector<std::string>& locals,
                bool interrupted, bool rowsShown) {

  // Rows in a stable order: by the host interface that reached the device
  // (in the host's order), then by address.
  struct RowKey {
    // The position of the device's host address in `locals`. An address not in `locals` gives
    // locals.size(), so such devices sort after all the others.
    size_t rank;
    uint32_t address;
    size_t index;
  };
  const std::vector<Device>& list = found.devices;
  std::vector<RowKey> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const Device& r = list[i];
    // The --interface filter is applied to every device here, so range devices are also dropped
    // unless their local address matches.
    if (!o.interface.empty() && r.localAddress != o.interface) continue;
    keys.push_back({static_cast<size_t>(std::find(locals.begin(), locals.end(), r.localAddress) - locals.begin()),
                    r.address, i});
  }
  // The sort is stable, so devices with the same rank and address keep the order in which the
  // library listed them.
  std::stable_sort(keys.begin(), keys.end(), [](const RowKey& x, const RowKey& y) {
    return x.rank != y.rank ? x.rank < y.rank : x.address < y.address;
  });
  std::vector<size_t> order;
  order.reserve(keys.size());
  for (const RowKey& k : keys) order.push_back(k.index);
  // Shared-MAC warnings go to stderr before the output, in both modes.
  WarnSharedMacs(list, order);
  if (o.json) {
    // These strings are declared outside the lambda, so the pointers to them stay valid while
    // PrintSearchJson writes the device; they are overwritten for the next one.
    std::string state, foundBy, others, cut;
    PrintSearchJson(found, list, order, interrupted, [&](const Device& r) {
      state = StateName(r.state);
      foundBy = FoundByName(r.foundBy);
      // The fields are listed in any order here; PrintSearchJson sorts them by key.
      std::vector<JsonField> fields{
          {"nodeName", JsonField::kText, &r.nodeName, 0, false},
          {"ipAddress", JsonField::kText, &r.ipAddress, 0, false},
          {"modelName", JsonField::kText, &r.modelName, 0, false},
          {"location", JsonField::kText, &r.location, 0, false},
          {"description", JsonField::kText, &r.description, 0, false},
          {"productCode", JsonField::kNumber, nullptr, r.productCode, false},
          {"nodeType", JsonField::kNumber, nullptr, r.nodeType, false},
          {"mac", JsonField::kText, &r.mac, 0, false},
          {"localAddress", JsonField::kText, &r.localAddress, 0, false},
          {"passedFilters", JsonField::kFlag, nullptr, 0, r.passedFilters},
          {"state", JsonField::kText, &state, 0, false},
          {"foundBy", JsonField::kText, &foundBy, 0, false}};
      if (!r.otherAddresses.empty()) {
        others = nlohmann::json(r.otherAddresses).dump();
        fields.push_back({"otherAddresses", JsonField::kJson, &others, 0, false});
      }
      cut = CutTextsJson(r);
      if (!cut.empty()) fields.push_back({"cutTexts", JsonField::kJson, &cut, 0, false});
      return fields;
    });
  } else {
    std::vector<std::vector<std::string>> rows = {
        {"NAME", "ADDRESS", "MODEL", "LOCATION", "MAC", "PRODUCT", "TYPE", "VIA", "MATCH"}};
    for (size_t i : order) {
      const Device& r = list[i];
      std::string address = AddressLabel(r);
      // Further addresses of the same MAC are added as " +address" to the one address cell.
      for (const std::string& other : r.otherAddresses) address += " +" + other;
      rows.push_back({Shown(r.nodeName, r.nodeNameCut), address, Shown(r.modelName, r.modelNameCut),
                      Shown(r.location, r.locationCut), r.mac,
                      ProductText(r.productCode), std::to_string(r.nodeType),
                      r.foundBy == api::FoundBy::kRange ? "range" : r.localAddress,
                      r.passedFilters ? "yes" : "no"});
    }
    // When the rows were already printed live, the table is not printed again, and only the
    // summary and warnings follow.
    if (!order.empty() && !rowsShown) PrintTable(rows);
    // The first number counts the rows shown, after the --interface filter; the second is the
    // library's count of devices that passed the filters.
    std::cout << order.size() << " device(s) found, " << found.count << " matching the filters\n";
    if (found.count == 1 && !found.address.empty())
      std::cout << "the one match: " << Escape(found.name) << " at " << found.address << ", MAC " << found.mac
                << ", capabilities 0x" << std::hex << found.capabilities << std::dec << "\n";
    ReportUnseen(found);
    // The hint about communities and firewalls appears only when nothing answered, no host address
    // was skipped, and the search ran to its end.
    if (order.empty() && found.skippedInterfaces == 0 && !interrupted)
      PrintError("no device answered within " + std::to_string(o.wait) +
                 " s: if devices are there, check the read community (-c, --community-file or "
                 "DRAVENIX_READ_COMMUNITY; agents ignore a wrong one), a firewall, or try a longer --wait");
  }
  // Ctrl-C decides the exit code before the search result does, so an interrupted search never
  // prints the capability message.
  if (interrupted) return kExitInterrupted;
  if (found.result == DRAVENIX_OPTION0_UNREADABLE || found.result == DRAVENIX_OPTION2_UNREADABLE)
    PrintError("the single device's capability answer could not be read (result " + std::to_string(found.result) + ")");
  if (found.result != 0) return kExitFailed;
  return kExitOk;
}

// The broadcast search and any range scan at once. Devices are streamed, or
// shown as rows on a terminal, as their answers arrive; Ctrl-C stops both,
// and what was found so far is printed (exit 130).
int RunLiveSearch(const SearchOptions& o, api::SearchOptions args, const std::vector<std::string>& locals) {
  // The watch exists for the whole search. Its flag is given to the search as `args.stop`, and it
  // is read again once the search ends.
  InterruptWatch watch;
  const std::atomic<bool>& interrupted = InterruptWatch::Flag();
  const bool stream = o.range.stream;
  StreamWriter writer;
  // Live rows only when the row's MATCH is known at once: the kind filter asks each device afterwards.
  const bool rows = !stream && !o.json && o.kindMask.empty() && isatty(STDOUT_FILENO) != 0;
  Arrivals arrivals(o, stream ? &writer : nullptr, rows, ProgressWanted());
  std::function<void(const Device&)> onDevice;
  // With no stream, no rows and no progress, the callback stays empty, and neither the search nor
  // the scan has anything to call.
  if (arrivals.Wanted()) onDevice = [&arrivals](const Device& d) { arrivals.Device(d); };
  args.stop = &interrupted;
  args.onDevice = onDevice;

  std::unique_ptr<RangeScan> scan;
  // The scan runs alongside api::Search below, and it is joined once the broadcast search returns.
  if (!o.range.ranges.empty()) scan = std::make_unique<RangeScan>(o.range, args, onDevice);
  std::atomic<bool> done{false};
  std::thread progress;
  if (ProgressWanted()) {
    const uint32_t rate = o.range.rate != 0 ? o.range.rate : api::DefaultRangeRate();
    progress = std::thread(ShowProgress, std::cref(done), std::ref(arrivals), scan.get(), rate, o.wait,
                           locals.size());
  }
  // If the search or the join throws, this guard stops the progress thread and joins it, since
  // destroying a joinable std::thread calls std::terminate.
  struct EndProgress {
    std::atomic<bool>& done;
    std::thread& thread;
    ~EndProgress() {
      done = true;
      if (thread.joinable()) thread.join();
    }
  } endProgress{done, progress};

  api::SearchResult found = api::Search(args);
  api::RangeSearchResult range;
  if (scan) range = scan->Join();
  // The normal path stops the progress thread here, so its line is wiped before anything is
  // printed; the guard then finds nothing left to join.
  done = true;
  if (progress.joinable()) progress.join();
  const bool stopped = interrupted.load();
  // These counts are copied now because `range` is moved into MergeRangeDevices below.
  const uint64_t rangeSent = range.sent, rangeAnswered = range.answered;
  // A range that could not be asked whole is a failed search, whatever it found.
  if (scan && (range.result != 0 || range.unsent != 0)) {
    PrintError(range.result != 0 ? "the range search failed: " + range.message + " (result " +
                                       std::to_string(range.result) + ")"
                                 : std::to_string(range.unsent) +
                                       " range request(s) could not be sent (no route to them?); devices at those "
                                       "addresses are not listed");
    // A range failure replaces only a successful broadcast result; a broadcast that failed keeps
    // its own code.
    if (found.result == 0) found.result = range.result != 0 ? range.result : DRAVENIX_TOOL_NOT_SENT;
  }
  MergeRangeDevices(&found, std::move(range));
  if (!stream) return PrintSearch(o, found, locals, stopped, arrivals.RowsShown());
  // The summary line of the stream: the device count here is the merged list, and "asked" and
  // "answered" come from the range scan alone.
  writer.End({{"result", found.result}, {"count", found.count}, {"devices", found.devices.size()}, {"interrupted", stopped},
              {"asked", rangeSent}, {"answered", rangeAnswered}});
  // Ctrl-C comes first (kExitInterrupted), then any failed result, as in PrintSearch.
  return stopped ? kExitInterrupted : found.result != 0 ? kExitFailed : kExitOk;
}

const char* AttributeText(int result) {
  switch (result) {
    case 0: return "success";
    case DRAVENIX_ATTR_NO_ANSWER: return "the device did not answer the first request";
    case DRAVENIX_ATTR_UNREADABLE: return "the first answer could not be read";
    case DRAVENIX_OPTION0_UNREADABLE: return "the answer about option 0 could not be read";
    case DRAVENIX_OPTION2_UNREADABLE: return "the answer about option 2 could not be read";
    default: return "unknown result";
  }
}

}  // namespace

// Registers search, attr and resolve. Each has its own options in a shared_ptr that its callback
// keeps alive, and each callback sets the exit status.
void AddSearchCommands(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<SearchOptions>();
  CLI::App* search = app.add_subcommand("search", "Find every device on every network of this host");
  search->add_flag("--json", o->json, "Print one JSON object");
  search->add_option("--models", o->models,
                     "Model names to count, separated by --separator; a model matches when it equals one exactly, "
                     "letter case included");
  search->add_option("--separator", o->separator, "Separator of --models (default: space)");
  search->add_option("--wait", o->wait, "Seconds each broadcast collects answers (1 to 60)")->check(CLI::Range(1, 60));
  search->add_option("--kind-mask", o->kindMask,
                     "Count only devices of these interface kinds: 1 counts kind 2, 2 counts kind 1, 3 both "
                     "(a device of kind 3 passes either; each device is asked its kind)");
  search->add_option("--interface", o->interface,
                     "Show only devices reached through this host address (the search still asks through every one)");
  search->add_option("--range", o->range.ranges,
                     "Also ask every address of this range by unicast: ADDRESS or ADDRESS/LENGTH, repeatable "
                     "(network and broadcast addresses are not asked; ranges beyond a /16 need --force)");
  search->add_option("--rate", o->range.rate,
                     "Range requests a second (1 to 100000; default " + std::to_string(api::DefaultRangeRate()) + ")")
      ->check(CLI::Range(1, 100000));
  search->add_option("-r,--retries", o->range.retries, "Further range rounds to the addresses still silent (0 to 10)")
      ->check(CLI::Range(0, 10));
  search->add_flag("--force", o->range.force, "Allow ranges larger than a /16");
  search->add_flag("--stream", o->range.stream,
                   "Print each device as one JSON line as soon as it is known (NDJSON), then a summary line");
  AddCommunityOptions(search, o->community, "read");
  // Usage errors thrown in RunSearch pass through the callback to the caller.
  search->callback([o, &exitStatus] { exitStatus = RunSearch(*o); });

  struct AttrOptions {
    bool json = false;
    std::string host;
    CommunityOptions community;
    std::string timeout = "2";
    int retries = 0;
  };
  auto a = std::make_shared<AttrOptions>();
  CLI::App* attr = app.add_subcommand("attr", "Ask one device for its capability flags");
  attr->add_flag("--json", a->json, "Print one JSON object");
  AddCommunityOptions(attr, a->community, "read");
  attr->add_option("-t,--timeout", a->timeout, "Seconds to wait (2 to 60, in the library's tries of 2 s each; default 2)");
  attr->add_option("-r,--retries", a->retries, "Further tries after no answer (0 to 10; default 0)")->check(CLI::Range(0, 10));
  attr->add_option("HOST", a->host, "Device address, or a host name")->required();
  attr->callback([a, &exitStatus] {
    if (a->host.size() > 255) throw UsageError{"HOST is too long"};
    // Whole seconds only, 2 to 60, unlike the decimal --timeout of get and set.
    const long long timeout = ParseInteger(a->timeout, 2, 60, "a number of seconds (2 to 60)");
    api::SetReadCommunity(ResolveCommunity(a->community, api::ReadCommunity()));
    std::string address = a->host;
    // The same digits-and-dots test as ResolveHost: such text is checked as an address and never
    // looked up.
    if (a->host.find_first_not_of("0123456789.") == std::string::npos) {
      RequireIpv4(a->host, "HOST");
    } else {
      const api::Resolution resolved = api::ResolveName(a->host);
      // A failed lookup and an empty answer get the same message here, unlike ResolveHost.
      if (resolved.result != 0 || resolved.count == 0) {
        const std::string message = "'" + Escape(a->host) + "' did not resolve to an IPv4 address: check the name (or give the address)";
        if (a->json) PrintJson({{"result", DRAVENIX_ATTR_NO_ANSWER}, {"message", message}, {"host", a->host}});
        PrintError(message);
        exitStatus = kExitFailed;
        return;
      }
      address = resolved.address;
    }
    const std::string refusal = SendRefusal(address);
    if (!refusal.empty()) {
      const std::string message = "the system refused to send to " + address + " (" + refusal + "): nothing was sent";
      if (a->json) PrintJson({{"result", DRAVENIX_ATTR_NO_ANSWER}, {"message", message}, {"host", a->host}, {"ipAddress", address}});
      PrintError(message);
      exitStatus = kExitFailed;
      return;
    }
    uint32_t flags = 0;
    int result = DRAVENIX_ATTR_NO_ANSWER;
    // The export waits 2 s per try: the timeout gives tries of 2 s each, every retry as many again.
    const int tries = (1 + a->retries) * static_cast<int>((timeout + 1) / 2);
    // The loop stops at the first result other than no answer, so an unreadable answer is not
    // tried again.
    for (int t = 0; t < tries && result == DRAVENIX_ATTR_NO_ANSWER; ++t) {
      result = api::ReadCapabilities(address, &flags);
    }
    const bool bits[3] = {(flags & DRAVENIX_CAPABILITY_OPTION0) != 0, (flags & DRAVENIX_CAPABILITY_OPTION2) != 0,
                          (flags & DRAVENIX_CAPABILITY_NOT_BASE_MODEL) != 0};
    if (a->json) {
      nlohmann::json j{{"result", result}, {"message", AttributeText(result)}, {"host", a->host}, {"ipAddress", address}};
      // Flag values appear only on success; on failure `flags` is not reported.
      if (result == 0)
        j.update({{"flags", flags}, {"option0", bits[0]}, {"option2", bits[1]}, {"notBaseProduct", bits[2]}});
      PrintJson(j);
    } else if (result == 0) {
      std::cout << "flags 0x" << std::hex << flags << std::dec << "\n"
                << "  option0 (feature value 101.3.11.2 set): " << (bits[0] ? "yes" : "no") << "\n"
                << "  option2 (feature value 101.3.12.2 set): " << (bits[1] ? "yes" : "no") << "\n"
                << "  notBaseProduct (product code is not 4352): " << (bits[2] ? "yes" : "no") << "\n";
    }
    // The hint about the address and the community is added only when the device never answered.
    if (result != 0)
      PrintError(address + ": " + AttributeText(result) +
                 (result == DRAVENIX_ATTR_NO_ANSWER ? " (check the address and the read community)" : ""));
    exitStatus = result == 0 ? kExitOk : kExitFailed;
  });

  struct ResolveOptions {
    bool json = false;
    std::string name;
  };
  auto r = std::make_shared<ResolveOptions>();
  CLI::App* resolve = app.add_subcommand("resolve", "Resolve a host name to its first IPv4 address");
  resolve->add_flag("--json", r->json, "Print one JSON object");
  resolve->add_option("NAME", r->name, "Host name")->required();
  resolve->callback([r, &exitStatus] {
    std::string address;
    // A non-zero result is reported as one message, whatever the cause; on success only the
    // address is printed in plain mode.
    const int result = api::ResolveFirstAddress(r->name, &address);
    if (result != 0) {
      const std::string message = "'" + Escape(r->name) + "' does not resolve to an IPv4 address";
      if (r->json) PrintJson({{"result", result}, {"message", message}, {"name", r->name}});
      PrintError(message);
      exitStatus = kExitFailed;
      return;
    }
    if (r->json) PrintJson({{"result", 0}, {"name", r->name}, {"ipAddress", address}});
    else std::cout << address << "\n";
    exitStatus = kExitOk;
  });
}

}  // namespace dravenix::cli
