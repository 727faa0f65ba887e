// The tool's strict readers of numbers, addresses and identifiers, and the
// escaping of device texts for a terminal.
#include <gtest/gtest.h>

#include "cli_common.h"

namespace dravenix::cli {
namespace {

// Refused runs f and returns true only when it throws UsageError; a normal return counts as
// accepted, and an exception of any other type leaves the helper and fails the calling test.
template <typename F>
bool Refused(F f) {
  try {
    f();
  } catch (const UsageError&) {
    return true;
  }
  return false;
}

// An accepted address is exactly four dot-separated decimal octets from 0 to 255. The refused
// texts cover a leading zero ("025", "010"), an octet of 256, three or five parts, an empty part
// at either end or between dots, a hex prefix, a trailing space, the empty text and a bare 32-bit
// number.
TEST(CliNumbers, DottedAddressesAreDecimalWithoutLeadingZeros) {
  EXPECT_EQ(ParseIpv4("0.0.0.0", "a"), 0u);
  EXPECT_EQ(ParseIpv4("255.255.255.255", "a"), 0xFFFFFFFFu);
  // The result is in host order, first octet in the top byte: 10, 11, 0, 20 give 0x0A, 0x0B, 0x00,
  // 0x14.
  EXPECT_EQ(ParseIpv4("10.11.0.20", "a"), 0x0A0B0014u);
  for (const char* bad : {"10.11.0.025", "010.1.1.1", "10.11.0.256", "10.11.0", "10.11.0.1.", ".10.11.0.1",
                          "10.11..1", "0x0a.1.1.1", "10.11.0.1 ", "1.2.3.4.5", "", "4294967295"})
    EXPECT_TRUE(Refused([&] { ParseIpv4(bad, "a"); })) << bad;
}

// A single leading dot is dropped. The first arc may only be 0, 1 or 2. Under 0 or 1 the second
// arc must stay below 40 ("1.39" passes, "1.40" and "0.40.1" fail), while under 2 it may be
// larger. Each arc must fit 32 bits (4294967295 passes, 4294967296 fails). There must be at least
// two arcs, with no empty arc, no leading zero and digits only.
TEST(CliNumbers, ObjectIdentifiers) {
  EXPECT_EQ(RequireOid(".1.3.6.1.2.1.1.5.0"), "1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(RequireOid("0.0"), "0.0");
  EXPECT_EQ(RequireOid("2.999.4294967295"), "2.999.4294967295");
  EXPECT_EQ(RequireOid("1.39"), "1.39");
  for (const char* bad : {"1.3.6.1.2.1.1.5.4294967296", "3.1", "4.3.6.1", "1.40", "0.40.1", "1.3.06.1", "1",
                          "1..3", "1.3.", "", "1.3.6.x", "-1.3"})
    EXPECT_TRUE(Refused([&] { RequireOid(bad); })) << bad;
}

// Plain digits are decimal even with a leading zero ("010" is 10). Only a 0x or 0X prefix switches
// to hex, in either letter case. The bounds are inclusive, so 2147483648, one over the top, is
// refused. The whole text must be a number: no leading space, trailing letters, fraction, doubled
// minus, sign after 0x, or value beyond 64 bits.
TEST(CliNumbers, IntegersAreDecimalUnlessMarkedHex) {
  const struct {
    const char* text;
    long long value;
  } good[] = {{"010", 10}, {"0", 0}, {"-12", -12}, {"0x10", 16}, {"0XfF", 255}, {"2147483647", 2147483647}};
  for (const auto& g : good) EXPECT_EQ(ParseInteger(g.text, -2147483648ll, 2147483647ll, "n"), g.value) << g.text;
  for (const char* bad : {"2147483648", "0x", "12abc", "", " 1", "1.5", "--1", "0x-1", "99999999999999999999999"})
    EXPECT_TRUE(Refused([&] { ParseInteger(bad, -2147483648ll, 2147483647ll, "n"); })) << bad;
}

TEST(CliSettings, HarmfulValuesAreRefused) {
  // Colons and dashes are both taken as separators, and the result is lower case with colons.
  // Exactly six two-digit hex groups are required, so five or seven groups, a non-hex digit and
  // dotted groups of four are refused.
  EXPECT_EQ(RequireMac("02:D7:3A-10:01:92", "m"), "02:d7:3a:10:01:92");
  for (const char* bad : {"02:d7:3a:10:01", "02:d7:3a:10:01:9g", "02d7.3a10.0192", "02:d7:3a:10:01:92:00"})
    EXPECT_TRUE(Refused([&] { RequireMac(bad, "m"); })) << bad;
  // The refused device addresses are zero, a loopback address, a multicast address, the all-ones
  // broadcast, an address with top nibble 0xF and one whose first octet is 0.
  for (uint32_t a : {0u, 0x7F000005u, 0xE0000005u, 0xFFFFFFFFu, 0xF0000001u, 0x00010203u})
    EXPECT_TRUE(Refused([&] { RequireDeviceAddress(a, "ip"); })) << std::hex << a;
  EXPECT_FALSE(Refused([] { RequireDeviceAddress(0xC00000C0u, "ip"); }));  // 192.0.0.192, the factory address
  // A mask must be one contiguous run of ones from the top bit, so 0xFF00FF00 and 0x7FFFFFFF fail.
  // It must also leave at least two host bits, so /32 and /31 fail while /30 (0xFFFFFFFC) passes.
  // Zero is refused unless the third argument is true.
  for (uint32_t m : {0xFF00FF00u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0u, 0x7FFFFFFFu})
    EXPECT_TRUE(Refused([&] { RequireMask(m, "mask", false); })) << std::hex << m;
  EXPECT_FALSE(Refused([] { RequireMask(0, "mask", true); }));
  EXPECT_FALSE(Refused([] { RequireMask(0xFFFFFFFCu, "mask", false); }));
  const uint32_t net = 0x0A0B0000u, mask = 0xFFFFFF00u;
  EXPECT_TRUE(Refused([&] { RequireHostInSubnet(net, mask); }));
  EXPECT_TRUE(Refused([&] { RequireHostInSubnet(net | 0xFF, mask); }));
  EXPECT_FALSE(Refused([&] { RequireHostInSubnet(net | 0x01, mask); }));
  EXPECT_TRUE(Refused([&] { RequireGateway(net | 5, net | 5, mask); }));       // its own address
  EXPECT_TRUE(Refused([&] { RequireGateway(0x0A0C0001u, net | 5, mask); }));   // outside the subnet
  EXPECT_TRUE(Refused([&] { RequireGateway(net | 0xFF, net | 5, mask); }));    // the subnet's broadcast
  EXPECT_FALSE(Refused([&] { RequireGateway(net | 0xFE, net | 5, mask); }));
  EXPECT_FALSE(Refused([&] { RequireGateway(0, net | 5, mask); }));            // none
}

// Escape writes ESC, BEL, LF and CR as \xHH in upper-case hex and doubles each backslash. Valid
// printable UTF-8 stays as it is. Each byte of invalid UTF-8 (a lone high byte, an overlong form,
// a cut sequence) is escaped on its own, and so are the C1 control and the direction override even
// though they are valid UTF-8.
TEST(CliText, DeviceTextsAreEscapedForTheTerminal) {
  const struct {
    std::string raw, shown;
    size_t width;
  } cases[] = {
      {"PRN-LOBBY", "PRN-LOBBY", 9},
      {"EVIL\x1b]0;pwned\x07\x1b[2J", "EVIL\\x1B]0;pwned\\x07\\x1B[2J", 27},
      {"a\\b", "a\\\\b", 4},
      {"line\nbreak\r", "line\\x0Abreak\\x0D", 17},
      {"Drucker-B\xc3\xbcro", "Drucker-B\xc3\xbcro", 12},          // UTF-8 stays
      {"\xe4\xbc\x9a\xe8\xad\xb0", "\xe4\xbc\x9a\xe8\xad\xb0", 4},  // two wide letters
      {"Latin-1 B\xfcro", "Latin-1 B\\xFCro", 15},                   // not UTF-8
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m", 11},                       // C1 CSI
      {"\xe2\x80\xae" "txt", "\\xE2\\x80\\xAEtxt", 15},              // right-to-left override
      {"\xc0\xaf", "\\xC0\\xAF", 8},                                 // overlong
      {"cut \xe4\xbc", "cut \\xE4\\xBC", 12},
  };
  // Width is measured on Escape's output, so each \xHH counts four columns: "\xC2\x9B31m" is 4+4+3
  // = 11. Each of the two wide letters takes two columns, giving 4.
  for (const auto& c : cases) {
    EXPECT_EQ(Escape(c.raw), c.shown) << c.raw;
    EXPECT_EQ(DisplayWidth(Escape(c.raw)), c.width) << c.raw;
  }
}

}  // namespace
}  // namespace dravenix::cli
