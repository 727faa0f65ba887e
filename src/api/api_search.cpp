// The face's search, capabilities, names and host adapters.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "api/device_from_record.h"
#include "api/dravenix_api.h"
#include "diag/diag_context.h"
#include "diag/host_network.h"
#include "discovery/device_attribute.h"
#include "discovery/device_protocol.h"
#include "discovery/headless_search.h"
#include "discovery/search_engine.h"
#include "platform/ipv4_text.h"

namespace dravenix::api {
namespace {

// The factory address is tested first, so a device there is kFactory even if it also mismatches a
// host address. Otherwise a mismatch with any host address gives kLinkLocal. With no host
// addresses, every other device is kConfigured.
DeviceState StateOf(const discovery::DeviceRecord& r, const std::vector<uint32_t>& locals) {
  if (r.ipAddress == discovery::kFactoryAddress) return DeviceState::kFactory;
  for (uint32_t local : locals)
    if (discovery::IsLinkLocalMismatch(r.ipAddress.c_str(), local)) return DeviceState::kLinkLocal;
  return DeviceState::kConfigured;
}

}  // namespace

namespace {

// Copies the texts from an lvalue record, moves them from an rvalue one; the
// address is read before its text may go.
template <typename Record>
Device Convert(Record&& r) {
  Device d;
  // The MAC and the address are derived from the record before the forwards below can move its
  // texts out.
  d.mac = discovery::FormatMacText(r);
  platform::ReadIpv4(r.ipAddress.c_str(), platform::Ipv4Reading::kLibrary, &d.address);
  d.productCode = r.productCode;
  d.nodeType = r.nodeType;
  d.nodeNameCut = (r.cutTexts & discovery::kCutNodeName) != 0;
  d.modelNameCut = (r.cutTexts & discovery::kCutModelName) != 0;
  d.locationCut = (r.cutTexts & discovery::kCutLocation) != 0;
  d.descriptionCut = (r.cutTexts & discovery::kCutDescription) != 0;
  // Each forward touches a different member, so an rvalue record gives up each text once and is
  // never read again afterwards.
  d.nodeName = std::forward<Record>(r).nodeName;
  d.ipAddress = std::forward<Record>(r).ipAddress;
  d.modelName = std::forward<Record>(r).modelName;
  d.location = std::forward<Record>(r).location;
  d.description = std::forward<Record>(r).description;
  return d;
}

}  // namespace

// The lvalue overload copies the texts and the rvalue overload moves them, both through the same
// Convert template.
Device DeviceFromRecord(const discovery::DeviceRecord& r) { return Convert(r); }
Device DeviceFromRecord(discovery::DeviceRecord&& r) { return Convert(std::move(r)); }

std::vector<std::string> SearchAddresses() {
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  return locals;
}

std::string FactoryAddress() { return discovery::kFactoryAddress; }

namespace {

// value starts at 0 and one entry is pushed per search address, so the list keeps the same order
// and count as SearchAddresses.
std::vector<uint32_t> LocalValues() {
  std::vector<uint32_t> locals;
  for (const std::string& local : SearchAddresses()) {
    uint32_t value = 0;
    platform::ReadIpv4(local.c_str(), platform::Ipv4Reading::kLibrary, &value);
    locals.push_back(value);
  }
  return locals;
}

// A broadcast search's row: its state and interface come from the record
// before its texts may be moved out.
template <typename Record>
Device FromRecord(Record&& r, const std::vector<uint32_t>& locals) {
  // StateOf reads ipAddress, so the state and the interface text are taken before DeviceFromRecord
  // may move the record's texts.
  const DeviceState state = StateOf(r, locals);
  const std::string localAddress = platform::FormatIpv4(r.localAddress);
  Device d = DeviceFromRecord(std::forward<Record>(r));
  d.state = state;
  d.localAddress = localAddress;
  return d;
}

}  // namespace

SearchResult Search(const SearchOptions& options) {
  discovery::HeadlessSearchArgs args;
  args.modelList = options.models.c_str();
  args.separator = options.separator;
  args.modelLimit = options.models.empty() ? 0 : INT32_MAX - 1;  // every name is an entry
  args.waitSeconds = options.waitSeconds;
  args.kindFilterOn = options.kindFilter;
  args.kindMask = options.kindMask;
  int32_t count = 0, nodeType = 0;
  // The search writes the single match into these zeroed buffers, which are copied into the result
  // after it returns.
  char name[34] = {}, address[18] = {}, mac[18] = {};
  uint32_t capabilities = 0;
  std::vector<bool> passed;
  discovery::DeviceList list;
  args.count = &count;
  args.nodeType = &nodeType;
  args.name = name;
  args.address = address;
  args.mac = mac;
  args.capabilities = &capabilities;
  args.pauseAfter = false;
  args.passed = &passed;
  args.devices = &list;
  discovery::SearchStats stats;
  args.stats = &stats;
  if (options.everyAddress) args.maxLocalAddresses = 0;
  args.stop = options.stop;
  // Computed once, so the callback and the final conversion judge link-local against the same host
  // addresses. The lambda captures by reference and is only valid while Search runs.
  const std::vector<uint32_t> locals = LocalValues();
  if (options.onDevice)
    args.onDevice = [&](const discovery::DeviceRecord& r) { options.onDevice(FromRecord(r, locals)); };

  SearchResult out;
  out.result = discovery::HeadlessSearch(args);
  out.count = count;
  out.name = name;
  out.address = address;
  out.mac = mac;
  out.capabilities = capabilities;
  out.droppedAnswers = stats.droppedAnswers;
  out.skippedInterfaces = stats.skippedInterfaces;

  // The reserve uses the list's size, read before its records are taken out.
  out.devices.reserve(list.Size());
  std::vector<discovery::DeviceRecord> records = list.TakeRecords();
  for (size_t i = 0; i < records.size(); ++i) {
    Device d = FromRecord(std::move(records[i]), locals);
    // If passed is shorter than the records, the missing entries count as not passed. For example,
    // with 3 records and 2 flags, the third device is false.
    d.passedFilters = i < passed.size() && passed[i];
    // OtherAddresses is still asked by index on the list after TakeRecords, so the index i must
    // match the taken record's position.
    d.otherAddresses = list.OtherAddresses(i);
    out.devices.push_back(std::move(d));
  }
  return out;
}

int ReadCapabilities(const std::string& address, uint32_t* flags) {
  char buffer[256] = {};
  // The address is copied into a zeroed 256-byte buffer, and a longer text is cut to 255
  // characters. flags is zeroed before the call.
  std::snprintf(buffer, sizeof buffer, "%s", address.c_str());
  *flags = 0;
  return discovery::GetDeviceAttribute(buffer, flags);
}

int ResolveFirstAddress(const std::string& name, std::string* address) {
  // The result is written over the name, so the buffer holds either.
  std::vector<char> buffer(std::max<size_t>(name.size() + 1, 16), '\0');
  std::memcpy(buffer.data(), name.c_str(), name.size());
  const int result = discovery::GetIPByName(buffer.data(), static_cast<int32_t>(buffer.size()));
  *address = result == 0 ? std::string(buffer.data()) : std::string();
  return result;
}

Resolution ResolveName(const std::string& name) {
  Resolution r;
  // The buffer is zeroed, so address reads "" when the resolver writes nothing.
  char address[16] = {};
  r.result = diag::ResolveHostName(name.c_str(), address, &r.count);
  r.address = address;
  return r;
}

int CheckName(const std::string& name, const std::string& expected) {
  // An empty expected is passed as null.
  return diag::CheckNameResolution(name.c_str(), expected.empty() ? nullptr : expected.c_str());
}

uint32_t HostAdapters(std::vector<HostAdapter>* adapters) {
  // Cleared first, so the adapters hold only this call's table. The code r is returned while the
  // adapters are built from whatever nics holds.
  adapters->clear();
  std::vector<diag::NicInfo> nics;
  const uint32_t r = diag::GetNicInfo(&nics, nullptr);
  for (const diag::NicInfo& nic : nics) {
    HostAdapter a;
    a.mac = discovery::FormatMac(nic.mac);
    for (const diag::NicAddress& n : nic.addresses) a.addresses.push_back({n.ip, n.mask, n.gateway});
    adapters->push_back(std::move(a));
  }
  return r;
}

bool AnswersEcho(const std::string& address) {
  uint32_t replies = 0;
  // The echo counts only if the call returns 0 and at least one reply arrived.
  return diag::IcmpPing(address.c_str(), &replies) == 0 && replies > 0;
}

}  // namespace dravenix::api
