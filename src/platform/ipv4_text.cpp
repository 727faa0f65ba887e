/*
 * Reads dotted IPv4 text into a host-order number under one of three readings and writes numbers
 * back as "%u.%u.%u.%u". The byte-order conversions go through a four-octet array, so they give
 * the same result on any machine's endianness.
 */
#include "platform/ipv4_text.h"

#include <cstdio>
#include <cstring>

namespace dravenix::platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReadIpv4(const char* text, Ipv4Reading reading, uint32_t* hostOrder) {
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  // Any character other than a digit or a dot rejects the text before parsing.
  if (std::strspn(text, "0123456789.") != length) return false;
  // kDialog sets only a minimum length, since its parts may have any number of digits.
  if (reading == Ipv4Reading::kDialog ? length < 7 : (length < 1 || length > 15)) return false;
  uint32_t value = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*p != '.') return false;
      ++p;
    }
    size_t digits = 0;
    uint32_t number = 0;
    for (; IsDigit(p[digits]); ++digits) {
      number = number * 10 + static_cast<uint32_t>(p[digits] - '0');
      // Checking after each digit lets "0000000001" pass in kDialog while "256" fails at its third
      // digit.
      if (number > 255) return false;  // also keeps a long run of digits from overflowing
    }
    if (digits == 0) return false;
    if (reading != Ipv4Reading::kDialog && digits > 3) return false;
    // kStrict rejects "01" but keeps "0".
    if (reading == Ipv4Reading::kStrict && digits > 1 && p[0] == '0') return false;
    if (reading == Ipv4Reading::kDialog && part == 3 && number == 255) return false;
    value = value << 8 | number;
    p += digits;
  }
  // Anything left after the fourth part, such as a trailing dot in "1.2.3.4.", rejects the text.
  if (*p != '\0') return false;
  *hostOrder = value;
  return true;
}

void FormatIpv4(uint32_t v, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", static_cast<unsigned>(v >> 24), static_cast<unsigned>((v >> 16) & 0xFF),
                static_cast<unsigned>((v >> 8) & 0xFF), static_cast<unsigned>(v & 0xFF));
}

std::string FormatIpv4(uint32_t hostOrder) {
  char text[16];
  FormatIpv4(hostOrder, text);
  return text;
}

void Ipv4Octets(uint32_t v, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

uint32_t Ipv4NetworkOrder(uint32_t hostOrder) {
  uint8_t b[4];
  Ipv4Octets(hostOrder, b);
  uint32_t n;
  // Copying the octets in text order makes n's bytes in memory network order, whatever the host's
  // byte order.
  std::memcpy(&n, b, sizeof n);
  return n;
}

uint32_t Ipv4HostOrder(uint32_t networkOrder) {
  uint8_t b[4];
  std::memcpy(b, &networkOrder, sizeof b);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

}  // namespace dravenix::platform
