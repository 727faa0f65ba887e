#include "snmp/community_settings.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/never_destroyed.h"

namespace dravenix::snmp {
namespace {

void Store(char (&to)[kMaxCommunityLength + 1], const char* from) {
  const size_t n = std::strlen(from);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

const char* FromEnvironment(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return IsValidCommunity(v) ? v : fallback;
}

struct Settings {
  std::mutex lock;
  CommunityPair current{};
  Settings() {
    Store(current.read, FromEnvironment("DRAVENIX_READ_COMMUNITY", kDefaultReadCommunity));
    Store(current.write, FromEnvironment("DRAVENIX_WRITE_COMMUNITY", kDefaultWriteCommunity));
  }
};

// Never destroyed: a search still running on a host's thread while the host
// exits reads it after the library's statics are gone.
Settings& TheSettings() {
  static platform::NeverDestroyed<Settings> s;
  return s.Get();
}

// Read the environment when the library is loaded, not at the first search.
[[maybe_unused]] const bool g_loaded = (TheSettings(), true);

// The pair this thread's innermost pin holds; a plain pointer, so the
// thread-local needs no destructor.
thread_local const CommunityPair* t_pinned = nullptr;

}  // namespace

bool IsValidCommunity(const char* community) {
  if (community == nullptr) return false;
  size_t n = 0;
  for (; community[n] != '\0'; ++n) {
    if (n == kMaxCommunityLength) return false;
    const unsigned char c = static_cast<unsigned char>(community[n]);
    if (c < 0x20 || c > 0x7e) return false;
  }
  return n > 0;
}

CommunityPair Communities() {
  if (t_pinned != nullptr) return *t_pinned;
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.current;
}

std::string ReadCommunity() { return Communities().read; }
std::string WriteCommunity() { return Communities().write; }

bool SetCommunities(const char* readCommunity, const char* writeCommunity) {
  if ((readCommunity != nullptr && !IsValidCommunity(readCommunity)) ||
      (writeCommunity != nullptr && !IsValidCommunity(writeCommunity)))
    return false;
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> hold(s.lock);
  if (readCommunity != nullptr) Store(s.current.read, readCommunity);
  if (writeCommunity != nullptr) Store(s.current.write, writeCommunity);
  return true;
}

// The tool's own rule: any bytes up to the bound (it refuses longer ones itself).
void SetReadCommunity(const std::string& community) {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> hold(s.lock);
  Store(s.current.read, community.substr(0, kMaxCommunityLength).c_str());
}
void SetWriteCommunity(const std::string& community) {
  Settings& s = TheSettings();
  std::lock_guard<std::mutex> hold(s.lock);
  Store(s.current.write, community.substr(0, kMaxCommunityLength).c_str());
}

CommunityPin::CommunityPin() : pinned_(Communities()), previous_(t_pinned) { t_pinned = &pinned_; }
CommunityPin::CommunityPin(const CommunityPair& pair) : pinned_(pair), previous_(t_pinned) { t_pinned = &pinned_; }
CommunityPin::~CommunityPin() { t_pinned = previous_; }

}  // namespace dravenix::snmp
