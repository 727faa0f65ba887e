// The search engine: one broadcast worker per local IPv4 address, the list
// of devices they find, and the headless run that reports on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "platform/threads.h"

namespace dravenix::discovery {

constexpr int kMaxLocalAddresses = 16;
constexpr int kTooManyLocalAddresses = -901;
constexpr int kCapabilityUnreadable0 = -101;
constexpr int kCapabilityUnreadable2 = -102;
constexpr int32_t kProductCodeBase = 4352;  // 0x1100
constexpr int32_t kProductCodeAlt = 2196;   // 0x894
constexpr const char* kFactoryAddress = "192.0.0.192";

// The identifiers every search asks, in answer order.
extern const char* const kSearchOids[7];
extern const char* const kOptionOids[3];  // bit 0, bit 1, bit 2 of ExtraQueryMask
extern const char* const kInterfaceKindOid;
extern const char* const kProductCodeOid;

struct SearchWorkerParam {
  platform::ManualResetEvent* doneEvent = nullptr;
  // The worker of the interface before this one: its answers are listed
  // first, so a device seen through two interfaces keeps the first one's.
  platform::ManualResetEvent* previousDone = nullptr;
  int32_t waitSeconds = 2;
  std::string localAddressText;
};

// The host's IPv4 addresses as dotted texts, in interface order.
void EnumLocalAddresses(std::vector<std::string>& list);

// Thread routine: broadcasts from param->localAddressText and adds every
// answering device to DeviceList; signals doneEvent. Returns 0.
unsigned SearchWorker(void* param);

// Starts one worker per local address and waits for all of them, then
// 200 ms. kTooManyLocalAddresses (no search) when there are more than 16.
int RunSearchWorkers(const std::vector<std::string>& localAddresses, int32_t waitSeconds);

// The model-name filter: an empty ModelFilterList passes every device.
bool PassesModelFilter(const DeviceRecord& record);
// The interface-kind filter, when InterfaceKindFilterOn; probes the device.
bool PassesKindFilter(const DeviceRecord& record);

// Asks the device for its interface kind: 1 with *kind set when it may be
// judged, 0 when it is to be left out (no usable answer).
int ProbeInterfaceKind(const DeviceRecord& record, int32_t* kind);

// 1 when the device address is link-local (169.254.0.1 to 169.254.255.254)
// and the local address (host order) is not.
int IsLinkLocalMismatch(const char* deviceAddress, uint32_t localAddress);

// The headless search over every local address (name 34 bytes, address 18,
// MAC 18; nodeType and mac may be null). 0, kTooManyLocalAddresses, or
// kCapabilityUnreadable0/2. `passed`, when given, receives for every record
// of DeviceList whether it passed the filters.
int RunHeadlessSearch(int32_t* count, int32_t* nodeType, char* name, char* address, char* mac,
                      uint32_t* capabilities, int32_t waitSeconds, std::vector<bool>* passed = nullptr);

}  // namespace dravenix::discovery
