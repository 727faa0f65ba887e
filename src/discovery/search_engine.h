// The search engine: one broadcast worker per local IPv4 address, the
// devices they find, and the headless run that reports on them. A search is
// a function of its query: it owns what it collects and returns it by value.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/device_attribute.h"
#include "discovery/device_list.h"
#include "discovery/device_protocol.h"
#include "discovery/device_record.h"

namespace dravenix::discovery {

constexpr int kMaxLocalAddresses = 16;

extern const char* const kInterfaceKindOid;
extern const char* const kProductCodeOid;

// What one search looks for.
struct SearchQuery {
  std::vector<std::string> models;  // model names a device must have one of; empty: any
  bool kindFilterOn = false;        // then kindMask says which interface kinds pass
  uint32_t kindMask = 0xFFFFFFFFu;
  uint32_t extraMask = 0;  // bits 0 to 2 each add one option identifier (kOptionOids)
  int32_t waitSeconds = 2;
  // When set and true, the search ends early (within about 0.1 s) and its
  // finds are not to be used; owned by the caller, who outlives the search.
  const std::atomic<bool>* stop = nullptr;
  bool Stopped() const { return stop != nullptr && stop->load(); }
  // More local addresses than this: nothing is searched (the exports' rule);
  // 0 searches from every one (the tool: containers and VPNs add many).
  size_t maxLocalAddresses = kMaxLocalAddresses;
  // When set, called with each new device as soon as its first answer is
  // taken (once per MAC, before any filter), on a broadcast worker thread.
  // Calls are serialised under the search's lock, so the receiver needs no
  // lock of its own, and none comes after FindDevices returns. Owned by the
  // caller; what it throws fails the search. A device seen through two
  // interfaces is reported by the first answer, while the run's list keeps
  // the record of the first interface in order.
  std::function<void(const DeviceRecord&)> onDevice;
};

// Splits a model list: entries before each separator while the list holds
// no more than `limit` entries, then the rest of the text as one entry.
// Empty text or limit below 1: no entries (no filter).
std::vector<std::string> SplitModelList(const char* text, char separator, int32_t limit);

// What a search could not see: answers its bounds dropped, and local
// addresses it could not broadcast from.
struct SearchStats {
  uint64_t droppedAnswers = 0;
  uint32_t skippedInterfaces = 0;
};

// One broadcast's devices, in arrival order, duplicates included.
struct BroadcastFinds {
  std::vector<DeviceRecord> devices;
  uint64_t dropped = 0;  // answers the broadcast's bounds left out
  bool sent = true;      // false: its socket could not be prepared (out of descriptors, say)
};

// The network as a search sees it. The real one broadcasts and asks
// devices; tests put a fake in its place.
class SearchNetwork {
 public:
  virtual ~SearchNetwork() = default;
  virtual std::vector<std::string> LocalAddresses() = 0;
  // Broadcasts the search's identifiers (with the extra mask's options) from
  // `localAddress`, waits `waitSeconds`; called on a worker thread.
  virtual BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds) = 0;
  // The same, ending the wait early once *stop is true; a network that cannot
  // be stopped waits its whole time.
  virtual BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds,
                                   const std::atomic<bool>* stop) {
    (void)stop;
    return Broadcast(localAddress, extraMask, waitSeconds);
  }
  // The same, calling onAnswer with each device on the worker's thread as its
  // answer is taken; a network that cannot report early reports them all
  // when its wait ends.
  using AnswerSink = std::function<void(const DeviceRecord&)>;
  virtual BroadcastFinds Broadcast(const std::string& localAddress, uint32_t extraMask, int32_t waitSeconds,
                                   const std::atomic<bool>* stop, const AnswerSink& onAnswer) {
    BroadcastFinds finds = Broadcast(localAddress, extraMask, waitSeconds, stop);
    if (onAnswer)
      for (const DeviceRecord& record : finds.devices) onAnswer(record);
    return finds;
  }
  // 1 with *kind set when the device may be judged, 0 to leave it out.
  virtual int ProbeInterfaceKind(const DeviceRecord& record, int32_t* kind) = 0;
  // One integer of the device at `address` by unicast.
  virtual AskResult AskInteger(const std::string& address, const char* oid, int32_t* value) = 0;
};

// Sockets and the host's addresses.
SearchNetwork& RealNetwork();

// The host's IPv4 addresses as dotted texts, in interface order.
void EnumLocalAddresses(std::vector<std::string>& list);

struct SearchRun {
  int status = 0;  // 0, or DRAVENIX_TOO_MANY_LOCAL_ADDRESSES (nothing searched)
  std::vector<std::string> localAddresses;
  DeviceList devices;  // one record per MAC, in the order their first answer was taken
  uint64_t dropped = 0;
  uint32_t skippedInterfaces = 0;  // local addresses no broadcast went out from
};

// Runs one worker per local address (joined before it returns), then
// pauses 200 ms. A worker that fails (out of memory, say) fails the run:
// its exception is thrown here once every worker has ended.
SearchRun FindDevices(const SearchQuery& query, SearchNetwork& network);

// The model-name filter: no model names pass every device.
bool PassesModelFilter(const DeviceRecord& record, const std::vector<std::string>& models);
// The interface-kind filter, when the query has it on; probes the device.
bool PassesKindFilter(const DeviceRecord& record, const SearchQuery& query, SearchNetwork& network);

// Asks the device for its interface kind over the real network.
int ProbeInterfaceKind(const DeviceRecord& record, int32_t* kind);

// 1 when the device address is link-local (169.254.0.1 to 169.254.255.254)
// and the local address (host order) is not.
int IsLinkLocalMismatch(const char* deviceAddress, uint32_t localAddress);

// What a headless run reports.
struct HeadlessResult {
  int status = 0;  // 0, DRAVENIX_TOO_MANY_LOCAL_ADDRESSES, DRAVENIX_OPTION0/2_UNREADABLE
  int32_t count = 0;
  bool single = false;  // exactly one device passed and it has a usable address
  DeviceRecord device;  // that device, with its options read
  uint32_t capabilities = 0;
  DeviceList devices;        // every device found
  std::vector<bool> passed;  // per device: passed the filters
  SearchStats stats;
};

// The headless search: the search, the filters, and for a single usable
// device its two feature values by unicast. Once the query's stop flag is
// up, nothing more is asked: devices the kind filter has not judged yet do
// not pass, and a single match's values are not read.
HeadlessResult RunHeadlessSearch(const SearchQuery& query, SearchNetwork& network);

}  // namespace dravenix::discovery
