/*
 * Finds the device a target names and works out why it may be unreachable. A seven-item SNMP
 * broadcast runs from every host interface at once, each worker removing repeats from its own
 * answers, and the merged list goes to DoDiagnosis (match by model) or DoDiagnosisIdentify (match
 * by MAC or key). Both exports start with Begin, then settle on one device, copy it into the
 * context, count address clashes, find the host address it was seen through and call Verdict,
 * which takes one of three code paths. With atTargetFirst, a unicast query at the target runs
 * beside the broadcast and can settle the device without waiting for it. The DiagContext carries
 * state between steps, so order matters: FindLocalNic needs nics and device set, and Verdict needs
 * ipMatches and sameSubnet.
 */
#include "diag/diagnosis.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "diag/verdict_table.h"
#include "discovery/device_protocol.h"
#include "discovery/fan_out.h"
#include "discovery/search_engine.h"
#include "discovery/device_attribute.h"
#include "discovery/search_state.h"
#include "platform/ipv4_text.h"
#include "platform/threads.h"
#include "snmp/snmp_request.h"

namespace dravenix::diag {
namespace {

// Seconds each broadcast waits for responders; it is the default every DiagWorkerTask starts with.
constexpr int kWaitSeconds = 5;
// Count of OIDs asked; kDiagOids, DiagItem and every records or items array are sized by it, so
// adding an OID means changing all of them together.
constexpr int kAsked = 7;

// The diagnosis broadcast, in answer order.
const char* const kDiagOids[kAsked] = {
    discovery::oid::kSysName,        discovery::oid::kHrDeviceDescr1, discovery::oid::kMask,
    discovery::oid::kMethod,         discovery::oid::kIfPhysAddress1, discovery::oid::kExtraKey,
    discovery::oid::kGateway,
};
// Indices into the answer arrays, in the order of kDiagOids: for example kItemMac is 4, the slot
// of kIfPhysAddress1.
enum DiagItem { kItemNodeName, kItemModel, kItemMask, kItemMethod, kItemMac, kItemExtra, kItemGateway };

// One interface's broadcast: its own devices, merged into the context by the
// run once every worker has ended.
struct DiagWorkerTask {
  int32_t waitSeconds = kWaitSeconds;
  // Passed to the request; null lets the broadcast run its full wait.
  const std::atomic<bool>* stop = nullptr;
  std::string localAddress;
  // This interface's answers only, so workers never share a vector and need no lock.
  std::vector<DiagDevice> devices;
  // Set when the worker threw; RunDiagSearch turns it into an exception for the whole run.
  bool failed = false;
};

// Two answers are the same device's when everything the diagnosis keeps of
// them is the same: a device that repeats itself (or a sender that floods
// copies) is kept once per interface.
bool SameAnswer(const DiagDevice& a, const DiagDevice& b) {
  // Every kept field is compared, so two answers from one address that differ only in, say, the
  // gateway are both kept.
  return a.status == b.status && std::strcmp(a.ip, b.ip) == 0 && std::memcmp(a.mac, b.mac, sizeof a.mac) == 0 &&
         std::strcmp(a.nodeName, b.nodeName) == 0 && std::strcmp(a.model, b.model) == 0 &&
         std::strcmp(a.mask, b.mask) == 0 && std::strcmp(a.gateway, b.gateway) == 0 && a.method == b.method &&
         std::strcmp(a.extra, b.extra) == 0;
}

// The item's value bytes are read as C text.
const char* ItemText(const ResponderItem& item) { return reinterpret_cast<const char*>(item.value); }

// Collected devices with the device's address, plus host adapter addresses with it.
int32_t CountIpMatches(const DiagContext& c, const DiagDevice& device) {
  // The device itself counts once when it is in c.devices, so 2 means another device or a host
  // adapter has its address too.
  int32_t n = 0;
  for (const DiagDevice& d : c.devices) n += std::strcmp(d.ip, device.ip) == 0;
  for (const NicInfo& nic : c.nics)
    for (const NicAddress& a : nic.addresses) n += std::strcmp(a.ip, device.ip) == 0;
  return n;
}

// The verdict once a device is settled on: steps shared by both exports.
void Verdict(DiagContext& c, const char* target, bool unicast, int32_t* code, char* name, int32_t* type) {
  // A clash overrides every other verdict; type and name stay as Begin cleared them, 0 and empty.
  if (c.ipMatches >= 2) {  // the address is used twice
    c.diagCode = c.device.method == kMethodRecommended ? DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7
                                                       : DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD;
    *code = c.diagCode;
    return;
  }
  // Three paths: an address target, a name that did not resolve to exactly one address, and a
  // resolved name.
  int verdict;
  if (!c.isName) {
    verdict = DiagCodeByIp(c, target, unicast);
  } else if (!c.nameResolved) {
    verdict = DiagCodeByUnresolvedName(c, target);
  } else {
    verdict = DiagCodeByName(c, target, unicast);
  }
  c.diagCode = verdict;
  *code = verdict;
  ResultTypeAndText(c, verdict, type, name);
}

// Steps 1 to 3 of both exports: outputs cleared, context reset, name
// resolved. An address target is written to `address` in its one form, so
// that the unicast query goes to the address that was read ("10.1.0.026" is
// 10.1.0.26, never octal) and compares equal to the device's own text.
int Begin(DiagContext& c, const char* target, int32_t* code, char* name, int32_t* type, char (&address)[16]) {
  // Outputs are cleared first, so an early return such as a resolver failure leaves code 0, an
  // empty name and type 0.
  name[0] = '\0';
  *type = 0;
  *code = 0;
  ResetForDiagnosis(c);
  address[0] = '\0';
  uint32_t value = 0;
  // Any text this reading refuses is treated as a host name.
  if (platform::ReadIpv4(target, platform::Ipv4Reading::kLibrary, &value)) {
    platform::FormatIpv4(value, address);
  } else {
    c.isName = true;
    char resolved[16] = {};
    uint32_t count = 0;
    // A resolver error ends the diagnosis; a name that is simply not found gives count 0 and goes
    // on with nameResolved false.
    if (ResolveHostName(target, resolved, &count) < 0) return DRAVENIX_DIAG_RESOLVER_FAILED;
    // Only exactly one address counts as resolved; with two or more the verdict takes the
    // unresolved-name path, as with none.
    if (count == 1) {
      c.nameResolved = true;
      CopyText(c.resolvedIp, resolved);
      DiagTrace("Name resolve success %s\n", c.resolvedIp);
    }
  }
  return 0;
}

// One interface's broadcast, on its own worker.
void DiagSearchWorker(DiagWorkerTask* task) {
  // Any exception, allocation included, marks the task failed instead of escaping the worker.
  try {
    snmp::SnmpRequest request;
    discovery::PrepareRead(request, nullptr);
    VarbindRecord records[kAsked];
    // The records follow kDiagOids, so the answer items are indexed by DiagItem.
    for (int i = 0; i < kAsked; ++i) records[i] = snmp::NamedRecord(kDiagOids[i]);
    request.AddVarbinds(records, kAsked);
    request.SetStopFlag(task->stop);
    // Waits waitSeconds on the limited broadcast from this interface's address; each answer's
    // error status is read below.
    request.BroadcastKeepErrors("255.255.255.255", task->localAddress.c_str(), task->waitSeconds);
    DiagTrace("Diag %d : %s GetBroadCastSize %d\n", __LINE__, task->localAddress.c_str(), request.ResponderCount());

    // Seen answers by address: a repeat is compared with those of its address only.
    std::unordered_map<std::string, std::vector<size_t>> byAddress;
    ResponderItem items[kAsked];
    for (int i = 0; i < request.ResponderCount(); ++i) {
      // Cleared each round so one responder's values cannot carry over into the next.
      std::memset(items, 0, sizeof items);
      // A responder whose items cannot be read is skipped, not recorded.
      if (request.GetResponder(i, items, kAsked) != 0) continue;
      DiagDevice d;
      CopyText(d.localIf, task->localAddress.c_str());
      // The address field may not be terminated, so strnlen bounds it to the field's size.
      CopyText(d.ip, std::string(items[0].address, strnlen(items[0].address, sizeof items[0].address)).c_str());
      d.status = static_cast<uint32_t>(items[0].errorStatus);
      // Only an error-free answer has its values copied; an error answer keeps just interface,
      // address and status.
      if (d.status == 0) {
        CopyText(d.nodeName, ItemText(items[kItemNodeName]));
        CopyText(d.model, ItemText(items[kItemModel]));
        CopyText(d.mask, ItemText(items[kItemMask]));
        // The method is taken from the item's length field, not its value; AskAtTarget reads it
        // the same way.
        d.method = items[kItemMethod].length;
        std::memcpy(d.mac, items[kItemMac].value, 6);
        CopyText(d.extra, ItemText(items[kItemExtra]));
        CopyText(d.gateway, ItemText(items[kItemGateway]));
      }
      // operator[] creates an empty list on the first answer from an address.
      std::vector<size_t>& seen = byAddress[d.ip];
      bool repeat = false;
      for (size_t at : seen) repeat = repeat || SameAnswer(task->devices[at], d);
      if (repeat) continue;
      seen.push_back(task->devices.size());
      task->devices.push_back(d);
    }
  } catch (...) {
    // Partial results are dropped, so a failed worker contributes nothing.
    task->devices.clear();
    task->failed = true;
  }
}

}  // namespace

int RunDiagSearch(DiagContext& c, const std::atomic<bool>* stop) {
  discovery::WinsockScope sockets;
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  // No interface, or more than kMaxLocalAddresses, means no search at all.
  if (locals.empty() || locals.size() > static_cast<size_t>(discovery::kMaxLocalAddresses)) return DRAVENIX_DIAG_NO_INTERFACE;
  // One worker per local address; the slots are read only once every worker has ended.
  const auto slots = discovery::RunPerAddress<DiagWorkerTask>(
      locals, [stop](const std::string& localAddress, DiagWorkerTask& task) {
        task.localAddress = localAddress;
        task.stop = stop;
        DiagSearchWorker(&task);
      });
  for (const auto& slot : slots) {
    const DiagWorkerTask& task = slot.result;
    // Any worker's failure, whatever it was, surfaces as std::bad_alloc and ends the run; devices
    // already appended to c stay there.
    if (task.failed || slot.failure) throw std::bad_alloc();
    // Appended interface by interface, each interface's answers in their own order.
    c.devices.insert(c.devices.end(), task.devices.begin(), task.devices.end());
  }
  return 0;
}

int UnicastCheck(DiagContext& c, const char* ip, bool* sameMac) {
  // Cleared first so every early return leaves sameMac false.
  if (sameMac != nullptr) *sameMac = false;
  discovery::WinsockScope sockets;
  snmp::SnmpRequest request;
  discovery::PrepareRead(request, ip);
  // Only the name and the first MAC (kDiagOids[0] and [4]) are asked.
  const VarbindRecord asked[2] = {snmp::NamedRecord(kDiagOids[0]), snmp::NamedRecord(kDiagOids[4])};
  request.AddVarbinds(asked, 2);
  if (request.Execute() != 0) return DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  VarbindRecord got[2]{};
  if (request.GetVarbinds(got, 2) != 0) return DRAVENIX_DIAG_UNICAST_UNREADABLE;
  // A MAC shorter than six bytes never matches.
  if (sameMac != nullptr) *sameMac = got[1].length >= 6 && std::memcmp(got[1].value, c.device.mac, 6) == 0;
  return 0;
}

void FindLocalNic(DiagContext& c) {
  // Both are reset first, so a device whose interface is not among the host addresses ends with an
  // empty localNic and sameSubnet false.
  c.sameSubnet = false;
  c.device.localNic = NicAddress{};
  const uint32_t deviceIp = IpStrToAddr(c.device.ip);
  const uint32_t deviceMask = IpStrToAddr(c.device.mask);
  for (const NicInfo& nic : c.nics) {
    for (const NicAddress& a : nic.addresses) {
      // Only the host address the device was seen through is considered.
      if (std::strcmp(a.ip, c.device.localIf) != 0) continue;
      // localNic is kept even when the subnets differ, so ResultTypeAndText can still report the
      // host mask.
      c.device.localNic = a;
      if ((IpStrToAddr(a.ip) & IpStrToAddr(a.mask)) == (deviceIp & deviceMask)) {
        c.sameSubnet = true;
        return;
      }
    }
  }
}

namespace {

// The unicast step of a verdict: on 0 sameMac tells the MAC, on -40 it is
// clear; any other result is the verdict itself.
bool UnicastStep(DiagContext& c, const char* ip, int* failure) {
  bool same = false;
  const int r = UnicastCheck(c, ip, &same);
  // Silence is not a failure: the verdict goes on with sameMac false.
  if (r != 0 && r != DRAVENIX_DIAG_NO_UNICAST_ANSWER) {
    *failure = r;
    return false;
  }
  // True only when an answer came back carrying the context device's MAC.
  c.sameMac = r == 0 && same;
  return true;
}

}  // namespace

// With unicast false, c.sameMac must already have been set by the caller.
int DiagCodeByIp(DiagContext& c, const char* target, bool unicast) {
  int failure = 0;
  if (unicast && !UnicastStep(c, target, &failure)) return failure;
  const bool seven = c.device.method == kMethodRecommended;
  // The device still has the target's address: the subnet decides first, then whether the one
  // answering there has the device's MAC.
  if (std::strcmp(c.device.ip, target) == 0) {
    if (!c.sameSubnet)
      return seven ? DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7 : DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_OTHER_METHOD;
    return c.sameMac ? DRAVENIX_DIAGCODE_REACHABLE : DRAVENIX_DIAGCODE_ADDRESS_OTHER_MAC;
  }
  // The device answered from another address than the target.
  if (c.sameSubnet) return seven ? DRAVENIX_DIAGCODE_ADDRESS_MOVED_METHOD7 : DRAVENIX_DIAGCODE_ADDRESS_MOVED_OTHER_METHOD;
  return seven ? DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_METHOD7
               : DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_OTHER_METHOD;
}

int DiagCodeByName(DiagContext& c, const char* target, bool unicast) {
  int failure = 0;
  // The unicast goes to the resolved address, not to the name.
  if (unicast && !UnicastStep(c, c.resolvedIp, &failure)) return failure;
  const bool seven = c.device.method == kMethodRecommended;
  // The name is compared first, ignoring case; the address and MAC only matter once the node name
  // equals the target.
  if (!EqualIgnoringCase(c.device.nodeName, target)) {
    if (c.sameSubnet) return DRAVENIX_DIAGCODE_NAME_DIFFERS;
    return seven ? DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_METHOD7
                 : DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD;
  }
  if (std::strcmp(c.device.ip, c.resolvedIp) != 0) {
    if (c.sameSubnet) return DRAVENIX_DIAGCODE_NAME_MOVED;
    return seven ? DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_METHOD7 : DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_OTHER_METHOD;
  }
  if (!c.sameSubnet)
    return seven ? DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7 : DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_OTHER_METHOD;
  return c.sameMac ? DRAVENIX_DIAGCODE_REACHABLE : DRAVENIX_DIAGCODE_NAME_OTHER_MAC;
}

int DiagCodeByUnresolvedName(DiagContext& c, const char* target) {
  // No unicast here: with no single address there is nowhere to ask.
  const bool seven = c.device.method == kMethodRecommended;
  if (EqualIgnoringCase(c.device.nodeName, target)) {
    if (c.sameSubnet) return DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES;
    return seven ? DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_METHOD7
                 : DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_OTHER_METHOD;
  }
  if (c.sameSubnet) return DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS;
  return seven ? DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_METHOD7
               : DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD;
}

namespace {

// One address's answer to the second-MAC question.
struct Mac2Answer {
  // Stays -1 until the worker's Execute runs.
  int execute = -1;  // Execute's result
  bool readable = false;
  VarbindRecord got{};
};

// At most this many questions are out at once: twenty responders cost one
// wait, not twenty, and a crowded segment never starts a thread per device.
constexpr size_t kMac2AtOnce = 64;

}  // namespace

int QueryMac2(DiagContext& c, const uint8_t mac[6]) {
  discovery::WinsockScope sockets;
  // Each address is asked once, all at once, from threads of their own; the
  // answers are then read in the devices' order.
  std::vector<std::string> addresses;
  // Maps each address to its index in addresses and answers; emplace's second reports a new
  // address, so a device seen on two interfaces is asked once.
  std::unordered_map<std::string, size_t> slotOf;
  for (const DiagDevice& d : c.devices)
    if (d.status == 0 && slotOf.emplace(d.ip, addresses.size()).second) addresses.emplace_back(d.ip);
  std::vector<Mac2Answer> answers;
  answers.reserve(addresses.size());
  // For example, 150 addresses run as batches 0-63, 64-127 and 128-149, each batch ending before
  // the next starts.
  for (size_t first = 0; first < addresses.size(); first += kMac2AtOnce) {
    const std::vector<std::string> batch(addresses.begin() + static_cast<std::ptrdiff_t>(first),
                                         addresses.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(addresses.size(), first + kMac2AtOnce)));
    auto slots = discovery::RunPerAddress<Mac2Answer>(batch, [](const std::string& ip, Mac2Answer& answer) {
      snmp::SnmpRequest request;
      discovery::PrepareRead(request, ip.c_str());
      const VarbindRecord asked = snmp::NamedRecord(discovery::oid::kIfPhysAddress2);
      request.AddVarbinds(&asked, 1);
      answer.execute = request.Execute();
      if (answer.execute == 0) answer.readable = request.GetVarbinds(&answer.got, 1) == 0;
    });
    for (auto& slot : slots) {
      // A worker's exception is rethrown here, abandoning the whole query.
      if (slot.failure) std::rethrow_exception(slot.failure);
      // answers grows in address order, which slotOf's indices rely on.
      answers.push_back(slot.result);
    }
  }
  for (const DiagDevice& d : c.devices) {
    if (d.status != 0) continue;
    // Every error-free device has a slot, since the same filter built slotOf.
    const Mac2Answer& a = answers[slotOf[d.ip]];
    // Silence or a failed Execute skips just this device.
    if (a.execute != 0) {
      DiagTrace("QueryMac2 : %s Load error %d\n", d.ip, a.execute);
      continue;
    }
    if (!a.readable) {
      DiagTrace("QueryMac2 : %s GetValue error\n", d.ip);
      // An unreadable answer ends the whole query, whatever later devices would have given.
      return DRAVENIX_DIAG_UNICAST_UNREADABLE;
    }
    const VarbindRecord& got = a.got;
    // Only a six-byte value is compared.
    if (got.length != 6) {
      DiagTrace("QueryMac2 : %-18s Length %d bytes\n", d.ip, static_cast<int>(got.length));
      continue;
    }
    DiagTrace("QueryMac2 : %-18s %02x%02x%02x%02x%02x%02x\n", d.ip, got.value[0], got.value[1], got.value[2],
              got.value[3], got.value[4], got.value[5]);
    // Matches are appended in device order to whatever identified already holds.
    if (std::memcmp(got.value, mac, 6) == 0) c.identified.push_back(d);
  }
  return 0;
}

// The verdict table decides the type; the name text follows it, and any other type leaves the name
// empty.
void ResultTypeAndText(const DiagContext& c, int code, int32_t* type, char* name) {
  *type = VerdictFor(code).resultType;
  name[0] = '\0';
  switch (*type) {
    case DRAVENIX_DIAGTYPE_HOST_MASK:
      // 64 is the name buffer size the header gives for this function.
      CopyText(name, 64, c.device.localNic.mask);
      break;
    case DRAVENIX_DIAGTYPE_DEVICE_MASK:
      CopyText(name, 64, c.device.mask);
      break;
    case DRAVENIX_DIAGTYPE_DEVICE_ADDRESS:
      CopyText(name, 64, c.device.ip);
      break;
    case DRAVENIX_DIAGTYPE_NODE_NAME:
      CopyText(name, 64, c.device.nodeName);
      break;
    default:
      break;
  }
}

namespace {

// What the target's own address says, asked with the diagnosis request: true
// with `d` filled when an agent answered there without an error.
bool AskAtTarget(const char* ip, DiagDevice* d) {
  discovery::WinsockScope sockets;
  snmp::SnmpRequest request;
  discovery::PrepareRead(request, ip);
  VarbindRecord records[kAsked];
  for (int i = 0; i < kAsked; ++i) records[i] = snmp::NamedRecord(kDiagOids[i]);
  request.AddVarbinds(records, kAsked);
  // Silence or a failed read gives false and leaves *d untouched.
  if (request.Execute() != 0) return false;
  VarbindRecord got[kAsked]{};
  if (request.GetVarbinds(got, kAsked) != 0) return false;
  auto text = [&got](DiagItem item) { return reinterpret_cast<const char*>(got[item].value); };
  *d = DiagDevice{};
  CopyText(d->ip, ip);
  CopyText(d->nodeName, text(kItemNodeName));
  CopyText(d->model, text(kItemModel));
  CopyText(d->mask, text(kItemMask));
  d->method = got[kItemMethod].length;
  // Unlike the broadcast worker, a MAC shorter than six bytes is not copied.
  if (got[kItemMac].length >= 6) std::memcpy(d->mac, got[kItemMac].value, 6);
  CopyText(d->extra, text(kItemExtra));
  CopyText(d->gateway, text(kItemGateway));
  return true;
}

// The host address whose subnet holds `ip`, the one a broadcast would have
// reached it through; false when none does (behind a router, or off every
// subnet: the broadcast decides those).
bool HostSubnetOf(const char* ip, char (&localIf)[16]) {
  // Reads the adapters afresh rather than from a context.
  std::vector<NicInfo> nics;
  if (GetNicInfo(&nics, nullptr) != 0) return false;
  const uint32_t device = IpStrToAddr(ip);
  for (const NicInfo& nic : nics)
    for (const NicAddress& a : nic.addresses) {
      const uint32_t mask = IpStrToAddr(a.mask);
      // A zero mask is skipped, since it would hold every address.
      if (mask != 0 && (IpStrToAddr(a.ip) & mask) == (device & mask)) {
        // The first host address whose subnet holds ip wins.
        CopyText(localIf, a.ip);
        return true;
      }
    }
  return false;
}

// Shared with the broadcast thread; result and failure are read only after Join.
struct BroadcastJob {
  DiagContext* context = nullptr;
  const std::atomic<bool>* stop = nullptr;
  int result = 0;
  // The thread's exception is kept here and rethrown on the caller's thread.
  std::exception_ptr failure;
};

// The diagnosis broadcast, and meanwhile, when the target has an address, the
// unicast question there. True with `settled` when the device wanted answered
// at the target: the broadcast is then cut short and its answers left out.
bool SearchOrSettle(DiagContext& c, const char* at, const std::function<bool(const DiagDevice&)>& wanted,
                    DiagDevice* settled, int* result) {
  *result = 0;
  // No address to ask: a plain broadcast into c that never settles.
  if (at == nullptr || at[0] == '\0') {
    *result = RunDiagSearch(c);
    return false;
  }
  std::atomic<bool> stop{false};
  // The broadcast fills side, not c, so c receives its devices only when nothing settled.
  DiagContext side;  // the broadcast's own until joined
  BroadcastJob job;
  job.context = &side;
  job.stop = &stop;
  platform::Thread broadcast;
  const bool started = broadcast.Start(
      [](void* argument) -> unsigned {
        auto* j = static_cast<BroadcastJob*>(argument);
        try {
          j->result = RunDiagSearch(*j->context, j->stop);
        } catch (...) {
          j->failure = std::current_exception();
        }
        return 0;
      },
      &job);
  // If the thread cannot start, a plain broadcast runs instead, with no unicast.
  if (!started) {
    *result = RunDiagSearch(c);
    return false;
  }
  DiagDevice d;
  // All three must hold: an answer, the device wanted, and a host subnet holding its address,
  // which also fills d.localIf.
  const bool answered = AskAtTarget(at, &d) && wanted(d) && HostSubnetOf(d.ip, d.localIf);
  // Setting stop before Join lets the broadcast end early instead of waiting its full time.
  if (answered) stop = true;
  // Joined in every case, so job and side outlive the thread.
  broadcast.Join();
  // When settled, the broadcast's result, failure and devices are all discarded.
  if (answered) {
    DiagTrace("Diag %d : %s answered at the target, broadcast cut short\n", __LINE__, d.ip);
    *settled = d;
    return true;
  }
  if (job.failure) std::rethrow_exception(job.failure);
  *result = job.result;
  // Replaces whatever c.devices held.
  c.devices = std::move(side.devices);
  return false;
}

// The address the target names, where the unicast question goes ("" when a
// name did not resolve to exactly one).
const char* TargetAddress(const DiagContext& c, const char* address) {
  return !c.isName ? address : c.nameResolved ? c.resolvedIp : "";
}

// The verdict on the device that answered at the target: it answered there
// with its own MAC, so the unicast step is already done.
void SettleAtTarget(DiagContext& c, const DiagDevice& d, const char* target, int32_t* code, char* name,
                    int32_t* type, DiagDeviceInfo* info) {
  // The list holds only the settled device, so only a host adapter with its address can make a
  // clash.
  c.devices = {d};
  c.atTarget = true;
  c.ipMatches = CountIpMatches(c, d);
  c.device = d;
  CopyInfo(c.device, info);
  // Set directly: the device was chosen from its own answer at the target, and Verdict is called
  // without unicast.
  c.sameMac = true;
  FindLocalNic(c);
  c.done = true;
  Verdict(c, target, false, code, name, type);
}

}  // namespace

int DoDiagnosis(const char* target, const char* model, int32_t* code, char* name, int32_t* type,
                DiagDeviceInfo* info, DiagContext* context, const DiagOptions& options) {
  // Every pointer is checked before the context is touched.
  if (!target || !model || !code || !name || !type || !info || !context) return DRAVENIX_NULL_ARGUMENT;
  DiagContext& c = *context;
  DiagTrace("DoDiag %s %s\n", target, model);
  char address[16];
  if (const int r = Begin(c, target, code, name, type, address); r != 0) return r;
  // A name is judged against the text given, an address against its canonical form.
  const char* verdictTarget = c.isName ? target : address;
  const bool anyModel = model[0] == '\0';
  // An empty model matches any error-free answer; otherwise any device whose model contains the
  // text matches.
  auto ofModel = [model, anyModel](const DiagDevice& d) {
    return anyModel ? d.status == 0 : std::strstr(d.model, model) != nullptr;
  };
  DiagDevice settled;
  int searched = 0;
  // When this does not settle, the broadcast has already run and its result is in searched.
  if (options.atTargetFirst && SearchOrSettle(c, TargetAddress(c, address), ofModel, &settled, &searched)) {
    // Adapters are read only after the search, and a failure there ends the diagnosis.
    if (GetNicInfo(&c.nics, &c.nicCursor) != 0) return DRAVENIX_DIAG_NO_ADAPTER_INFO;
    c.modelMatches = 1;
    SettleAtTarget(c, settled, verdictTarget, code, name, type, info);
    DiagTrace("DoDiag end %d : Type %d Name %s\n", *code, *type, name);
    return 0;
  }
  if (!options.atTargetFirst) searched = RunDiagSearch(c);
  // A negative search result is returned as it is.
  if (searched < 0) return searched;

  const DiagDevice* matched = nullptr;
  for (const DiagDevice& d : c.devices) {
    DiagTrace("Diag %d : sts %d IP %-18s %-18s : %-20s %s\n", __LINE__, static_cast<int>(d.status), d.ip, d.localIf,
              d.nodeName, d.model);
    // matched ends as the last match; it is used only when exactly one matched.
    if (ofModel(d)) {
      ++c.modelMatches;
      matched = &d;
    }
  }
  if (anyModel && c.modelMatches >= 2) {
    // No model to tell them apart: the device at the target's address is the
    // one meant, however many host interfaces saw it.
    const char* at = TargetAddress(c, address);
    const DiagDevice* there = nullptr;
    bool one = true;
    for (const DiagDevice& d : c.devices) {
      // Only error-free answers at exactly the target's address are considered.
      if (d.status != 0 || at[0] == '\0' || std::strcmp(d.ip, at) != 0) continue;
      if (there == nullptr) there = &d;
      else one = one && std::memcmp(there->mac, d.mac, 6) == 0;
    }
    if (there != nullptr && one) {
      matched = there;
      c.modelMatches = 1;
    }
  }
  // Ambiguous and not found are verdict codes, not errors, so the return value is 0.
  if (c.modelMatches >= 2) {
    *code = DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS;
    DiagTrace("DoDiag end -2 (More than 2 specified model found)\n");
    return 0;
  }
  if (c.modelMatches == 0) {
    *code = DRAVENIX_DIAGCODE_NOT_FOUND;
    DiagTrace("DoDiag end -1 (Do not found specified model)\n");
    return 0;
  }
  if (GetNicInfo(&c.nics, &c.nicCursor) != 0) return DRAVENIX_DIAG_NO_ADAPTER_INFO;
  // matched points into c.devices, which stays unchanged until the copy below.
  c.ipMatches = CountIpMatches(c, *matched);
  c.device = *matched;
  CopyInfo(c.device, info);
  FindLocalNic(c);
  c.done = true;
  // Unicast is true: the verdict asks the target again to learn sameMac.
  Verdict(c, verdictTarget, true, code, name, type);
  if (c.ipMatches >= 2) {
    DiagTrace("DoDiag end %d\n", *code);
  } else {
    DiagTrace("DoDiag end %d : Type %d Name %s\n", *code, *type, name);
  }
  return 0;
}

int DoDiagnosisIdentify(const char* target, const char* model, const char* key, int32_t mode, int32_t* code,
                        char* name, int32_t* type, DiagDeviceInfo* info, DiagContext* context,
                        const DiagOptions& options) {
  if (!target || !model || !key || !code || !name || !type || !info || !context) return DRAVENIX_NULL_ARGUMENT;
  // Mode 0 reads key as a MAC text; mode 1 compares it with the device's extra text.
  if (mode != 0 && mode != 1) return DRAVENIX_DIAG_BAD_MODE;
  DiagContext& c = *context;
  DiagTrace("DoDiagIdentify \"%s\" \"%s\" \"%s\"\n", target, model, key);
  char address[16];
  if (const int r = Begin(c, target, code, name, type, address); r != 0) return r;
  if (mode == 0) {
    if (MacStrToBytes(c.mac, key) != 0) return DRAVENIX_DIAG_BAD_MAC;
    c.macGiven = 1;
  }
  // Mode 0 compares the MAC alone; mode 1 needs both the key and the model.
  auto carriesKey = [&c, mode, key, model](const DiagDevice& d) {
    if (d.status != 0) return false;
    return mode == 0 ? std::memcmp(d.mac, c.mac, 6) == 0
                     : std::strcmp(d.extra, key) == 0 && std::strstr(d.model, model) != nullptr;
  };
  DiagDevice settled;
  int searched = 0;
  // At the target the model is required in both modes.
  if (options.atTargetFirst &&
      SearchOrSettle(
          c, TargetAddress(c, address),
          [&carriesKey, model](const DiagDevice& d) { return carriesKey(d) && std::strstr(d.model, model) != nullptr; },
          &settled, &searched)) {
    if (GetNicInfo(&c.nics, &c.nicCursor) != 0) return DRAVENIX_DIAG_NO_ADAPTER_INFO;
    c.identified = {settled};
    SettleAtTarget(c, settled, c.isName ? target : address, code, name, type, info);
    DiagTrace("DoDiagnosisIdentify end %d : Type %d Name %s\n", *code, *type, name);
    return 0;
  }
  if (!options.atTargetFirst) searched = RunDiagSearch(c);
  if (searched < 0) return searched;

  for (const DiagDevice& d : c.devices) {
    DiagTrace("Diag %d : sts %d IP %-18s %-18s %s : \"%s\" %-20s %s\n", __LINE__, static_cast<int>(d.status), d.ip,
              d.localIf, discovery::FormatMac(d.mac).c_str(), d.extra, d.nodeName, d.model);
    if (carriesKey(d)) c.identified.push_back(d);
  }
  // Two matches are ambiguous before adapter information is even read.
  if (c.identified.size() >= 2) {
    *code = DRAVENIX_DIAGCODE_KEY_AMBIGUOUS;
    return 0;
  }
  if (GetNicInfo(&c.nics, &c.nicCursor) != 0) return DRAVENIX_DIAG_NO_ADAPTER_INFO;
  if (c.identified.empty()) {
    // Mode 1 has no second-interface lookup.
    if (mode == 1) {
      *code = DRAVENIX_DIAGCODE_NOT_FOUND;
      return 0;
    }
    // The address may belong to a device's second interface.
    if (const int r = QueryMac2(c, c.mac); r < 0) return r;
    if (c.identified.size() >= 2) {
      *code = DRAVENIX_DIAGCODE_KEY_AMBIGUOUS;
      return 0;
    }
    if (c.identified.empty()) {
      *code = DRAVENIX_DIAGCODE_NOT_FOUND;
      if (c.macGiven) {
        // An unseen device can still be given an address in a host subnet.
        c.done = true;
        c.diagCode = DRAVENIX_DIAGCODE_NOT_FOUND;
      }
      return 0;
    }
  }
  // The model is checked only now, so a MAC match of another model gives KEY_WRONG_MODEL rather
  // than not found.
  const DiagDevice chosen = c.identified.front();
  if (std::strstr(chosen.model, model) == nullptr) {
    *code = DRAVENIX_DIAGCODE_KEY_WRONG_MODEL;
    return 0;
  }
  c.ipMatches = CountIpMatches(c, chosen);
  c.device = chosen;
  CopyInfo(c.device, info);

  // The unicast goes to the device's own address, and only whether it answered counts: the MAC is
  // not compared.
  const int unicast = UnicastCheck(c, c.device.ip, nullptr);
  if (unicast != 0 && unicast != DRAVENIX_DIAG_NO_UNICAST_ANSWER) {
    DiagTrace("DoDiagnosisIdentify end : Unicast fail %d\n", unicast);
    return unicast;
  }
  c.sameMac = unicast == 0;
  FindLocalNic(c);
  c.done = true;
  // Unicast is false, since sameMac was set just above.
  Verdict(c, c.isName ? target : address, false, code, name, type);
  DiagTrace("DoDiagnosisIdentify end %d : Type %d Name %s\n", *code, *type, name);
  return 0;
}

}  // namespace dravenix::diag
