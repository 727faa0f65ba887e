#include "platform/local_addresses.h"

#include "platform/win32/win32_support.h"

namespace dravenix::platform {

// The addresses the host name resolves to, as the system lists them.
std::vector<std::string> LocalIpv4Addresses() {
  std::vector<std::string> out;
  char name[256] = {};
  if (gethostname(name, sizeof name) != 0) return out;
  hostent* h = gethostbyname(name);
  if (h == nullptr || h->h_addrtype != AF_INET) return out;
  for (char** p = h->h_addr_list; *p != nullptr; ++p) {
    in_addr a;
    memcpy(&a, *p, sizeof a);
    out.emplace_back(inet_ntoa(a));
  }
  return out;
}

}  // namespace dravenix::platform
