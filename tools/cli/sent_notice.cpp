/*
 * Installs, for as long as a SentNotice lives, a SIGINT and SIGTERM handler that writes the notice
 * texts prepared in the constructor and exits. The strings are built before sigaction is called,
 * so the handler itself only calls write and _exit. The destructor puts back the actions that were
 * in place before.
 */
#include "sent_notice.h"

#include <signal.h>
#include <unistd.h>

namespace dravenix::cli {
namespace {

// Written before the handlers are installed and left alone while they are.
std::string g_text;
std::string g_json;
// The actions in place before; the destructor restores them.
struct sigaction g_oldInt, g_oldTerm;

// Loops over partial writes; gives up on any error or zero-byte write rather than retry.
void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

extern "C" void OnInterruptAfterSend(int) {
  WriteAll(2, g_text);
  WriteAll(1, g_json);
  // _exit runs no destructors or atexit handlers; the status is 130 whichever of the two signals
  // arrived.
  _exit(130);
}

}  // namespace

SentNotice::SentNotice(const std::string& text, const nlohmann::json* json) {
  g_text = "\ndravenix: interrupted after sending: " + text + "\n";
  // The replace handler makes dump substitute invalid UTF-8 instead of throwing; no json leaves an
  // empty string, so nothing is written to stdout.
  g_json = json != nullptr ? json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" : "";
  struct sigaction action {};
  action.sa_handler = OnInterruptAfterSend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
}

SentNotice::~SentNotice() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
}

std::string SentText(const std::string& mac, const std::string& settings, const std::string& newAddress,
                     const std::string& oldAddresses) {
  return "settings sent to the device " + mac + " (" + settings + "); it may now answer at " + newAddress +
         (oldAddresses.empty() ? std::string("") : ", or still at " + oldAddresses);
}

}  // namespace dravenix::cli
