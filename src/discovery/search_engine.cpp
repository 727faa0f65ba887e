#include "discovery/search_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "discovery/device_attribute.h"
#include "discovery/search_state.h"
#include "platform/local_addresses.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

namespace dravenix::discovery {

const char* const kSearchOids[7] = {
    "1.3.6.1.4.1.4817.2.3.9.1.1.7.0",     // device identification string -> modelName
    "1.3.6.1.2.1.1.5.0",                  // nodeName
    "1.3.6.1.2.1.2.2.1.6.1",              // macAddress
    "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0",  // productCode
    "1.3.6.1.2.1.1.1.0",                  // description
    "1.3.6.1.2.1.1.6.0",                  // location
    "1.3.6.1.4.1.3906.2.3.4.5.2.6.0",     // nodeType
};
const char* const kOptionOids[3] = {
    "1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0",
    "1.3.6.1.4.1.4817.2.3.9.2.101.2.11.2.0",
    "1.3.6.1.4.1.4817.2.3.9.2.101.3.12.2.0",
};
const char* const kInterfaceKindOid = "1.3.6.1.4.1.4817.2.4.4.3906.1.2.0";
const char* const kProductCodeOid = kSearchOids[3];

namespace {

constexpr int kMaxIdentifiers = 10;

// In place: the worker's record keeps its texts' storage from answer to answer.
void AssignItemText(std::string& text, const ResponderItem& item) {
  text.assign(reinterpret_cast<const char*>(item.value),
              strnlen(reinterpret_cast<const char*>(item.value), sizeof item.value));
}

bool IsLinkLocal(uint32_t v) { return v >= 0xA9FE0001u && v < 0xA9FEFFFFu; }

void CopyText(char* out, const std::string& text, size_t maxChars) {
  const size_t n = std::min(text.size(), maxChars);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

void EnumLocalAddresses(std::vector<std::string>& list) { list = platform::LocalIpv4Addresses(); }

unsigned SearchWorker(void* argument) {
  auto* param = static_cast<SearchWorkerParam*>(argument);
  snmp::SnmpRequest request;
  DeviceRecord record;
  request.SetHeader(snmp::ReadCommunity().c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 200);

  // The options are read once, when the worker starts.
  const uint32_t* maskRef = State().ExtraQueryMaskRef.load();
  const uint32_t mask = maskRef != nullptr ? *maskRef : 0;
  VarbindRecord records[kMaxIdentifiers];
  int count = 0;
  for (const char* oid : kSearchOids) records[count++] = snmp::NamedRecord(oid);
  int optionIndex[3] = {-1, -1, -1};
  for (int bit = 0; bit < 3; ++bit) {
    if (mask & (1u << bit)) {
      optionIndex[bit] = count;
      records[count++] = snmp::NamedRecord(kOptionOids[bit]);
    }
  }
  request.AddVarbinds(records, count);

  request.Broadcast("255.255.255.255", param->localAddressText.c_str(), param->waitSeconds);
  // Every worker has collected for the same wait; listing in interface order
  // makes the list and the interface kept for a device seen twice the same on every run.
  if (param->previousDone != nullptr) param->previousDone->Wait();
  uint32_t local = 0;
  ParseDottedAddress(param->localAddressText.c_str(), &local);

  auto items = std::make_unique<ResponderItem[]>(static_cast<size_t>(count));
  for (int i = 0; i < request.ResponderCount(); ++i) {
    std::fill(items.get(), items.get() + count, ResponderItem{});
    if (request.GetResponder(i, items.get(), count) != 0) continue;  // holds more than was asked
    record.ipAddress.assign(items[0].address, strnlen(items[0].address, sizeof items[0].address));
    AssignItemText(record.modelName, items[0]);
    ExtractModelName(record.modelName);
    AssignItemText(record.nodeName, items[1]);
    std::memcpy(record.macAddress, items[2].value, 6);
    record.productCode = static_cast<int32_t>(items[3].length);
    AssignItemText(record.description, items[4]);
    AssignItemText(record.location, items[5]);
    record.localAddress = local;
    record.nodeType = static_cast<int32_t>(items[6].length);
    int32_t* options[3] = {&record.option0Value, &record.option1Value, &record.option2Value};
    for (int bit = 0; bit < 3; ++bit)
      *options[bit] = optionIndex[bit] >= 0 ? static_cast<int32_t>(items[optionIndex[bit]].length) : 0;
    State().DeviceList.AddUnlessListed(record);
  }
  param->doneEvent->Set();
  return 0;
}

int RunSearchWorkers(const std::vector<std::string>& localAddresses, int32_t waitSeconds) {
  if (localAddresses.size() > static_cast<size_t>(kMaxLocalAddresses)) return kTooManyLocalAddresses;
  std::vector<std::unique_ptr<platform::ManualResetEvent>> events;
  std::vector<SearchWorkerParam> params(localAddresses.size());
  std::vector<platform::ManualResetEvent*> waits;
  for (size_t i = 0; i < localAddresses.size(); ++i) {
    events.push_back(std::make_unique<platform::ManualResetEvent>());
    params[i].doneEvent = events.back().get();
    params[i].previousDone = i > 0 ? events[i - 1].get() : nullptr;
    params[i].waitSeconds = waitSeconds;
    params[i].localAddressText = localAddresses[i];
    waits.push_back(events.back().get());
  }
  for (SearchWorkerParam& p : params) {
    // A worker that cannot start finds nothing; it must not keep the run waiting.
    if (!platform::StartThread(SearchWorker, &p)) p.doneEvent->Set();
  }
  platform::WaitForAll(waits.data(), waits.size());
  platform::SleepMilliseconds(200);
  return 0;
}

bool PassesModelFilter(const DeviceRecord& record) {
  const std::vector<std::string>& filter = State().ModelFilterList;
  return filter.empty() || std::find(filter.begin(), filter.end(), record.modelName) != filter.end();
}

bool PassesKindFilter(const DeviceRecord& record) {
  if (State().InterfaceKindFilterOn.load() != 1) return true;
  int32_t kind = 0;
  if (!ProbeInterfaceKind(record, &kind)) return false;
  const uint32_t mask = State().InterfaceKindMask.load();
  return ((mask & 1u) && (kind == 2 || kind == 3)) || ((mask & 2u) && (kind == 1 || kind == 3));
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
    *kind = (record.productCode == kProductCodeBase || record.productCode == kProductCodeAlt) ? 2 : 1;
    result = 1;
  }
  // Any other failure (no answer): the device cannot be judged and is left out.
  return result;
}

int IsLinkLocalMismatch(const char* deviceAddress, uint32_t localAddress) {
  uint32_t device = 0;
  ParseDottedAddress(deviceAddress, &device);
  return IsLinkLocal(device) && !IsLinkLocal(localAddress) ? 1 : 0;
}

int RunHeadlessSearch(int32_t* count, int32_t* nodeType, char* name, char* address, char* mac,
                      uint32_t* capabilities, int32_t waitSeconds, std::vector<bool>* passed) {
  // The headless run asks the seven base identifiers only.
  uint32_t noOptions = 0;
  State().ExtraQueryMaskRef.store(&noOptions);
  struct ResetMaskRef {
    ~ResetMaskRef() { State().ExtraQueryMaskRef.store(nullptr); }  // the word dies with the run
  } resetMaskRef;

  std::vector<std::string> locals;
  EnumLocalAddresses(locals);
  *count = 0;
  name[0] = '\0';
  address[0] = '\0';
  if (nodeType != nullptr) *nodeType = 0;
  if (mac != nullptr) mac[0] = '\0';
  *capabilities = 0;

  const int started = RunSearchWorkers(locals, waitSeconds);
  if (started != 0) return started;

  const DeviceList& list = State().DeviceList;
  int32_t counted = 0;
  size_t single = 0;
  if (passed != nullptr) passed->assign(list.Size(), false);
  for (size_t i = 0; i < list.Size(); ++i) {
    const DeviceRecord& r = list.At(i);
    if (!PassesModelFilter(r) || !PassesKindFilter(r)) continue;
    if (passed != nullptr) (*passed)[i] = true;
    if (counted++ == 0) single = i;
  }
  *count = counted;
  if (counted != 1) return 0;

  DeviceRecord& device = State().DeviceList.At(single);
  if (device.ipAddress == kFactoryAddress || IsLinkLocalMismatch(device.ipAddress.c_str(), device.localAddress))
    return 0;  // it needs an address first; only the count is reported
  CopyText(name, device.nodeName, 33);
  CopyText(address, device.ipAddress, 17);
  if (nodeType != nullptr) *nodeType = device.nodeType;
  if (mac != nullptr) CopyText(mac, FormatMacText(device), 17);

  snmp::SnmpRequest request;
  PrepareRead(request, address);
  if (AskInteger(request, kOptionOids[0], &device.option0Value) == AskResult::Unreadable)
    return kCapabilityUnreadable0;
  if (AskInteger(request, kOptionOids[2], &device.option2Value) == AskResult::Unreadable)
    return kCapabilityUnreadable2;
  if (device.option0Value != 0) *capabilities |= kCapabilityOption0;
  if (device.option2Value != 0) *capabilities |= kCapabilityOption2;
  if (device.productCode != kProductCodeBase) *capabilities |= kCapabilityNotBase;
  return 0;
}

}  // namespace dravenix::discovery
