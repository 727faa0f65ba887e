/*
 * Host-side helpers for the diagnosis: adapters read into NicInfo lists, an ICMP echo, IPv4 name
 * resolution, address and MAC text parsing, subnet tests and a trace sink. Addresses take two byte
 * orders here: IpStrToAddr returns network order, while the subnet tests compare host-order
 * values. Tracing stays off until a non-empty sink is set; the flag is read without the lock, and
 * each formatted line goes to the sink under a mutex, so the sink is never called by two threads
 * at once.
 */
#include "diag/host_network.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/adapters.h"
#include "platform/icmp.h"
#include "platform/ipv4_text.h"
#include "platform/resolver.h"

namespace dravenix::diag {
namespace {

constexpr uint32_t kInvalidAddress = 0xFFFFFFFFu;

// Copies at most 15 characters and terminates.
void CopyText(char (&out)[16], const std::string& text) {
  std::snprintf(out, sizeof out, "%s", text.c_str());
}

void FormatAddress(char* out, uint32_t networkOrder) {
  platform::FormatIpv4(platform::Ipv4HostOrder(networkOrder), out);
}

// A dotted text in host order; false for text that is not an address.
bool HostOrder(const char* text, uint32_t* out) {
  return platform::ReadIpv4(text, platform::Ipv4Reading::kLibrary, out);
}

std::mutex g_traceMutex;
DiagTraceSink g_traceSink;
// Read without the lock, so the disabled path takes no lock at all.
std::atomic<bool> g_traceOn{false};

}  // namespace

uint32_t GetNicInfo(std::vector<NicInfo>* nics, size_t* nicCursor) {
  if (nics == nullptr) return 87;
  nics->clear();
  // The cursor goes back to the start each time the list is reread.
  if (nicCursor != nullptr) *nicCursor = 0;
  std::vector<platform::Adapter> adapters;
  const uint32_t rc = platform::ReadAdapters(&adapters);
  if (rc != 0) return rc;
  // One NicInfo per adapter; each of its addresses carries the adapter's gateway.
  for (const platform::Adapter& a : adapters) {
    NicInfo nic;
    std::memcpy(nic.mac, a.mac, sizeof nic.mac);
    for (const platform::AdapterAddress& address : a.addresses) {
      NicAddress entry;
      CopyText(entry.ip, address.ip);
      CopyText(entry.mask, address.mask);
      CopyText(entry.gateway, a.gateway);
      nic.addresses.push_back(entry);
    }
    nics->push_back(std::move(nic));
  }
  return 0;
}

int32_t IcmpPing(const char* address, uint32_t* replies) {
  if (address == nullptr || replies == nullptr) return -1;
  *replies = 0;
  uint8_t broadcast = 0;
  const uint32_t target = IpStrToAddr(address, &broadcast);
  // Never an echo to the limited broadcast by accident of a bad text.
  if (target == kInvalidAddress && !broadcast) return 0;
  const int n = platform::SendEcho(target);
  // A send failure gives -1; no replies is still success, with *replies 0.
  if (n < 0) return -1;
  *replies = static_cast<uint32_t>(n);
  return 0;
}

int32_t ResolveHostName(const char* name, char* addressText, uint32_t* count) {
  if (name == nullptr || addressText == nullptr || count == nullptr) return -1;
  addressText[0] = '\0';
  *count = 0;
  const platform::ResolveResult result = platform::ResolveIpv4(name);
  if (result.status != platform::ResolveStatus::Ok) {
    DiagTrace("Error GetAddrInfo %d\n", result.error);
    // Not found gives 0 with count 0; any other resolver failure gives -1.
    return result.status == platform::ResolveStatus::NotFound ? 0 : -1;
  }
  for (uint32_t a : result.addresses) FormatAddress(addressText, a);  // the last one stays
  *count = static_cast<uint32_t>(result.addresses.size());
  return 0;
}

uint32_t IpStrToAddr(const char* text, uint8_t* broadcastFlag) {
  if (broadcastFlag != nullptr) *broadcastFlag = 0;
  uint32_t address = 0;
  if (!HostOrder(text, &address)) return kInvalidAddress;
  if (address == kInvalidAddress && broadcastFlag != nullptr) *broadcastFlag = 1;
  return platform::Ipv4NetworkOrder(address);
}

int32_t MacStrToBytes(uint8_t out[6], const char* text) {
  // Exactly 17 characters: six two-digit groups and five colons.
  if (out == nullptr || text == nullptr || std::strlen(text) != 17) return -1;
  char lower[18];
  // The terminator is copied too (i == 17), so lower is a C string.
  for (size_t i = 0; i <= 17; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  if (std::strspn(lower, ":0123456789abcdef") != 17) return -1;
  for (size_t group = 0; group < 6; ++group) {
    const char* g = lower + group * 3;
    if (!std::isxdigit(static_cast<unsigned char>(g[0])) || !std::isxdigit(static_cast<unsigned char>(g[1])))
      return -1;
    // Positions 2, 5, 8, 11 and 14 must be colons; hex digits of either case are accepted.
    if (group < 5 && g[2] != ':') return -1;
    unsigned value = 0;
    if (std::sscanf(g, "%02x", &value) != 1) return -1;
    out[group] = static_cast<uint8_t>(value);
  }
  return 0;
}

bool UsableSubnet(const NicAddress& entry) {
  uint32_t ip = 0, mask = 0;
  if (!HostOrder(entry.ip, &ip) || !HostOrder(entry.mask, &mask)) return false;
  const uint32_t firstByte = ip >> 24;
  // Rejects 0.x, loopback 127.x and everything from 224 up.
  if (firstByte == 0 || firstByte == 127 || firstByte >= 224) return false;
  if (mask < 0xFF000000u) return false;          // fewer than 8 bits, 0.0.0.0 included
  return (~mask & (~mask + 1)) == 0;             // ones, then only zeros
}

bool InSubnet(const NicAddress& entry, const char* ip) {
  uint32_t address = 0, base = 0, mask = 0;
  if (!UsableSubnet(entry) || !HostOrder(ip, &address)) return false;
  // Both readings succeed here, since UsableSubnet already read them.
  HostOrder(entry.ip, &base);
  HostOrder(entry.mask, &mask);
  return (address & mask) == (base & mask);
}

bool HostSubnetOf(const std::vector<NicInfo>& nics, const char* ip, NicAddress* out) {
  for (const NicInfo& nic : nics)
    for (const NicAddress& a : nic.addresses) {
      if (!InSubnet(a, ip)) continue;
      *out = a;
      // A gateway outside the matched subnet is reported as 0.0.0.0.
      if (!InSubnet(a, a.gateway)) CopyText(out->gateway, "0.0.0.0");
      return true;
    }
  return false;
}

int DiagTrace(const char* format, ...) {
  if (!g_traceOn.load(std::memory_order_acquire) || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Measured first, then formatted from the copied list, since args cannot be reused once
  // vsnprintf has consumed it.
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line;
  if (needed > 0) {
    // One extra byte for the terminator vsnprintf writes, trimmed afterwards.
    line.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(&line[0], line.size(), format, again);
    line.resize(static_cast<size_t>(needed));
  }
  va_end(again);
  std::lock_guard<std::mutex> lock(g_traceMutex);
  if (g_traceSink) g_traceSink(line);
  return 0;
}

void SetDiagTraceSink(DiagTraceSink sink) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_traceSink = std::move(sink);
  // Tracing turns on exactly when a non-empty sink is set, and an empty sink turns it off.
  g_traceOn.store(static_cast<bool>(g_traceSink), std::memory_order_release);
}

}  // namespace dravenix::diag
