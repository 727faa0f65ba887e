#include "discovery/search_state.h"

#include <atomic>

#include "platform/sockets.h"

namespace dravenix::discovery {
namespace {

std::atomic<int> g_searchClaim{0};

}  // namespace

bool ClaimSearch() {
  int expected = 0;
  return g_searchClaim.compare_exchange_strong(expected, 1);
}

void ReleaseSearch() { g_searchClaim.store(0); }

bool SearchClaimed() { return g_searchClaim.load() != 0; }

int WinsockStart() { return platform::SocketsStart(); }

int WinsockClose() { return platform::SocketsStop(); }

}  // namespace dravenix::discovery
