// What the diagnosis knows about the host itself: its adapters, whether an
// address answers an echo, what a name resolves to, and the address-text
// checks. Also the diagnosis trace hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravenix::diag {

// One IPv4 address of a host adapter, as NUL-terminated dotted texts.
struct NicAddress {
  char ip[16] = {};
  char mask[16] = {};
  char gateway[16] = {};  // the adapter's first gateway, the same in each of its addresses
};

// One host adapter.
struct NicInfo {
  uint8_t mac[6] = {};
  std::vector<NicAddress> addresses;  // in the platform's order, at least one
};

// Empties `nics` and refills it from the host's adapter table, in table
// order; sets `*nicCursor` (may be null) to 0. Returns 0 or the platform's
// error code (87 for a null `nics`).
uint32_t GetNicInfo(std::vector<NicInfo>* nics, size_t* nicCursor);

// Sends one ICMP echo to the dotted `address`. Returns 0 with `*replies`
// the number of echo replies within 1 s (0 when none), or -1 when there is no
// ICMP echo facility or an argument is null. Text that is not an address
// reaches no one: 0 with no reply.
int32_t IcmpPing(const char* address, uint32_t* replies);

// Resolves `name` to IPv4 addresses: `addressText` (16 bytes) gets the last
// one, `*count` their number. 0 on success and for a name that does not
// exist or has no address (count 0, text empty); -1 when the resolver
// fails or an argument is null.
int32_t ResolveHostName(const char* name, char* addressText, uint32_t* count);

// The library's reading of an address text (platform::Ipv4Reading::kLibrary:
// four decimal parts of 1 to 3 digits, each at most 255, a leading zero read
// as decimal). Returns the address in network byte order, or
// 0xFFFFFFFF for text that is not one. `broadcastFlag` (optional) is set only
// when the text is the valid address 255.255.255.255, which the result alone
// cannot tell from an invalid text.
uint32_t IpStrToAddr(const char* text, uint8_t* broadcastFlag = nullptr);

// "xx:xx:xx:xx:xx:xx" (hex digits in either case) to 6 bytes. Returns 0, or
// -1 for any other text (`out` may then be partly written).
int32_t MacStrToBytes(uint8_t out[6], const char* text);

// Whether a recommendation may come from `entry`'s subnet: a unicast address
// (not 0.0.0.0/8, loopback, multicast or reserved) with a contiguous mask of
// 8 to 32 bits. A disconnected adapter reports 0.0.0.0/0.0.0.0 and is no subnet.
bool UsableSubnet(const NicAddress& entry);

// Whether the dotted `ip` lies in `entry`'s subnet, which must be usable.
bool InSubnet(const NicAddress& entry, const char* ip);

// The first host address, in table order, whose usable subnet holds `ip`,
// into `*out`, its gateway "0.0.0.0" when the adapter's gateway lies outside
// that subnet (an adapter has one gateway for all its addresses). False when
// no subnet of the host holds `ip`.
bool HostSubnetOf(const std::vector<NicInfo>& nics, const char* ip, NicAddress* out);

// The diagnosis trace: printf-style, returns 0. Writes nothing unless a sink
// is installed. Callers never pass a community to it.
int DiagTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each formatted trace line; an empty function removes the sink.
using DiagTraceSink = std::function<void(const std::string&)>;
void SetDiagTraceSink(DiagTraceSink sink);

}  // namespace dravenix::diag
