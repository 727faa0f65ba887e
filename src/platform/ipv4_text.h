// Dotted IPv4 texts, read one of three named ways and written one way. Every
// layer reads address texts through here, so an address is the same number
// wherever it is read: no reading takes a part with a leading zero as octal.
#pragma once

#include <cstdint>
#include <string>

namespace dravenix::platform {

enum class Ipv4Reading {
  // The library's: 1 to 15 characters of digits and dots, exactly four parts
  // of 1 to 3 decimal digits, each 0 to 255. A leading zero is a decimal
  // digit: "010.001.002.003" is 10.1.2.3.
  kLibrary,
  // The tool's: as kLibrary, but a part never starts with 0 unless it is "0",
  // so no text can be taken for octal by a reader elsewhere.
  kStrict,
  // The TCP/IP dialog's: at least 7 characters of digits and dots, exactly
  // four non-empty decimal parts of any length (leading zeros dropped), each
  // 0 to 255 and the last at most 254 (255 there would make a broadcast).
  kDialog,
};

// The address of `text` in host order (first part in the top byte); false,
// with *hostOrder untouched, when `text` is null or not an address in that
// reading.
bool ReadIpv4(const char* text, Ipv4Reading reading, uint32_t* hostOrder);

// "%u.%u.%u.%u", the one form addresses are written in: what a reading of
// any text gives back in this form is the address that was read.
std::string FormatIpv4(uint32_t hostOrder);
// The same into a buffer of 16 bytes.
void FormatIpv4(uint32_t hostOrder, char out[16]);

// The four octets in text order (network order), as an IpAddress value carries them.
void Ipv4Octets(uint32_t hostOrder, uint8_t out[4]);
// Host order to network order and back, byte by byte.
uint32_t Ipv4NetworkOrder(uint32_t hostOrder);
uint32_t Ipv4HostOrder(uint32_t networkOrder);

}  // namespace dravenix::platform
