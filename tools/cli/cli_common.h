// What every command of the dravenix tool shares.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace dravenix::cli {

// Exit statuses of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation ran and did not succeed
constexpr int kExitUsage = 2;   // the command line was wrong

// Thrown for a command-line value that cannot be used; main prints it and exits 2.
struct UsageError {
  std::string message;
};

// A dotted IPv4 address, strictly four decimal parts; UsageError otherwise.
std::string RequireIpv4(const std::string& text, const char* what);
// An object identifier in dotted decimal, a leading "." allowed; UsageError otherwise.
std::string RequireOid(const std::string& text);

void PrintJson(const nlohmann::json& j);
// "dravenix: MESSAGE" on stderr.
void PrintError(const std::string& message);

}  // namespace dravenix::cli
