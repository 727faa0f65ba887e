// The read and write communities. They are credentials: set from the
// environment at load, by a host (SetCommunities) or by the tool, never
// traced or printed.
//
// A search or a send must use one pair from its start to its end although a
// host may set new ones meanwhile: it pins the pair current when it starts
// (CommunityPin) on its thread, and the workers it starts pin the same pair.
// The current pair lives in the library's image, not on the heap.
#pragma once

#include <cstddef>
#include <string>

namespace dravenix::snmp {

constexpr const char* kDefaultReadCommunity = "quidam";
constexpr const char* kDefaultWriteCommunity = "sandpike";
// The longest community accepted, in bytes (the encoders' bound too).
constexpr size_t kMaxCommunityLength = 255;

struct CommunityPair {
  char read[kMaxCommunityLength + 1];
  char write[kMaxCommunityLength + 1];
};

// The pair pinned on this thread, or else the current one.
CommunityPair Communities();
std::string ReadCommunity();
std::string WriteCommunity();

// 1 to kMaxCommunityLength bytes, each printable ASCII (space to '~').
bool IsValidCommunity(const char* community);
// Sets both at once: a null one keeps its value. Nothing changes unless each
// given one is valid. Searches already running keep their pinned pair.
bool SetCommunities(const char* readCommunity, const char* writeCommunity);
// For the tool, which takes the community as an option and bounds it itself:
// stored as given, cut at kMaxCommunityLength bytes.
void SetReadCommunity(const std::string& community);
void SetWriteCommunity(const std::string& community);

// Pins a pair on the constructing thread until destroyed: the pair already
// pinned there (an outer pin), else the current one, or the one given. Must
// be destroyed on the thread that made it, in reverse order of making.
class CommunityPin {
 public:
  CommunityPin();
  explicit CommunityPin(const CommunityPair& pair);
  ~CommunityPin();
  CommunityPin(const CommunityPin&) = delete;
  CommunityPin& operator=(const CommunityPin&) = delete;

 private:
  CommunityPair pinned_;
  const CommunityPair* previous_;
};

}  // namespace dravenix::snmp
