/*
 * Resolves a host name to IPv4 addresses with getaddrinfo, mapping the resolver's error codes to
 * ResolveStatus.
 */
#include "platform/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace dravenix::platform {

ResolveResult ResolveIpv4(const char* name) {
  ResolveResult result;
  if (name == nullptr) {
    result.status = ResolveStatus::NotFound;
    return result;
  }
  addrinfo hints{};
  // Asking for datagram sockets gives one entry per address rather than one per socket type; the
  // service port is not kept.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(name, "161", &hints, &list);
  if (rc != 0) {
    result.error = rc;
    // No such name, no data, or no address in the family means NotFound; any other code means
    // Failed.
    result.status = (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY) ? ResolveStatus::NotFound
                                                                                    : ResolveStatus::Failed;
    return result;
  }
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // The family is not restricted, so IPv6 entries are dropped here; a name with only IPv6
    // addresses gives Ok with an empty list.
    if (a->ai_family == AF_INET)
      result.addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  }
  freeaddrinfo(list);
  result.status = ResolveStatus::Ok;
  return result;
}

}  // namespace dravenix::platform
