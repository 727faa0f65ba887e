// The three readings of an address text side by side, with inet_addr (what
// the sockets layer would make of the text) beside them: the column that
// shows why no library path reads an address through it.
#include "platform/ipv4_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sockets.h"

namespace dravenix::platform {
namespace {

constexpr const char* kNo = nullptr;  // refused

// The reading's address as text, or null when it refuses the text.
const char* Read(const char* text, Ipv4Reading reading, std::string* out) {
  uint32_t v = 0xDEADBEEFu;
  if (!ReadIpv4(text, reading, &v)) {
    EXPECT_EQ(v, 0xDEADBEEFu) << "a refusal leaves the value alone: " << text;
    return kNo;
  }
  *out = FormatIpv4(v);
  return out->c_str();
}

TEST(Ipv4Text, ReadingsSideBySide) {
  struct Case {
    const char* text;
    const char* library;
    const char* strict;
    const char* dialog;
    const char* inetAddr;  // what the system's inet_addr gives, for contrast
  } cases[] = {
      {"192.168.1.10", "192.168.1.10", "192.168.1.10", "192.168.1.10", "192.168.1.10"},
      {"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"},
      // Leading zeros: decimal in every reading that takes them, never octal.
      {"10.31.0.026", "10.31.0.26", kNo, "10.31.0.26", "10.31.0.22"},
      {"010.001.002.003", "10.1.2.3", kNo, "10.1.2.3", "8.1.2.3"},
      {"192.168.001.010", "192.168.1.10", kNo, "192.168.1.10", "192.168.1.8"},
      {"0001.2.3.4", kNo, kNo, "1.2.3.4", "1.2.3.4"},  // more than 3 digits: the dialog's only
      // 255 in the last part: all ones, or a subnet's broadcast.
      {"255.255.255.255", "255.255.255.255", "255.255.255.255", kNo, kNo},
      {"10.0.0.255", "10.0.0.255", "10.0.0.255", kNo, "10.0.0.255"},
      {"256.1.1.1", kNo, kNo, kNo, kNo},
      {"1.2.3.1000", kNo, kNo, kNo, kNo},
      // Not four decimal parts.
      {"1.2.3", kNo, kNo, kNo, "1.2.0.3"},
      {"1.2.3.4.5", kNo, kNo, kNo, kNo},
      {"1.2.3.", kNo, kNo, kNo, kNo},
      {"1..2.3", kNo, kNo, kNo, kNo},
      {".1.2.3", kNo, kNo, kNo, kNo},
      {"0x0a.1.2.3", kNo, kNo, kNo, "10.1.2.3"},
      {"1.2.3.4 ", kNo, kNo, kNo, "1.2.3.4"},
      {" 1.2.3.4", kNo, kNo, kNo, kNo},
      {"1.2.3.-4", kNo, kNo, kNo, kNo},
      {"99999999999999999999.1.1.1", kNo, kNo, kNo, kNo},
      {"", kNo, kNo, kNo, kNo},
  };
  for (const Case& c : cases) {
    std::string a, b, d;
    const char* library = Read(c.text, Ipv4Reading::kLibrary, &a);
    const char* strict = Read(c.text, Ipv4Reading::kStrict, &b);
    const char* dialog = Read(c.text, Ipv4Reading::kDialog, &d);
    const uint32_t n = InetAddr(c.text);
    const std::string system = FormatIpv4(Ipv4HostOrder(n));
    const char* inetAddr = n == kAddressNone ? kNo : system.c_str();
    EXPECT_STREQ(library, c.library) << "library: '" << c.text << "'";
    EXPECT_STREQ(strict, c.strict) << "strict: '" << c.text << "'";
    EXPECT_STREQ(dialog, c.dialog) << "dialog: '" << c.text << "'";
    EXPECT_STREQ(inetAddr, c.inetAddr) << "inet_addr: '" << c.text << "'";
  }
  uint32_t v = 0;
  EXPECT_FALSE(ReadIpv4(nullptr, Ipv4Reading::kLibrary, &v));
}

// What any reading gives, written out and read again, is the same address:
// a path that reads a text once and sends and checks its written form uses
// one address throughout.
TEST(Ipv4Text, WrittenFormReadsBackInEveryReading) {
  for (uint32_t v : {0u, 0x0A1F001Au, 0xC0A8010Au, 0xFFFFFFFEu, 0x01020304u}) {
    const std::string text = FormatIpv4(v);
    for (Ipv4Reading r : {Ipv4Reading::kLibrary, Ipv4Reading::kStrict, Ipv4Reading::kDialog}) {
      uint32_t back = 0;
      ASSERT_TRUE(ReadIpv4(text.c_str(), r, &back)) << text;
      EXPECT_EQ(back, v) << text;
    }
  }
  uint8_t octets[4];
  Ipv4Octets(0xC0A8010Au, octets);
  EXPECT_EQ(octets[0], 192);
  EXPECT_EQ(octets[3], 10);
  EXPECT_EQ(Ipv4HostOrder(Ipv4NetworkOrder(0xC0A8010Au)), 0xC0A8010Au);
  EXPECT_EQ(Ipv4NetworkOrder(0xC0A8010Au), InetAddr("192.168.1.10"));
}

}  // namespace
}  // namespace dravenix::platform
