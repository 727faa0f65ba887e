#include "discovery/search_state.h"

#include <atomic>
#include <mutex>

#include "platform/never_destroyed.h"
#include "platform/sockets.h"

namespace dravenix::discovery {
namespace {

std::atomic<int> g_searchClaim{0};

struct Published {
  std::mutex mutex;
  SearchStats stats;
};

// Never destroyed: a search that ends on a host's thread after the host's
// exit began still publishes into it.
Published& LastPublished() {
  static platform::NeverDestroyed<Published> published;
  return published.Get();
}

// Constructed at load, as the library's globals are.
[[maybe_unused]] Published& g_publishedAtLoad = LastPublished();

}  // namespace

bool ClaimSearch() {
  int expected = 0;
  return g_searchClaim.compare_exchange_strong(expected, 1);
}

void ReleaseSearch() { g_searchClaim.store(0); }

bool SearchClaimed() { return g_searchClaim.load() != 0; }

void PublishSearchStats(const SearchStats& stats) {
  Published& p = LastPublished();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.stats = stats;
}

SearchStats PublishedSearchStats() {
  Published& p = LastPublished();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.stats;
}

int WinsockStart() { return platform::SocketsStart(); }

int WinsockClose() { return platform::SocketsStop(); }

}  // namespace dravenix::discovery
