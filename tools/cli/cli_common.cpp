/*
 * Checks command-line values (IPv4 addresses, object identifiers, integers, MAC addresses) and
 * turns each rejection into a UsageError that quotes the offending text through Escape. The
 * device-setting checks leave the rules to the library's CheckDeviceSettings and add only which
 * value was at fault and, for subnets, its network and prefix length. Escape and DisplayWidth both
 * walk text with one UTF-8 decoder, Utf8At. The remaining helpers pick the community from an
 * option or a file, ask the kernel whether a route to an address exists, and write JSON, errors
 * and the progress decision to the standard streams.
 */
#include "cli_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "api/dravenix_api.h"

namespace dravenix::cli {
namespace {

// Splits dotted decimal; every part is digits only, without a leading zero.
bool DecimalParts(const std::string& text, std::vector<uint64_t>* parts, uint64_t limit) {
  // The list is cleared first, but on a false return it keeps the parts read so far, so callers
  // use it only after true.
  parts->clear();
  size_t from = 0;
  for (;;) {
    const size_t dot = text.find('.', from);
    // Takes the text from `from` up to the next dot, or to the end after the last one; "1..3",
    // ".1" and "1." each give an empty part and fail.
    const std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    // At most 10 digits keeps std::stoull far from overflow. "0" is allowed, but "01" is rejected.
    if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos ||
        (part.size() > 1 && part[0] == '0'))
      return false;
    const uint64_t v = std::stoull(part);
    // The limit is checked after conversion: with 0xFFFFFFFF, "4294967296" passes the 10-digit
    // check but fails here.
    if (v > limit) return false;
    parts->push_back(v);
    if (dot == std::string::npos) return true;
    from = dot + 1;
  }
}

uint32_t PrefixLength(uint32_t mask) {
  uint32_t n = 0;
  while (n < 32 && (mask & (0x80000000u >> n))) ++n;
  return n;
}

}  // namespace

uint32_t ParseIpv4(const std::string& text, const char* what) {
  uint32_t v = 0;
  if (!api::ReadStrictIpv4(text, &v))
    throw UsageError{std::string(what) + " '" + Escape(text) +
                     "' is not a dotted IPv4 address (four numbers 0 to 255, no leading zeros)"};
  return v;
}

// Validation only: the parsed number is dropped and the caller's text comes back unchanged.
std::string RequireIpv4(const std::string& text, const char* what) {
  ParseIpv4(text, what);
  return text;
}

// Most significant byte first, so 0xC0A80001 prints as 192.168.0.1.
std::string Ipv4Text(uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) +
         "." + std::to_string(v & 0xFF);
}

// One leading dot is removed and the result is returned without it: ".1.3.6" gives "1.3.6". Fewer
// than two arcs ("1") fail, and so does text of 512 bytes or more.
std::string RequireOid(const std::string& text) {
  const std::string oid = (!text.empty() && text[0] == '.') ? text.substr(1) : text;
  std::vector<uint64_t> arcs;
  const std::string example = " is not a numeric object identifier such as 1.3.6.1.2.1.1.5.0";
  if (oid.size() >= 512 || !DecimalParts(oid, &arcs, 0xFFFFFFFFull) || arcs.size() < 2)
    throw UsageError{"'" + Escape(text) + "'" + example + " (sub-identifiers 0 to 4294967295, no leading zeros)"};
  // The first-arc rule is checked before the second-arc rule. So "3.1" reports the first arc,
  // "1.40" fails the second-arc rule, and "2.100" passes.
  if (arcs[0] > 2) throw UsageError{"'" + Escape(text) + "': an object identifier starts with 0, 1 or 2"};
  if (arcs[0] < 2 && arcs[1] > 39)
    throw UsageError{"'" + Escape(text) + "': under " + std::to_string(arcs[0]) + " the second arc is 0 to 39"};
  return oid;
}

// Accepts an optional '-', then decimal digits or "0x"/"0X" with hex digits, up to 20 digits. The
// magnitude may be at most 9223372036854775807, and the result must fall in [low, high]. Example:
// "-0x10" gives -16.
long long ParseInteger(const std::string& text, long long low, long long high, const char* what) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string body = negative ? text.substr(1) : text;
  // body.size() > 2 keeps a bare "0x" out of hex mode; it then fails the decimal digit check.
  const bool hex = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  const std::string digits = hex ? body.substr(2) : body;
  const bool ok = !digits.empty() && digits.size() <= 20 &&
                  digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos;
  long long v = 0;
  if (ok) {
    errno = 0;
    const unsigned long long u = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || u > 0x7FFFFFFFFFFFFFFFull) throw UsageError{"'" + Escape(text) + "' is not " + what};
    // u is at most 2^63-1 here, so negating it stays in range.
    v = negative ? -static_cast<long long>(u) : static_cast<long long>(u);
  }
  if (!ok || v < low || v > high) throw UsageError{"'" + Escape(text) + "' is not " + what};
  return v;
}

// Exactly 17 characters: positions 2, 5, 8, 11 and 14 are separators, each ':' or '-' on its own.
// The output always uses ':' and lowercase, so "AA-bb:CC-dd:EE-ff" gives "aa:bb:cc:dd:ee:ff".
std::string RequireMac(const std::string& text, const char* what) {
  bool ok = text.size() == 17;
  std::string out;
  for (size_t i = 0; ok && i < 17; ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      ok = c == ':' || c == '-';
      out += ':';
    } else {
      ok = std::isxdigit(static_cast<unsigned char>(c)) != 0;
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!ok) throw UsageError{std::string(what) + " '" + Escape(text) + "' is not a MAC address xx:xx:xx:xx:xx:xx"};
  return out;
}

// The library's address rules decide; these only name the value at fault.
namespace {

// A fault whose field is kNone means the library found nothing, and the function returns.
// Otherwise the message is the value's label followed by the library's reason.
void ThrowFault(const api::SettingsFault& f, const std::string& value) {
  if (f.field != api::SettingsField::kNone) throw UsageError{value + " " + f.reason};
}

std::string Subnet(uint32_t address, uint32_t mask) {
  return " (subnet " + Ipv4Text(address & mask) + "/" + std::to_string(PrefixLength(mask)) + ")";
}

}  // namespace

void RequireDeviceAddress(uint32_t a, const char* what) {
  ThrowFault(api::CheckDeviceSettings(&a, nullptr, nullptr, true), std::string(what) + " " + Ipv4Text(a));
}

void RequireMask(uint32_t mask, const char* what, bool allowZero) {
  // A host part of 1 is never the subnet's network or broadcast address.
  ThrowFault(api::CheckDeviceSettings(nullptr, &mask, nullptr, allowZero, 1), std::string(what) + " " + Ipv4Text(mask));
}

void RequireHostInSubnet(uint32_t a, uint32_t mask) {
  // A zero mask means no subnet, so there is no network or broadcast address to avoid.
  if (mask == 0) return;
  ThrowFault(api::CheckDeviceSettings(&a, &mask, nullptr, true), Ipv4Text(a) + Subnet(a, mask));
}

// Only a fault the library pins on the gateway is reported here; faults in the address or mask are
// left to the other checks. The subnet suffix is left out when the mask is 0.
void RequireGateway(uint32_t gateway, uint32_t address, uint32_t mask) {
  const api::SettingsFault f = api::CheckDeviceSettings(&address, &mask, &gateway, true);
  if (f.field == api::SettingsField::kGateway)
    throw UsageError{"the gateway " + Ipv4Text(gateway) + " " + f.reason + (mask != 0 ? Subnet(address, mask) : "")};
}

namespace {

// Length of the valid UTF-8 sequence at s[i] and its code point; 0 when invalid.
size_t Utf8At(const std::string& s, size_t i, uint32_t* cp) {
  // Lead bytes C2-DF, E0-EF and F0-F4 start 2-, 3- and 4-byte sequences, and every other byte
  // returns 0. Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9 with length 2. The caller must
  // pass i < s.size().
  const auto b = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  uint32_t v = 0, min = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text is invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = v << 6 | (b(i + k) & 0x3F);
  }
  // min rejects overlong forms (E0 80 80 decodes to 0, below 0x800). The other tests reject values
  // above U+10FFFF and the surrogates D800-DFFF, such as ED A0 80.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// Code points in the listed zero ranges count 0 columns and those in the listed wide ranges count
// 2; all others count 1.
int CodePointWidth(uint32_t cp) {
  if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x200B && cp <= 0x200F)) return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

}  // namespace

// The backslash is doubled so that a literal "\x41" in device text prints as "\\x41" and cannot be
// mistaken for an escape. ASCII 0x20-0x7E stays, and ASCII controls and DEL become \xNN, so ESC [
// 3 1 m prints as "\x1B[31m".
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  char hex[5];
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else {
      uint32_t cp = 0;
      // For bytes below 0x80 (controls and DEL) n stays 0, so they always take the hex branch.
      const size_t n = c >= 0x80 ? Utf8At(s, i, &cp) : 0;
      // C1 controls (U+0080 to U+009F) act like ESC on some terminals; bidi
      // overrides reorder what follows.
      const bool control = (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
                           (cp >= 0x2066 && cp <= 0x2069);
      if (n != 0 && !control) {
        out.append(s, i, n);
        i += n;
      } else {
        // Only the current byte is escaped. The continuation bytes that follow never start a valid
        // sequence, so each is escaped in turn: U+0085 (C2 85) becomes "\xC2\x85".
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
        ++i;
      }
    }
  }
  return out;
}

// Each ASCII byte and each byte outside a valid sequence counts 1 column; a valid sequence counts
// its code point's width. Example: the two three-byte characters U+65E5 U+672C count 4.
size_t DisplayWidth(const std::string& s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t n = static_cast<unsigned char>(s[i]) >= 0x80 ? Utf8At(s, i, &cp) : 0;
    if (n == 0) {
      ++width;
      ++i;
    } else {
      width += static_cast<size_t>(CodePointWidth(cp));
      i += n;
    }
  }
  return width;
}

// The options write into `o` when the command line is parsed, so `o` must outlive parsing; the
// commands keep it in a shared_ptr.
void AddCommunityOptions(CLI::App* cmd, CommunityOptions& o, const char* which) {
  cmd->add_option("-c,--community", o.community,
                  std::string("The ") + which + " community (default: the configured one); visible in `ps`, see --community-file");
  cmd->add_option("--community-file", o.file, "Read the community from the first line of this file");
}

std::string ResolveCommunity(const CommunityOptions& o, const std::string& configured) {
  // Both options together are refused before any file is read.
  if (!o.community.empty() && !o.file.empty()) throw UsageError{"give --community or --community-file, not both"};
  if (!o.file.empty()) {
    std::ifstream in(o.file);
    std::string line;
    if (!in || !std::getline(in, line)) throw UsageError{"--community-file '" + Escape(o.file) + "' cannot be read"};
    // Removes the CR of a CRLF file, so "secret\r\n" gives "secret".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A first line that is empty, or longer than 255 bytes after the CR is removed, is refused.
    if (line.empty() || line.size() > 255)
      throw UsageError{"--community-file '" + Escape(o.file) + "' holds no community on its first line"};
    return line;
  }
  if (o.community.size() > 255) throw UsageError{"--community is longer than 255 bytes"};
  // Without either option, the caller's configured community is used.
  return o.community.empty() ? configured : o.community;
}

std::string SendRefusal(const std::string& address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(161);
  // Text that inet_pton cannot read returns empty, the same as a reachable address.
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return "";
  // SOCK_CLOEXEC keeps the descriptor out of any child process.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::string("no socket: ") + std::strerror(errno);
  // connect() on a datagram socket only looks up the route: nothing is sent.
  std::string why;
  // The errno text (for example "Network is unreachable") is the refusal; the socket is closed on
  // both paths.
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) why = std::strerror(errno);
  close(s);
  return why;
}

// Device texts need not be UTF-8: invalid bytes become U+FFFD rather than
// failing the whole output.
void PrintJson(const nlohmann::json& j) {
  std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

void PrintError(const std::string& message) { std::cerr << "dravenix: " << message << std::endl; }

// Progress lines redraw themselves with '\r', which only makes sense on a terminal.
bool ProgressWanted() { return isatty(STDERR_FILENO) != 0; }

}  // namespace dravenix::cli
