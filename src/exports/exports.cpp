// The C entry points of the discovery subsystem: argument checks, then the
// C++ operation through GuardedCall, so nothing thrown gets past them. The
// diagnosis exports go in exports_diag.cpp, the window exports in a file that
// only the Windows build compiles; each new export also goes into
// dravenix.map (if it exists on Linux) and the list in tests/unit/exports_test.cpp.
#include <cstddef>
#include <cstdint>

#include "discovery/device_attribute.h"
#include "discovery/headless_search.h"
#include "discovery/search_state.h"
#include "dravenix.h"
#include "dravenix_search_stats.h"
#include "exports/guarded_call.h"

namespace dravenix::exports {

// The records cross the ABI as they stand; hosts compiled elsewhere rely on
// these layouts.
static_assert(sizeof(VarbindRecord) == 776 && offsetof(VarbindRecord, length) == 768);
static_assert(sizeof(ResponderItem) == 804 && offsetof(ResponderItem, length) == 792);
static_assert(offsetof(DiagDeviceInfo, mac) == 0 && offsetof(DiagDeviceInfo, ip) == 8 &&
              offsetof(DiagDeviceInfo, mask) == 24 && offsetof(DiagDeviceInfo, gateway) == 40 &&
              offsetof(DiagDeviceInfo, nodeName) == 56 && offsetof(DiagDeviceInfo, method) == 120 &&
              sizeof(DiagDeviceInfo) == 124);

namespace {

// The search exports' shared path: required outputs are checked before the
// search claims anything, so a refused call touches no state.
int32_t SearchExport(const discovery::HeadlessSearchArgs& args) {
  if (args.count == nullptr || args.name == nullptr || args.address == nullptr || args.capabilities == nullptr) {
    return DRAVENIX_NULL_ARGUMENT;
  }
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return discovery::HeadlessSearch(args); });
}

char SeparatorOf(int32_t argument) { return static_cast<char>(argument & 0xFF); }

// The arguments every search export has: the model list and the outputs
// (nodeType and mac may be null).
discovery::HeadlessSearchArgs SearchArgs(const char* models, int32_t modelLimit, int32_t* count, int32_t* nodeType,
                                         char* name, char* address, char* mac, uint32_t* capabilities) {
  discovery::HeadlessSearchArgs args;
  args.modelList = models;
  args.modelLimit = modelLimit;
  args.count = count;
  args.nodeType = nodeType;
  args.name = name;
  args.address = address;
  args.mac = mac;
  args.capabilities = capabilities;
  return args;
}

}  // namespace
}  // namespace dravenix::exports

using dravenix::exports::GuardedCall;
using dravenix::exports::SearchExport;
using dravenix::exports::SearchArgs;
using dravenix::exports::SeparatorOf;
namespace discovery = dravenix::discovery;

extern "C" {

int32_t DRAVENIX_CALL WinsockStart(void) {
  return GuardedCall(DRAVENIX_WINSOCK_STARTED, [] { return discovery::WinsockStart(); });
}

int32_t DRAVENIX_CALL WinsockClose(void) {
  return GuardedCall(DRAVENIX_SOCKET_ERROR, [] { return discovery::WinsockClose(); });
}

int32_t DRAVENIX_CALL GetNumOfDevice(const char* models, int32_t modelLimit, int32_t* count, char* name,
                                     char* address, uint32_t* capabilities) {
  return SearchExport(SearchArgs(models, modelLimit, count, nullptr, name, address, nullptr, capabilities));
}

int32_t DRAVENIX_CALL GetNumOfDeviceEx(const char* models, int32_t separator, int32_t modelLimit, int32_t* count,
                                       char* name, char* address, uint32_t* capabilities, int32_t waitSeconds) {
  discovery::HeadlessSearchArgs args =
      SearchArgs(models, modelLimit, count, nullptr, name, address, nullptr, capabilities);
  args.separator = SeparatorOf(separator);
  args.waitSeconds = waitSeconds;
  return SearchExport(args);
}

int32_t DRAVENIX_CALL GetNumOfDeviceMac(const char* models, int32_t modelLimit, int32_t* count, int32_t* nodeType,
                                        char* name, char* address, char* mac, uint32_t* capabilities) {
  return SearchExport(SearchArgs(models, modelLimit, count, nodeType, name, address, mac, capabilities));
}

int32_t DRAVENIX_CALL GetNumOfDeviceSpecifiedIF(const char* models, int32_t separator, int32_t modelLimit,
                                                uint32_t kindMask, int32_t waitSeconds, int32_t* count,
                                                int32_t* nodeType, char* name, char* address, char* mac,
                                                uint32_t* capabilities) {
  discovery::HeadlessSearchArgs args =
      SearchArgs(models, modelLimit, count, nodeType, name, address, mac, capabilities);
  args.separator = SeparatorOf(separator);
  args.kindFilterOn = true;
  args.kindMask = kindMask;
  args.waitSeconds = waitSeconds;
  return SearchExport(args);
}

int32_t DRAVENIX_CALL GetLastSearchStats(uint64_t* droppedAnswers, uint32_t* skippedInterfaces) {
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] {
    const discovery::SearchStats stats = discovery::PublishedSearchStats();
    if (droppedAnswers != nullptr) *droppedAnswers = stats.droppedAnswers;
    if (skippedInterfaces != nullptr) *skippedInterfaces = stats.skippedInterfaces;
    return 0;
  });
}

int32_t DRAVENIX_CALL GetDeviceAttribute(char* host, uint32_t* flags) {
  if (host == nullptr || flags == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return discovery::GetDeviceAttribute(host, flags); });
}

int32_t DRAVENIX_CALL GetIPByName(char* name, int32_t size) {
  if (name == nullptr) return DRAVENIX_NAME_NOT_RESOLVED;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return discovery::GetIPByName(name, size); });
}

}  // extern "C"
