#include "discovery/search_state.h"

#include "platform/sockets.h"

namespace dravenix::discovery {

SearchState& State() {
  static SearchState state;
  return state;
}

namespace {
// Construct at load, as the lists are global objects of the library.
[[maybe_unused]] SearchState& g_loaded = State();
}  // namespace

bool ClaimSearch() {
  int expected = 0;
  return State().SearchBusy.compare_exchange_strong(expected, 1);
}

void ReleaseSearch() { State().SearchBusy.store(0); }

int WinsockStart() { return platform::SocketsStart(); }

int WinsockClose() { return platform::SocketsStop(); }

}  // namespace dravenix::discovery
