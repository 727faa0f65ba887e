#include "snmp/community_settings.h"

#include <cstdlib>

#include "platform/never_destroyed.h"

namespace dravenix::snmp {
namespace {

struct Communities {
  std::string read;
  std::string write;
};

std::string FromEnvironment(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

// Never destroyed: a search still running on a host's thread while the host
// exits reads it after the library's statics are gone.
Communities& Settings() {
  static platform::NeverDestroyed<Communities> c(
      Communities{FromEnvironment("DRAVENIX_READ_COMMUNITY", kDefaultReadCommunity),
                  FromEnvironment("DRAVENIX_WRITE_COMMUNITY", kDefaultWriteCommunity)});
  return c.Get();
}

// Read the environment when the library is loaded, not at the first search.
[[maybe_unused]] const bool g_loaded = (Settings(), true);

}  // namespace

const std::string& ReadCommunity() { return Settings().read; }
const std::string& WriteCommunity() { return Settings().write; }
void SetReadCommunity(const std::string& community) { Settings().read = community; }
void SetWriteCommunity(const std::string& community) { Settings().write = community; }

}  // namespace dravenix::snmp
