// What every command of the dravenix tool shares.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

namespace dravenix::cli {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation ran and did not succeed, or found a problem
constexpr int kExitUsage = 2;   // the command line was wrong; nothing was sent
constexpr int kExitInterrupted = 130;  // Ctrl-C: what was found so far is printed

// Thrown for a command-line value that cannot be used; main prints it and exits 2.
struct UsageError {
  std::string message;
};

// A dotted IPv4 address, strictly four decimal parts of 0 to 255 without
// leading zeros ("010" would be octal to inet_addr); UsageError otherwise.
std::string RequireIpv4(const std::string& text, const char* what);
// The same, as a host-order number.
uint32_t ParseIpv4(const std::string& text, const char* what);
std::string Ipv4Text(uint32_t hostOrder);
// An object identifier in dotted decimal, a leading "." allowed: sub-identifiers
// of at most 32 bits without leading zeros, a first arc of 0 to 2 (and a
// second arc below 40 under 0 and 1); UsageError otherwise.
std::string RequireOid(const std::string& text);
// A decimal integer within [low, high]; "0x" introduces hexadecimal.
long long ParseInteger(const std::string& text, long long low, long long high, const char* what);
// "xx:xx:xx:xx:xx:xx" (or with '-'), hex digits in either case; returns it lowercase with ':'.
std::string RequireMac(const std::string& text, const char* what);

// Checks of settings sent to a device: each throws UsageError with the reason.
// An address a device can use: not 0.0.0.0, loopback, multicast, reserved or broadcast.
void RequireDeviceAddress(uint32_t address, const char* what);
// A mask of contiguous ones, /1 to /30 (0.0.0.0 only when allowZero).
void RequireMask(uint32_t mask, const char* what, bool allowZero);
// Neither the network nor the broadcast address of its subnet.
void RequireHostInSubnet(uint32_t address, uint32_t mask);
// A gateway other than the address itself, inside the address's subnet (0.0.0.0: none).
void RequireGateway(uint32_t gateway, uint32_t address, uint32_t mask);

// Device-supplied text for a person's terminal: control characters, escape
// sequences, a backslash and bytes that are not UTF-8 become \xNN (\\ for the
// backslash); printable UTF-8 stays. JSON output never goes through this.
std::string Escape(const std::string& bytes);
// Columns an escaped text takes on a terminal (wide East Asian letters count 2).
size_t DisplayWidth(const std::string& utf8);

// -c/--community and --community-file, shared by every SNMP subcommand.
struct CommunityOptions {
  std::string community;
  std::string file;
};
void AddCommunityOptions(CLI::App* cmd, CommunityOptions& o, const char* which);
// The community to use: the option, else the file's first line, else `configured`.
std::string ResolveCommunity(const CommunityOptions& o, const std::string& configured);

// Why the system would refuse to send to `address` (no route, say); empty when it would send.
std::string SendRefusal(const std::string& address);

void PrintJson(const nlohmann::json& j);
// "dravenix: MESSAGE" on stderr.
void PrintError(const std::string& message);
// Whether progress lines go to stderr (a terminal).
bool ProgressWanted();

}  // namespace dravenix::cli
