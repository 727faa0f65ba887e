// Once the Sets have gone out the device may be anywhere between its old and
// its new address: an interrupt must not leave the administrator guessing.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace dravenix::cli {

// While one lives, SIGINT and SIGTERM print `text` (stderr) and, when
// `json` is not null, that object as one line on stdout, then exit with 130.
// Built before the send; the texts are fixed then, so the handler only writes.
class SentNotice {
 public:
  SentNotice(const std::string& text, const nlohmann::json* json);
  ~SentNotice();
  SentNotice(const SentNotice&) = delete;
  SentNotice& operator=(const SentNotice&) = delete;
};

// "settings sent to MAC: ...; it may now answer at NEW, or still at OLD".
std::string SentText(const std::string& mac, const std::string& settings, const std::string& newAddress,
                     const std::string& oldAddresses);

}  // namespace dravenix::cli
