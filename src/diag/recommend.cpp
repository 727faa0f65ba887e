/*
 * Finds a free IPv4 address for a device by drawing random host numbers in a host subnet and
 * pinging each one. RandomAddressSearch does the drawing and probing for all three entry points.
 * PickAddressForDevice uses the subnet the device was reached through, and PickAddressForNextNic
 * uses the next adapter after the context's cursor. A DiagContext keeps the recent texts and the
 * generator's thread between calls, so repeated recommendations differ. GetExRecommendedIPSettings
 * builds a fresh context from the host's adapters.
 */
#include "diag/recommend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "diag/verdict_table.h"
#include "dravenix.h"
#include "platform/clock.h"
#include "platform/ipv4_text.h"

namespace dravenix::diag {
namespace {

// Each of the two passes gives up after this many rejected draws, so at most 20 addresses are
// pinged.
constexpr int kTriesPerPass = 10;

// Ranges that home routers and print servers commonly hand out or use.
const char* const kAvoidedRanges[][2] = {
    {"192.168.1.100", "192.168.1.150"}, {"192.168.0.100", "192.168.0.199"}, {"192.168.0.2", "192.168.0.51"},
    {"192.168.2.2", "192.168.2.100"},   {"192.168.2.15", "192.168.2.47"},   {"192.168.2.100", "192.168.2.149"},
    {"192.168.11.2", "192.168.11.17"},  {"192.168.1.100", "192.168.1.150"}, {"192.168.2.2", "192.168.2.40"},
    {"192.168.1.3", "192.168.1.34"},
};

// 0 for a text that is no address: the subnet checks refuse it.
uint32_t HostOrder(const char* text) {
  // A text that does not read as an address gives 0. A 0 mask then fails the 8-bit minimum, and a
  // 0 range bound makes that range match nothing useful.
  uint32_t v = 0;
  return platform::ReadIpv4(text, platform::Ipv4Reading::kLibrary, &v) ? v : 0;
}

bool Recent(const DiagContext& c, const char* candidate) {
  // This is an exact text match against the last kRecentTexts recommendations, so the same address
  // in another spelling would not match.
  return std::find(c.texts.begin(), c.texts.end(), candidate) != c.texts.end();
}

// The oldest texts are dropped first, so after the push the list holds at most kRecentTexts
// entries.
void Remember(DiagContext& c, const char* address) {
  while (c.texts.size() >= kRecentTexts) c.texts.pop_front();
  c.texts.emplace_back(address);
}

// A thread other than the one that diagnosed seeds its own generator.
void SeedForThisThread(DiagContext& c) {
  // The same thread keeps its sequence running, so repeated calls do not restart from one seed and
  // repeat their draws.
  if (c.threadId == std::this_thread::get_id()) return;
  c.threadId = std::this_thread::get_id();
  c.startTime = static_cast<int64_t>(std::time(nullptr));
  SeedRandom(static_cast<uint32_t>(c.startTime));
}

}  // namespace

// Both bounds are inclusive and are read on every call. A candidate is refused if any one of the
// listed ranges holds it.
bool InAvoidedRange(uint32_t address) {
  for (const auto& range : kAvoidedRanges) {
    if (address >= HostOrder(range[0]) && address <= HostOrder(range[1])) return true;
  }
  return false;
}

int RandomAddressSearch(uint32_t base, uint32_t mask, const std::function<bool(const char*)>& accept,
                        bool traceConflicts, char* out) {
  if (mask >= 0xFFFFFFC0u) return DRAVENIX_DIAG_SUBNET_TOO_SMALL;
  // Under 8 bits (a disconnected adapter's 0.0.0.0 above all) or with holes
  // the draws would land on other people's networks: no subnet.
  if (mask < 0xFF000000u || (~mask & (~mask + 1)) != 0) return DRAVENIX_DIAG_SUBNET_TOO_SMALL;
  // Pass 2 repeats the search without the avoided-range check, so those ranges are used only when
  // pass 1 found nothing.
  for (int pass = 1; pass <= 2; ++pass) {
    for (int tries = 0; tries < kTriesPerPass; ++tries) {
      const uint32_t r1 = NextRandom15();
      const uint32_t r2 = NextRandom15();
      // Two draws are joined into one word: r1 fills bits 0–14, r2's low bit fills bit 15, and the
      // rest of r2 fills bit 16 upward.
      const uint32_t word = r1 | (r2 & 1u) << 15 | (r2 >> 1) << 16;
      const uint32_t host = word & ~mask;
      // This skips the subnet's broadcast host, host 0, and any host ending in .255. For a /24,
      // host 0xFF is both.
      if (host == ~mask || host == 0 || (host & 0xFFu) == 0xFFu) continue;
      const uint32_t candidate = (base & mask) | host;
      if (candidate == 0 || candidate == 0xFFFFFFFFu) continue;
      // The avoided ranges only apply to 192.168.x.x candidates.
      if (pass == 1 && (candidate >> 16) == 0xC0A8u && InAvoidedRange(candidate)) continue;
      char text[16];
      platform::FormatIpv4(candidate, text);
      uint32_t replies = 0;
      // Without an echo facility no candidate can be judged free, so the whole search stops
      // instead of using up its tries.
      if (IcmpPing(text, &replies) < 0) return DRAVENIX_DIAG_NO_ICMP;
      if (replies > 0) {
        if (traceConflicts) DiagTrace("GetExRecommendedIPSettings : conflict %s\n", text);
        continue;  // in use
      }
      if (accept && !accept(text)) continue;
      CopyText(out, 16, text);
      return 0;
    }
  }
  return DRAVENIX_DIAG_NO_FREE_ADDRESS;
}

int PickAddressForDevice(DiagContext& c, char* out) {
  // The output is emptied first, so a failure leaves an empty text rather than an earlier result.
  out[0] = '\0';
  SeedForThisThread(c);
  if (!UsableSubnet(c.device.localNic)) return DRAVENIX_DIAG_SUBNET_TOO_SMALL;
  const int r = RandomAddressSearch(
      HostOrder(c.device.localNic.ip), HostOrder(c.device.localNic.mask),
      [&c](const char* candidate) {
        // The search refuses recent recommendations and the address of every device the diagnosis
        // listed, even if that device did not answer the ping.
        if (Recent(c, candidate)) return false;
        for (const DiagDevice& d : c.devices)
          if (std::strcmp(d.ip, candidate) == 0) return false;
        return true;
      },
      false, out);
  if (r == 0) Remember(c, out);
  return r;
}

int PickAddressForNextNic(DiagContext& c, char* out) {
  out[0] = '\0';
  SeedForThisThread(c);
  // From the adapter at the cursor on, the first with a usable address;
  // adapters without one (disconnected, 0.0.0.0) are passed over.
  const NicAddress* subnet = nullptr;
  const size_t count = c.nics.size();
  // The cursor wraps back to 0 when it is past the end. With no adapters, the loop does not run
  // and the call reports no subnet.
  if (c.nicCursor >= count) c.nicCursor = 0;
  for (size_t step = 0; step < count && subnet == nullptr; ++step) {
    const NicInfo& nic = c.nics[(c.nicCursor + step) % count];
    for (const NicAddress& a : nic.addresses)
      if (UsableSubnet(a)) {
        subnet = &a;
        // The cursor moves to the adapter after the one used. For example, with 3 adapters, cursor
        // 1, and adapter 2 the first usable one, the cursor becomes (1+1+1)%3 = 0.
        c.nicCursor = (c.nicCursor + step + 1) % count;
        break;
      }
  }
  if (subnet == nullptr) return DRAVENIX_DIAG_SUBNET_TOO_SMALL;  // no subnet to pick from
  const int r = RandomAddressSearch(HostOrder(subnet->ip), HostOrder(subnet->mask),
                                    [&c](const char* candidate) { return !Recent(c, candidate); }, false, out);
  if (r == 0) Remember(c, out);
  return r;
}

int GetRecommendedIPSettings(char* out, DiagContext* context) {
  if (out == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  DiagContext& c = *context;
  // Cleared before the not-done check, so every return after the null check leaves `out` empty
  // unless an address is found.
  out[0] = '\0';
  DiagTrace("GetRecommendedIPSettings enter. diag code %d\n", c.diagCode);
  if (!c.done) return DRAVENIX_DIAG_NOT_DONE;
  char address[16] = {};
  int r = 0;
  // The verdict table decides which subnet supplies the address.
  switch (VerdictFor(c.diagCode).address) {
    case AddressCall::kNone:
      return 0;  // the diagnosis calls for no new address
    case AddressCall::kWithHostSubnet:
      r = PickAddressForNextNic(c, address);  // the device was not seen: any host subnet
      break;
    case AddressCall::kAddressOnly:
    case AddressCall::kWithHostMask:
      r = PickAddressForDevice(c, address);
      break;
  }
  if (r == 0) CopyText(out, 16, address);
  DiagTrace("GetRecommendedIPSettings end nRet %d %s\n", r, out);
  return r;
}

int GetExRecommendedIPSettings(char* outAddress, char* outMask) {
  if (outAddress == nullptr || outMask == nullptr) return DRAVENIX_NULL_ARGUMENT;
  DiagContext c;
  // A fresh context is built here, so nothing recent is avoided and no device list is consulted.
  // Both outputs are left as they were on these early returns.
  if (GetNicInfo(&c.nics, &c.nicCursor) != 0) return DRAVENIX_DIAG_NO_ADAPTER_INFO;
  if (c.nics.empty()) {
    DiagTrace("GetExRecommendedIPSettings : No NicInfo\n");
    return DRAVENIX_DIAG_NO_ADAPTER_INFO;
  }
  // The first adapter that has an address: a disconnected one lists 0.0.0.0.
  const NicAddress* first = nullptr;
  for (const NicInfo& nic : c.nics) {
    for (const NicAddress& a : nic.addresses)
      if (UsableSubnet(a)) {
        first = &a;
        break;
      }
    if (first != nullptr) break;
  }
  if (first == nullptr) {
    DiagTrace("GetExRecommendedIPSettings : No IP address information\n");
    return DRAVENIX_DIAG_NO_ADAPTER_INFO;
  }
  outAddress[0] = '\0';
  outMask[0] = '\0';
  // The generator is reseeded from the tick count on every call.
  SeedRandom(platform::TickCount());
  char address[16] = {};
  // Conflicts are traced for this entry point only, and any free address in the subnet is
  // accepted.
  const int r = RandomAddressSearch(HostOrder(first->ip), HostOrder(first->mask), nullptr, true, address);
  if (r != 0) return r;
  CopyText(outAddress, 16, address);
  // The mask returned is the adapter's own mask text.
  CopyText(outMask, 16, first->mask);
  return 0;
}

}  // namespace dravenix::diag
