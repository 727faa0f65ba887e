/*
 * Manages the diagnosis context and its small helpers. A context is created with a non-throwing
 * new in InitDiagnosis and freed by QuitDiagnosis. ResetForDiagnosis clears the findings at the
 * start of each diagnosis and seeds the calling thread's generator with the start time, so later
 * NextRandom15 calls on that thread follow from that second. CopyText and EqualIgnoringCase work
 * on bounded C texts, and CopyInfo uses CopyText to hand out a device's leading fields.
 * CheckNameResolution refuses address texts, then resolves the name and compares the result with
 * the expected address.
 */
#include "diag/diag_context.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

namespace dravenix::diag {
namespace {

// Each thread has its own state, and a thread that never seeds starts from 1.
thread_local uint32_t t_randomState = 1;

}  // namespace

void SeedRandom(uint32_t seed) { t_randomState = seed; }

uint32_t NextRandom15() {
  // A linear congruential generator; the top bits are the better ones.
  t_randomState = t_randomState * 214013u + 2531011u;
  return (t_randomState >> 16) & 0x7FFFu;
}

void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  // strnlen caps the length at size-1, so text need not end within the buffer; "hello" into size 4
  // gives "hel". A null text gives "".
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // Both texts must end together, so "ab" and "ABC" differ.
  return *a == *b;
}

void CopyInfo(const DiagDevice& device, DiagDeviceInfo* info) {
  std::memcpy(info->mac, device.mac, sizeof info->mac);
  CopyText(info->ip, device.ip);
  CopyText(info->mask, device.mask);
  CopyText(info->gateway, device.gateway);
  CopyText(info->nodeName, device.nodeName);
  info->method = device.method;
}

int InitDiagnosis(DiagContext** handle) {
  // A null out-pointer returns 0 and allocates nothing.
  if (handle == nullptr) return 0;
  *handle = new (std::nothrow) DiagContext;
  return *handle != nullptr ? 1 : 0;
}

int QuitDiagnosis(DiagContext* handle) {
  if (handle == nullptr) return 0;
  delete handle;
  return 1;
}

int CheckNameResolution(const char* name, const char* expectedIp) {
  if (name == nullptr) return DRAVENIX_NULL_ARGUMENT;
  uint8_t broadcast = 0;
  // All-ones without the broadcast flag counts as unreadable. Any other reading, including a
  // flagged broadcast, means the name is an address text.
  if (IpStrToAddr(name, &broadcast) != 0xFFFFFFFFu || broadcast) return DRAVENIX_DIAG_NAME_IS_ADDRESS;
  uint32_t expected = 0;
  if (expectedIp != nullptr) {
    uint8_t expectedBroadcast = 0;
    expected = IpStrToAddr(expectedIp, &expectedBroadcast);
    if (expected == 0xFFFFFFFFu && !expectedBroadcast) return DRAVENIX_DIAG_BAD_ADDRESS;
  }
  char resolved[16] = {};
  uint32_t count = 0;
  // The checks run in order: resolver failure, then a count other than 1, then the comparison with
  // the expected address.
  if (ResolveHostName(name, resolved, &count) < 0) return DRAVENIX_DIAG_RESOLVER_FAILED;
  if (count != 1) return DRAVENIX_DIAG_NAME_NOT_ONE_ADDRESS;
  if (expectedIp == nullptr) return 0;
  return IpStrToAddr(resolved) == expected ? 0 : DRAVENIX_DIAG_NAME_OTHER_ADDRESS;
}

void ResetForDiagnosis(DiagContext& c) {
  c.texts.clear();
  c.devices.clear();
  c.identified.clear();
  c.modelMatches = 0;
  c.ipMatches = 0;
  c.done = false;
  c.isName = false;
  c.nameResolved = false;
  c.sameMac = false;
  c.sameSubnet = false;
  c.atTarget = false;
  std::memset(c.mac, 0, sizeof c.mac);
  c.macGiven = 0;
  c.device = DiagDevice{};
  c.startTime = static_cast<int64_t>(std::time(nullptr));
  // Two diagnoses started in the same second on one thread repeat the same generator sequence.
  SeedRandom(static_cast<uint32_t>(c.startTime));
  c.threadId = std::this_thread::get_id();
}

}  // namespace dravenix::diag
