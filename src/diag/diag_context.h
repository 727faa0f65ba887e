// The diagnosis context a host holds between the diagnosis exports, and the
// device record a diagnosis collects.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "dravenix.h"
#include "diag/host_network.h"
#include "discovery/device_protocol.h"

namespace dravenix::diag {

constexpr size_t kRecentTexts = 16;
constexpr uint32_t kMethodRecommended = discovery::kMethodRecommended;

// One device that answered the diagnosis broadcast. It begins with the six
// fields of DiagDeviceInfo in the same form.
struct DiagDevice {
  uint8_t mac[8] = {};
  char ip[16] = {};
  char mask[16] = {};
  char gateway[16] = {};
  char nodeName[256] = {};  // as an answer keeps it; DiagDeviceInfo takes 63 bytes of it
  uint32_t method = 0;
  char model[256] = {};
  NicAddress localNic;  // the host address the device is reached through
  char localIf[16] = {};  // the host interface whose broadcast it answered
  uint32_t status = 0;    // the answer's error status; when not 0 only ip and localIf are filled
  char extra[256] = {};
};

struct DiagContext {
  std::vector<DiagDevice> devices;
  int32_t modelMatches = 0;
  int32_t ipMatches = 0;
  DiagDevice device;
  bool done = false;
  bool isName = false;
  bool nameResolved = false;
  char resolvedIp[16] = {};
  bool sameMac = false;
  int32_t diagCode = 0;
  bool sameSubnet = false;
  std::vector<NicInfo> nics;
  size_t nicCursor = 0;
  uint8_t mac[6] = {};
  int32_t macGiven = 0;
  int64_t startTime = 0;
  std::thread::id threadId;
  std::deque<std::string> texts;  // recent recommendations, oldest first
  std::vector<DiagDevice> identified;
  bool atTarget = false;  // settled by the target's unicast answer, the broadcast cut short
};

// The leading six fields, as the exports hand them to the caller.
void CopyInfo(const DiagDevice& device, DiagDeviceInfo* info);

// 1 with *handle set, 0 for a null out-pointer or when no context can be made.
int InitDiagnosis(DiagContext** handle);
// 0 for a null handle, else frees the context and returns 1.
int QuitDiagnosis(DiagContext* handle);
// 0, DRAVENIX_NULL_ARGUMENT, DRAVENIX_DIAG_NAME_IS_ADDRESS, DRAVENIX_DIAG_BAD_ADDRESS
// (expectedIp), DRAVENIX_DIAG_RESOLVER_FAILED, DRAVENIX_DIAG_NAME_NOT_ONE_ADDRESS or
// DRAVENIX_DIAG_NAME_OTHER_ADDRESS.
int CheckNameResolution(const char* name, const char* expectedIp);

// Empties the lists and zeroes the findings of a new diagnosis; records the
// start time and the calling thread and seeds the thread's generator.
void ResetForDiagnosis(DiagContext& context);

// The pseudo-random generator, one state per thread: 15-bit outputs.
void SeedRandom(uint32_t seed);
uint32_t NextRandom15();

// Copies at most size-1 characters of text and terminates.
void CopyText(char* out, size_t size, const char* text);
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  CopyText(out, N, text);
}

// Case-insensitive comparison of two texts (ASCII letters).
bool EqualIgnoringCase(const char* a, const char* b);

}  // namespace dravenix::diag
