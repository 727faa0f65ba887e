#include "discovery/search_engine.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "discovery/fan_out.h"
#include "discovery/search_state.h"
#include "dravenix.h"
#include "platform/ipv4_text.h"
#include "platform/local_addresses.h"
#include "platform/never_destroyed.h"
#include "platform/threads.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

namespace dravenix::discovery {

const char* const kInterfaceKindOid = oid::kInterfaceKind;
const char* const kProductCodeOid = oid::kProductCode;

namespace {

constexpr int kMaxIdentifiers = 10;
constexpr uint32_t kSettleMilliseconds = 200;

// In place: the worker's record keeps its texts' storage from answer to answer.
// An octet string keeps its bytes as received, NULs included, up to what an
// item holds; a value of another kind is read up to its terminator.
void AssignItemText(std::string& text, const ResponderItem& item) {
  const char* bytes = reinterpret_cast<const char*>(item.value);
  const size_t n = snmp::IsOctetKind(item.type) && item.type != snmp::kTagIpAddress
                       ? std::min<size_t>(item.length, sizeof item.value - 1)
                       : strnlen(bytes, sizeof item.value);
  text.assign(bytes, n);
}

// The varbinds whose values the answer cut, as bits by varbind index.
uint32_t CutVarbinds(const snmp::ResponderResult& answer) {
  uint32_t bits = 0;
  size_t offset = 0;
  snmp::ResponderResult::View view;
  while (answer.NextRecord(offset, view))
    if (view.cut && view.varbind < 32) bits |= 1u << view.varbind;
  return bits;
}

// A model name read from a cut device ID is whole when its ";" arrived.
bool ModelNameWhole(const std::string& deviceId) {
  const size_t at = deviceId.find("MDL:");
  return at != std::string::npos && deviceId.find(';', at) != std::string::npos;
}

bool IsLinkLocal(uint32_t v) { return v >= 0xA9FE0001u && v < 0xA9FEFFFFu; }

class SocketNetwork : public SearchNetwork {
 public:
  std::vector<std::string> LocalAddresses() override {
    std::vector<std::string> list;
    EnumLocalAddresses(list);
    return list;
  }

  BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds) override {
    return Broadcast(localAddress, extraMask, waitSeconds, nullptr, AnswerSink());
  }

  BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds,
                           const std::atomic<bool>* stop) override {
    return Broadcast(localAddress, extraMask, waitSeconds, stop, AnswerSink());
  }

  // Each answer becomes a record as it is kept, so a sink sees it at once.
  BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds,
                           const std::atomic<bool>* stop, const AnswerSink& onAnswer) override {
    snmp::SnmpRequest request;
    request.SetStopFlag(stop);
    request.SetHeader(snmp::ReadCommunity().c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP,
                      kSearchRequestId);
    VarbindRecord records[kMaxIdentifiers];
    int count = 0;
    for (const char* oid : kSearchOids) records[count++] = snmp::NamedRecord(oid);
    int optionIndex[3] = {-1, -1, -1};
    for (int bit = 0; bit < 3; ++bit) {
      if (extraMask & (1u << bit)) {
        optionIndex[bit] = count;
        records[count++] = snmp::NamedRecord(kOptionOids[bit]);
      }
    }
    request.AddVarbinds(records, count);
    BroadcastFinds finds;
    uint32_t local = 0;
    platform::ReadIpv4(localAddress.c_str(), platform::Ipv4Reading::kLibrary, &local);
    DeviceRecord record;
    auto items = std::make_unique<ResponderItem[]>(static_cast<size_t>(count));
    request.SetAnswerHook([&](const snmp::ResponderResult& answer) {
      std::fill(items.get(), items.get() + count, ResponderItem{});
      if (answer.CopyTo(items.get(), count) != 0) return;  // holds more than was asked
      record.ipAddress.assign(answer.address, strnlen(answer.address, sizeof answer.address));
      const uint32_t cut = CutVarbinds(answer);
      AssignItemText(record.modelName, items[0]);
      const bool modelCut = (cut & 1u) != 0 && !ModelNameWhole(record.modelName);
      ExtractModelName(record.modelName);
      AssignItemText(record.nodeName, items[1]);
      std::memcpy(record.macAddress, items[2].value, 6);
      record.productCode = static_cast<int32_t>(items[3].length);
      AssignItemText(record.description, items[4]);
      AssignItemText(record.location, items[5]);
      record.localAddress = local;
      record.nodeType = static_cast<int32_t>(items[6].length);
      record.cutTexts = static_cast<uint8_t>((modelCut ? kCutModelName : 0) | (cut & 2u ? kCutNodeName : 0) |
                                             (cut & 16u ? kCutDescription : 0) | (cut & 32u ? kCutLocation : 0));
      int32_t* options[3] = {&record.option0Value, &record.option1Value, &record.option2Value};
      for (int bit = 0; bit < 3; ++bit)
        *options[bit] = optionIndex[bit] >= 0 ? static_cast<int32_t>(items[optionIndex[bit]].length) : 0;
      finds.devices.push_back(record);
      if (onAnswer) onAnswer(finds.devices.back());
    }, false);
    finds.sent = request.Broadcast("255.255.255.255", localAddress.c_str(), waitSeconds) == 1;
    finds.dropped = request.DroppedAnswers();
    return finds;
  }

  int ProbeInterfaceKind(const DeviceRecord& record, int32_t* kind) override {
    return discovery::ProbeInterfaceKind(record, kind);
  }

  AskResult AskInteger(const std::string& address, const char* oid, int32_t* value) override {
    snmp::SnmpRequest request;
    PrepareRead(request, address.c_str());
    return discovery::AskInteger(request, oid, value);
  }
};

}  // namespace

// Never destroyed, as the statics the workers read: a worker still
// broadcasting while the host exits must not call into a destroyed object.
SearchNetwork& RealNetwork() {
  static platform::NeverDestroyed<SocketNetwork> network;
  return network.Get();
}

void EnumLocalAddresses(std::vector<std::string>& list) { list = platform::LocalIpv4Addresses(); }

std::vector<std::string> SplitModelList(const char* text, char separator, int32_t limit) {
  std::vector<std::string> entries;
  if (text == nullptr || *text == '\0' || limit < 1) return entries;
  const char* p = text;
  while (entries.size() <= static_cast<size_t>(limit)) {
    // A zero separator is the terminator itself: no split at all.
    const char* next = separator == '\0' ? nullptr : std::strchr(p, separator);
    if (next == nullptr) break;
    entries.emplace_back(p, next);
    p = next + 1;
  }
  entries.emplace_back(p);
  return entries;
}

SearchRun FindDevices(const SearchQuery& query, SearchNetwork& network) {
  SearchRun run;
  run.localAddresses = network.LocalAddresses();
  if (query.maxLocalAddresses != 0 && run.localAddresses.size() > query.maxLocalAddresses) {
    run.status = DRAVENIX_TOO_MANY_LOCAL_ADDRESSES;
    return run;
  }
  // The search's lock: onDevice is called under it, once per MAC.
  std::mutex reportLock;
  std::unordered_set<uint64_t> reported;
  SearchNetwork::AnswerSink sink;
  if (query.onDevice) {
    sink = [&](const DeviceRecord& record) {
      uint64_t mac = 0;
      std::memcpy(&mac, record.macAddress, 6);
      std::lock_guard<std::mutex> lock(reportLock);
      if (reported.insert(mac).second) query.onDevice(record);
    };
  }
  // A worker that cannot start finds nothing; the others still search.
  // A worker that cannot start leaves its slot unsent: counted as skipped.
  auto slots = RunPerAddress<BroadcastFinds>(
      run.localAddresses, [&](const std::string& localAddress, BroadcastFinds& finds) {
        finds = network.Broadcast(localAddress, query.extraMask, query.waitSeconds, query.stop, sink);
      }, [](BroadcastFinds& finds) { finds.sent = false; });
  for (const auto& slot : slots)
    if (slot.failure) std::rethrow_exception(slot.failure);
  // Listed in interface order, then arrival order: the list, and the
  // interface kept for a device seen through two, are the same on every run.
  for (auto& slot : slots) {
    run.dropped += slot.result.dropped;
    if (!slot.result.sent) ++run.skippedInterfaces;
    run.devices.AddAll(std::move(slot.result.devices));
  }
  if (!query.Stopped()) platform::SleepMilliseconds(kSettleMilliseconds);
  return run;
}

bool PassesModelFilter(const DeviceRecord& record, const std::vector<std::string>& models) {
  return models.empty() || std::find(models.begin(), models.end(), record.modelName) != models.end();
}

bool PassesKindFilter(const DeviceRecord& record, const SearchQuery& query, SearchNetwork& network) {
  if (!query.kindFilterOn) return true;
  int32_t kind = 0;
  if (!network.ProbeInterfaceKind(record, &kind)) return false;
  const uint32_t mask = query.kindMask;
  return ((mask & kKindMaskWired) && (kind == kInterfaceWired || kind == kInterfaceBoth)) ||
         ((mask & kKindMaskWireless) && (kind == kInterfaceWireless || kind == kInterfaceBoth));
}

int ProbeInterfaceKind(const DeviceRecord& record, int32_t* kind) {
  WinsockScope sockets;
  snmp::SnmpRequest request;
  PrepareRead(request, record.ipAddress.c_str());
  const VarbindRecord asked = snmp::NamedRecord(kInterfaceKindOid);
  request.AddVarbinds(&asked, 1);
  int result = 0;
  const int executed = request.Execute();
  if (executed == 0) {
    VarbindRecord got[2]{};
    if (request.GetVarbinds(got, 2) == 0) {
      *kind = static_cast<int32_t>(got[0].length);
      result = 1;
    }
  } else if (executed == DRAVENIX_SNMP_NO_SUCH_NAME) {
    // Devices that predate the object: the product code tells the kind.
    *kind = (record.productCode == kProductCodeBase || record.productCode == kProductCodeAlt) ? kInterfaceWired
                                                                                             : kInterfaceWireless;
    result = 1;
  }
  // Any other failure (no answer): the device cannot be judged and is left out.
  return result;
}

int IsLinkLocalMismatch(const char* deviceAddress, uint32_t localAddress) {
  uint32_t device = 0;
  platform::ReadIpv4(deviceAddress, platform::Ipv4Reading::kLibrary, &device);
  return IsLinkLocal(device) && !IsLinkLocal(localAddress) ? 1 : 0;
}

HeadlessResult RunHeadlessSearch(const SearchQuery& query, SearchNetwork& network) {
  // The broadcast and the unicast questions after it use one pair of communities.
  const snmp::CommunityPin communities;
  HeadlessResult result;
  SearchRun run = FindDevices(query, network);
  result.status = run.status;
  result.stats.droppedAnswers = run.dropped;
  result.stats.skippedInterfaces = run.skippedInterfaces;
  if (run.status != 0) return result;

  result.devices = std::move(run.devices);
  const DeviceList& list = result.devices;
  size_t single = 0;
  result.passed.assign(list.Size(), false);
  for (size_t i = 0; i < list.Size(); ++i) {
    const DeviceRecord& r = list.At(i);
    if (!PassesModelFilter(r, query.models)) continue;
    if (query.kindFilterOn && (query.Stopped() || !PassesKindFilter(r, query, network))) continue;
    result.passed[i] = true;
    if (result.count++ == 0) single = i;
  }
  if (result.count != 1 || query.Stopped()) return result;

  DeviceRecord device = list.At(single);
  if (device.ipAddress == kFactoryAddress || IsLinkLocalMismatch(device.ipAddress.c_str(), device.localAddress))
    return result;  // it needs an address first; only the count is reported
  result.single = true;
  if (network.AskInteger(device.ipAddress, kOptionOids[0], &device.option0Value) == AskResult::Unreadable) {
    result.status = DRAVENIX_OPTION0_UNREADABLE;
  } else if (network.AskInteger(device.ipAddress, kOptionOids[2], &device.option2Value) == AskResult::Unreadable) {
    result.status = DRAVENIX_OPTION2_UNREADABLE;
  } else {
    if (device.option0Value != 0) result.capabilities |= DRAVENIX_CAPABILITY_OPTION0;
    if (device.option2Value != 0) result.capabilities |= DRAVENIX_CAPABILITY_OPTION2;
    if (device.productCode != kProductCodeBase) result.capabilities |= DRAVENIX_CAPABILITY_NOT_BASE_MODEL;
  }
  result.device = std::move(device);
  return result;
}

}  // namespace dravenix::discovery
