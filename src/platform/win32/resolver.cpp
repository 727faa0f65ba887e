/*
 * Resolves a host name to its IPv4 addresses in network order, with a status and the system error
 * code. getaddrinfo and freeaddrinfo are looked up once from the system directory. Where neither
 * library offers them, ByHostName parses dotted text or falls back to gethostbyname. Each call
 * starts and stops Windows Sockets around the lookup.
 */
#include "platform/resolver.h"

#include <string>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

using GetAddrInfoFn = int(WSAAPI*)(const char*, const char*, const addrinfo*, addrinfo**);
using FreeAddrInfoFn = void(WSAAPI*)(addrinfo*);

struct NameFunctions {
  GetAddrInfoFn getAddrInfo = nullptr;
  FreeAddrInfoFn freeAddrInfo = nullptr;
};

// Looked up once: systems before XP have them only in wship6, or not at all.
const NameFunctions& Functions() {
  // A function-local static, so the search runs once, even when the first calls are concurrent.
  static const NameFunctions functions = [] {
    NameFunctions f;
    char dir[MAX_PATH];
    const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    // Fails when the path leaves no room for the library name appended below.
    if (n == 0 || n >= MAX_PATH - 16) return f;
    for (const char* library : {"\\ws2_32", "\\wship6"}) {
      HMODULE m = LoadLibraryA((std::string(dir) + library).c_str());
      if (m == nullptr) continue;
      auto get = reinterpret_cast<GetAddrInfoFn>(reinterpret_cast<void*>(GetProcAddress(m, "getaddrinfo")));
      auto release = reinterpret_cast<FreeAddrInfoFn>(reinterpret_cast<void*>(GetProcAddress(m, "freeaddrinfo")));
      if (get != nullptr && release != nullptr && GetProcAddress(m, "getnameinfo") != nullptr) {
        f.getAddrInfo = get;
        f.freeAddrInfo = release;
        return f;  // kept loaded for the life of the process
      }
      FreeLibrary(m);
      // Once a library has getaddrinfo, later libraries are not tried, even when that one lacked
      // freeaddrinfo or getnameinfo.
      if (get != nullptr) break;  // the first library with getaddrinfo must have all three
    }
    return f;
  }();
  return functions;
}

// IPv4-only substitute where the system has no getaddrinfo.
ResolveResult ByHostName(const char* name) {
  ResolveResult result;
  const unsigned long dotted = inet_addr(name);
  // inet_addr returns INADDR_NONE both for bad text and for the broadcast address, so the
  // broadcast text is compared literally.
  if (dotted != INADDR_NONE || lstrcmpA(name, "255.255.255.255") == 0) {
    result.status = ResolveStatus::Ok;
    result.addresses.push_back(static_cast<uint32_t>(dotted));
    return result;
  }
  hostent* h = gethostbyname(name);
  if (h == nullptr) {
    result.error = WSAGetLastError();
    result.status = (result.error == WSAHOST_NOT_FOUND || result.error == WSANO_DATA) ? ResolveStatus::NotFound
                                                                                       : ResolveStatus::Failed;
    return result;
  }
  // Any other address family yields Ok with no addresses.
  if (h->h_addrtype == AF_INET) {
    for (char** p = h->h_addr_list; *p != nullptr; ++p) {
      uint32_t a;
      memcpy(&a, *p, 4);
      result.addresses.push_back(a);
    }
  }
  result.status = ResolveStatus::Ok;
  return result;
}

}  // namespace

ResolveResult ResolveIpv4(const char* name) {
  ResolveResult result;
  if (name == nullptr) {
    result.status = ResolveStatus::NotFound;
    return result;
  }
  WSADATA data;
  // The lookup goes ahead even if startup fails; cleanup runs only after a successful start, which
  // keeps the system's start count balanced.
  const bool started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
  const NameFunctions& f = Functions();
  if (f.getAddrInfo == nullptr) {
    result = ByHostName(name);
  } else {
    addrinfo hints{};
    // Zeroed hints allow any family, which is filtered below; the datagram socket type keeps an
    // address from repeating once per socket type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const int rc = f.getAddrInfo(name, "161", &hints, &list);
    if (rc != 0) {
      WSASetLastError(rc);
      result.error = rc;
      result.status = (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) ? ResolveStatus::NotFound : ResolveStatus::Failed;
    } else {
      for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET)
          result.addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      }
      f.freeAddrInfo(list);
      result.status = ResolveStatus::Ok;
    }
  }
  if (started) WSACleanup();
  return result;
}

}  // namespace dravenix::platform
