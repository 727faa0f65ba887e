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
#include <thread>
#include <vector>

#include "cli_common.h"
#include "commands.h"
#include "discovery/device_attribute.h"
#include "discovery/headless_search.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/sockets.h"

namespace dravenix::cli {
namespace {

using namespace dravenix::discovery;

struct SearchOptions {
  bool json = false;
  std::string models;
  std::string separator = " ";
  int wait = 2;
  std::string kindMask;  // empty: no interface-kind filter
};

std::string HostOrderText(uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// The address column as the list dialogs show it.
std::string AddressLabel(const DeviceRecord& r, const std::vector<std::string>& locals) {
  if (r.ipAddress == kFactoryAddress) return "Unconfigured Device";
  for (const std::string& local : locals) {
    uint32_t value = 0;
    ParseDottedAddress(local.c_str(), &value);
    if (!IsLinkLocalMismatch(r.ipAddress.c_str(), value)) continue;
    // Link-local while some host interface is not.
    return "APIPA";
  }
  return r.ipAddress;
}

void ShowProgress(const std::atomic<bool>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done.load()) {
    const double left =
        std::max(0.0, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
    std::fprintf(stderr, "\r  searching: %.1f s left ", left);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "\r%40s\r", "");
}

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> width(rows.front().size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

// A JSON string as nlohmann::json dumps it. Printable ASCII without quote or
// backslash, the common case, goes as it is; anything else takes the
// library's escaping, which also turns bytes that are not UTF-8 (a Latin-1
// name, say) into U+FFFD rather than failing the output half-way.
void AppendJsonString(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    out.append(1, '"').append(text).append(1, '"');
  } else {
    out.append(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

struct JsonField {
  const char* key;
  enum Kind { kText, kNumber, kFlag } kind;
  const std::string* text;
  long long number;
  bool flag;
};

// {"count": N, "devices": [...]} exactly as PrintJson prints it (keys in
// order, two spaces a level), written one device at a time as text: tens of
// thousands of devices would otherwise cost a JSON tree each, most of the
// time the search spends after its wait.
template <typename DeviceFields>
void PrintSearchJson(int32_t count, const DeviceList& list, DeviceFields deviceFields) {
  std::cout << "{\n  \"count\": " << count << ",\n  \"devices\": ";
  if (list.Empty()) {
    std::cout << "[]\n}" << std::endl;
    return;
  }
  std::cout << "[\n";
  std::string out;
  for (size_t i = 0; i < list.Size(); ++i) {
    std::vector<JsonField> fields = deviceFields(list.At(i), i);
    std::sort(fields.begin(), fields.end(),
              [](const JsonField& a, const JsonField& b) { return std::strcmp(a.key, b.key) < 0; });
    out.assign("    {\n");
    for (size_t f = 0; f < fields.size(); ++f) {
      out.append("      \"").append(fields[f].key).append("\": ");
      switch (fields[f].kind) {
        case JsonField::kText: AppendJsonString(out, *fields[f].text); break;
        case JsonField::kNumber: out.append(std::to_string(fields[f].number)); break;
        case JsonField::kFlag: out.append(fields[f].flag ? "true" : "false"); break;
      }
      out.append(f + 1 < fields.size() ? ",\n" : "\n");
    }
    out.append(i + 1 < list.Size() ? "    },\n" : "    }\n");
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  }
  std::cout << "  ]\n}" << std::endl;
}

int RunSearch(const SearchOptions& o) {
  if (o.separator.size() != 1) throw UsageError{"--separator takes one character"};
  HeadlessSearchArgs args;
  args.modelList = o.models.c_str();
  args.separator = o.separator[0];
  args.modelLimit = o.models.empty() ? 0 : INT32_MAX - 1;  // every name is an entry
  args.waitSeconds = o.wait;
  if (!o.kindMask.empty()) {
    char* end = nullptr;
    const unsigned long mask = std::strtoul(o.kindMask.c_str(), &end, 0);
    if (*end != '\0' || mask > 0xFFFFFFFFul) throw UsageError{"--kind-mask takes a number such as 1, 2 or 3"};
    args.kindFilterOn = true;
    args.kindMask = static_cast<uint32_t>(mask);
  }
  int32_t count = 0, nodeType = 0;
  char name[34] = {}, address[18] = {}, mac[18] = {};
  uint32_t capabilities = 0;
  std::vector<bool> passed;
  args.count = &count;
  args.nodeType = &nodeType;
  args.name = name;
  args.address = address;
  args.mac = mac;
  args.capabilities = &capabilities;
  args.pauseAfter = false;
  args.passed = &passed;
  DeviceList list;
  args.devices = &list;

  std::atomic<bool> done{false};
  std::thread progress;
  if (isatty(STDERR_FILENO)) progress = std::thread(ShowProgress, std::cref(done), o.wait);
  const int status = HeadlessSearch(args);
  done = true;
  if (progress.joinable()) progress.join();
  if (status == kTooManyLocalAddresses) {
    PrintError("this host has more than 16 IPv4 addresses; no search was made (result -901)");
    return kExitFailed;
  }

  std::vector<std::string> locals;
  EnumLocalAddresses(locals);
  auto matched = [&passed](size_t i) { return i < passed.size() && passed[i]; };
  if (o.json) {
    std::string label, macText, via;
    PrintSearchJson(count, list, [&](const DeviceRecord& r, size_t i) {
      label = AddressLabel(r, locals);
      macText = FormatMacText(r);
      via = HostOrderText(r.localAddress);
      return std::vector<JsonField>{
          {"nodeName", JsonField::kText, &r.nodeName, 0, false},
          {"ipAddress", JsonField::kText, &r.ipAddress, 0, false},
          {"modelName", JsonField::kText, &r.modelName, 0, false},
          {"location", JsonField::kText, &r.location, 0, false},
          {"description", JsonField::kText, &r.description, 0, false},
          {"productCode", JsonField::kNumber, nullptr, r.productCode, false},
          {"nodeType", JsonField::kNumber, nullptr, r.nodeType, false},
          {"mac", JsonField::kText, &macText, 0, false},
          {"localAddress", JsonField::kText, &via, 0, false},
          {"passedFilters", JsonField::kFlag, nullptr, 0, matched(i)},
          {"unconfigured", JsonField::kFlag, nullptr, 0, label != r.ipAddress}};
    });
  } else {
    std::vector<std::vector<std::string>> rows = {
        {"NAME", "ADDRESS", "MODEL", "LOCATION", "MAC", "PRODUCT", "TYPE", "VIA", "MATCH"}};
    for (size_t i = 0; i < list.Size(); ++i) {
      const DeviceRecord& r = list.At(i);
      const std::string label = AddressLabel(r, locals);
      rows.push_back({r.nodeName, label == r.ipAddress ? label : label + " (" + r.ipAddress + ")", r.modelName,
                      r.location, FormatMacText(r), std::to_string(r.productCode), std::to_string(r.nodeType),
                      HostOrderText(r.localAddress), matched(i) ? "yes" : "no"});
    }
    if (list.Size() > 0) PrintTable(rows);
    std::cout << list.Size() << " device(s) found, " << count << " matching the filters\n";
    if (count == 1 && address[0] != '\0')
      std::cout << "the one match: " << name << " at " << address << ", MAC " << mac << ", capabilities 0x"
                << std::hex << capabilities << std::dec << "\n";
  }
  if (status != 0) {
    PrintError("the single device's capability answer could not be read (result " + std::to_string(status) + ")");
    return kExitFailed;
  }
  return kExitOk;
}

const char* AttributeText(int result) {
  switch (result) {
    case 0: return "success";
    case kAttributeNoAnswer: return "the device did not answer the first request";
    case kAttributeUnreadable: return "the first answer could not be read";
    case kCapabilityUnreadable0: return "the answer about option 0 could not be read";
    case kCapabilityUnreadable2: return "the answer about option 2 could not be read";
    default: return "unknown result";
  }
}

}  // namespace

void AddSearchCommands(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<SearchOptions>();
  CLI::App* search = app.add_subcommand("search", "Find every device on every network of this host");
  search->add_flag("--json", o->json, "Print one JSON object");
  search->add_option("--models", o->models, "Model names to count, separated by --separator");
  search->add_option("--separator", o->separator, "Separator of --models (default: space)");
  search->add_option("--wait", o->wait, "Seconds each broadcast collects answers (1 to 60)")->check(CLI::Range(1, 60));
  search->add_option("--kind-mask", o->kindMask, "Count only devices of these interface kinds (bit 0, bit 1)");
  search->callback([o, &exitStatus] { exitStatus = RunSearch(*o); });

  auto attrJson = std::make_shared<bool>(false);
  auto host = std::make_shared<std::string>();
  CLI::App* attr = app.add_subcommand("attr", "Ask one device for its capability flags");
  attr->add_flag("--json", *attrJson, "Print one JSON object");
  attr->add_option("HOST", *host, "Device address, or a host name")->required();
  attr->callback([attrJson, host, &exitStatus] {
    if (host->size() > 255) throw UsageError{"HOST is too long"};
    char buffer[256] = {};
    std::memcpy(buffer, host->c_str(), host->size());
    uint32_t flags = 0;
    const int result = GetDeviceAttribute(buffer, &flags);
    const bool bits[3] = {(flags & kCapabilityOption0) != 0, (flags & kCapabilityOption2) != 0,
                          (flags & kCapabilityNotBase) != 0};
    if (*attrJson) {
      PrintJson({{"result", result}, {"message", AttributeText(result)}, {"host", buffer}, {"flags", flags},
                 {"option0", bits[0]}, {"option2", bits[1]}, {"notBaseProduct", bits[2]}});
    } else {
      std::cout << "result " << result << " (" << AttributeText(result) << ")\n"
                << "flags 0x" << std::hex << flags << std::dec << "\n"
                << "  option0 (feature value 101.3.11.2 set): " << (bits[0] ? "yes" : "no") << "\n"
                << "  option2 (feature value 101.3.12.2 set): " << (bits[1] ? "yes" : "no") << "\n"
                << "  notBaseProduct (product code is not 4352): " << (bits[2] ? "yes" : "no") << "\n";
    }
    if (result != 0) PrintError(std::string(buffer) + ": " + AttributeText(result));
    exitStatus = result == 0 ? kExitOk : kExitFailed;
  });

  auto name = std::make_shared<std::string>();
  CLI::App* resolve = app.add_subcommand("resolve", "Resolve a host name to its first IPv4 address");
  resolve->add_option("NAME", *name, "Host name")->required();
  resolve->callback([name, &exitStatus] {
    // The result is written over the name, so the buffer holds either.
    std::vector<char> buffer(std::max<size_t>(name->size() + 1, 16), '\0');
    std::memcpy(buffer.data(), name->c_str(), name->size());
    if (GetIPByName(buffer.data(), static_cast<int32_t>(buffer.size())) != 0) {
      PrintError("'" + *name + "' does not resolve to an IPv4 address");
      exitStatus = kExitFailed;
      return;
    }
    std::cout << buffer.data() << "\n";
    exitStatus = kExitOk;
  });
}

}  // namespace dravenix::cli
