#include "cli_common.h"

#include <cstdio>
#include <iostream>

namespace dravenix::cli {

std::string RequireIpv4(const std::string& text, const char* what) {
  unsigned parts[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                  &tail) != 4 ||
      text.find_first_not_of("0123456789.") != std::string::npos) {
    throw UsageError{std::string(what) + " '" + text + "' is not a dotted IPv4 address"};
  }
  for (unsigned p : parts) {
    if (p > 255) throw UsageError{std::string(what) + " '" + text + "' has a part above 255"};
  }
  return text;
}

std::string RequireOid(const std::string& text) {
  std::string oid = (!text.empty() && text[0] == '.') ? text.substr(1) : text;
  bool ok = !oid.empty() && oid.size() < 512 && oid.front() != '.' && oid.back() != '.' &&
            oid.find("..") == std::string::npos &&
            oid.find_first_not_of("0123456789.") == std::string::npos &&
            oid.find('.') != std::string::npos;
  if (!ok) throw UsageError{"'" + text + "' is not a numeric object identifier such as 1.3.6.1.2.1.1.5.0"};
  return oid;
}

// Device texts need not be UTF-8: invalid bytes become U+FFFD rather than
// failing the whole output.
void PrintJson(const nlohmann::json& j) {
  std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

void PrintError(const std::string& message) { std::cerr << "dravenix: " << message << std::endl; }

}  // namespace dravenix::cli
