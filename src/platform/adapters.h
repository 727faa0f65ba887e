// The host's network adapters: hardware address, IPv4 addresses with their
// masks, and the first gateway of each.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace dravenix::platform {

struct AdapterAddress {
  std::string ip;    // dotted text
  std::string mask;  // dotted text
};

struct Adapter {
  uint8_t mac[6] = {};  // first 6 bytes of the hardware address, zero-padded
  // In the platform's order. An adapter without an IPv4 address has one
  // entry 0.0.0.0/0.0.0.0, as the Windows adapter table reports it.
  std::vector<AdapterAddress> addresses;
  std::string gateway = "0.0.0.0";  // first gateway; 0.0.0.0 when none
};

// Reads the adapter table into `adapters` (emptied first), in interface
// order, loopback left out. Returns 0 or the platform's error code.
using AdapterSource = uint32_t (*)(std::vector<Adapter>* adapters);

// The system's own table.
//
// posix: the interfaces that are up (getifaddrs), ordered by interface index.
// The gateway is taken from the main routing table (/proc/net/route): the
// gateway of the interface's default route with the lowest metric, else that
// of the first other route through the interface that has one. Errors are
// errno values.
//
// win32: GetAdaptersInfo, looked up in IPHLPAPI.DLL on every call; errors are
// Win32 error codes (111, 50, 87, 232 from the table itself).
uint32_t ReadSystemAdapters(std::vector<Adapter>* adapters);

namespace detail {
inline std::atomic<AdapterSource>& AdapterSourceSlot() {
  static std::atomic<AdapterSource> source{&ReadSystemAdapters};
  return source;
}
}  // namespace detail

// Reads the table through the current source.
inline uint32_t ReadAdapters(std::vector<Adapter>* adapters) {
  return detail::AdapterSourceSlot().load()(adapters);
}

// Puts another source in place of the system's (tests use a fake table);
// nullptr puts the system's back. Returns the source that was in place.
inline AdapterSource SetAdapterSource(AdapterSource source) {
  return detail::AdapterSourceSlot().exchange(source != nullptr ? source : &ReadSystemAdapters);
}

// The Windows adapter table is read into a buffer of whole 640-byte adapter
// records with one record to spare: (needed / 640 + 1) * 640 bytes.
constexpr uint32_t kAdapterRecordSize = 640;
constexpr uint32_t AdapterTableBufferSize(uint32_t needed) {
  return (needed / kAdapterRecordSize + 1) * kAdapterRecordSize;
}

}  // namespace dravenix::platform
