// ICMP echo: is anyone using this address?
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dravenix::platform {

// The echo payload (36 bytes, sent without a terminating NUL).
constexpr char kEchoPayload[] = "1234567890abcdefghijklmnopqrstuvwxyz";
constexpr size_t kEchoPayloadSize = sizeof kEchoPayload - 1;
constexpr uint32_t kEchoTimeoutMs = 1000;

// Sends one echo request to `address` (network byte order) and waits up to
// kEchoTimeoutMs. Returns the number of echo replies (0 when none came in
// time or the address cannot be reached), or -1 when the host has no ICMP
// echo facility.
using EchoFunction = int (*)(uint32_t address);

// posix: an ICMP datagram socket (net.ipv4.ping_group_range must include the
// caller's group), else a raw socket (CAP_NET_RAW). Only the reply from
// `address` carrying this request's identifier, sequence and payload counts.
// win32: IcmpCreateFile/IcmpSendEcho/IcmpCloseHandle from IPHLPAPI.DLL, else
// ICMP.DLL, looked up on every call.
int SystemEcho(uint32_t address);

namespace detail {
inline std::atomic<EchoFunction>& EchoSlot() {
  static std::atomic<EchoFunction> echo{&SystemEcho};
  return echo;
}
}  // namespace detail

inline int SendEcho(uint32_t address) { return detail::EchoSlot().load()(address); }

// Puts another echo in place of the system's (tests that must not send);
// nullptr puts the system's back. Returns the function that was in place.
inline EchoFunction SetEchoFunction(EchoFunction echo) {
  return detail::EchoSlot().exchange(echo != nullptr ? echo : &SystemEcho);
}

}  // namespace dravenix::platform
