// What discovery keeps between calls: the one search claim and the last
// search's statistics. Everything else a search uses is a value it owns (search_engine.h); the module handle and the live panel
// belong to the Windows dialogs (src/ui/win32).
#pragma once

#include "discovery/search_engine.h"

namespace dravenix::discovery {

// The search claim: one search at a time on every path (search exports,
// PrinterSearch and the panel's run, the modal list's run). Taken with a
// test-and-set before anything of the search is touched.
bool ClaimSearch();
void ReleaseSearch();
bool SearchClaimed();

// Holds the claim from Take until Release or destruction, so that every path
// out of a search (exceptions included) gives it back. Movable: a claim taken
// on one thread can be handed to the run that ends on another.
class SearchClaim {
 public:
  SearchClaim() = default;
  ~SearchClaim() { Release(); }
  SearchClaim(SearchClaim&& other) noexcept : held_(other.held_) { other.held_ = false; }
  SearchClaim& operator=(SearchClaim&& other) noexcept {
    if (this != &other) {
      Release();
      held_ = other.held_;
      other.held_ = false;
    }
    return *this;
  }
  SearchClaim(const SearchClaim&) = delete;
  SearchClaim& operator=(const SearchClaim&) = delete;

  // True when this now holds the claim (also when it held it already).
  bool Take() {
    if (!held_) held_ = ClaimSearch();
    return held_;
  }
  void Release() {
    if (held_) ReleaseSearch();
    held_ = false;
  }
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// What the last finished headless search could not see.
void PublishSearchStats(const SearchStats& stats);
SearchStats PublishedSearchStats();

// Sockets start/stop with the semantics of the two exports.
int WinsockStart();
int WinsockClose();

// Brackets a piece of work with one WinsockStart and its WinsockClose.
struct WinsockScope {
  WinsockScope() { WinsockStart(); }
  ~WinsockScope() { WinsockClose(); }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
};

}  // namespace dravenix::discovery
