/*
 * Sends one ICMP echo to an IPv4 address through echo functions looked up at run time, and returns
 * the reply count, or -1 when the library, the handle or the buffer cannot be had. EchoLibrary
 * holds the loaded module and its three entry points. SystemEcho loads the library, creates a
 * handle and sends once, then closes the handle and frees the library on every path.
 */
#include "platform/icmp.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);

// Looks up an export by name and casts it to the function type; the result is null when the export
// is absent.
template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct EchoLibrary {
  HMODULE module = nullptr;
  IcmpCreateFileFn create = nullptr;
  IcmpCloseHandleFn closeHandle = nullptr;
  IcmpSendEchoFn send = nullptr;

  bool Load(const char* name) {
    module = LoadLibraryA(name);
    if (module == nullptr) return false;
    create = Entry<IcmpCreateFileFn>(module, "IcmpCreateFile");
    closeHandle = Entry<IcmpCloseHandleFn>(module, "IcmpCloseHandle");
    send = Entry<IcmpSendEchoFn>(module, "IcmpSendEcho");
    return create != nullptr && closeHandle != nullptr && send != nullptr;
  }
  void Release() {
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
  }
};

// One reply record, the payload and one spare byte. The record holds two
// pointers: 28 bytes on x86, 40 on x86-64, where a buffer sized for 28 is
// refused and every echo would count as unanswered.
constexpr DWORD kReplySize = sizeof(ICMP_ECHO_REPLY) + kEchoPayloadSize + 1;
static_assert(sizeof(void*) != 4 || sizeof(ICMP_ECHO_REPLY) == 28, "the x86 reply record is 28 bytes");

}  // namespace

int SystemEcho(uint32_t address) {
  // Older systems export the echo functions from ICMP.DLL only.
  EchoLibrary library;
  // ICMP.DLL is tried only when IPHLPAPI.DLL loads but lacks an entry point; if IPHLPAPI.DLL
  // cannot be loaded at all, the call fails.
  if (!library.Load("IPHLPAPI.DLL")) {
    if (library.module == nullptr) return -1;
    library.Release();
    if (!library.Load("ICMP.DLL")) {
      library.Release();
      return -1;
    }
  }
  HANDLE icmp = library.create();
  // IcmpCreateFile signals failure with INVALID_HANDLE_VALUE, not null.
  if (icmp == INVALID_HANDLE_VALUE) {
    library.Release();
    return -1;
  }
  void* reply = std::calloc(kReplySize, 1);
  if (reply == nullptr) {
    library.closeHandle(icmp);
    library.Release();
    return -1;
  }
  char payload[kEchoPayloadSize];
  std::memcpy(payload, kEchoPayload, kEchoPayloadSize);
  const DWORD replies = library.send(icmp, static_cast<IPAddr>(address), payload, static_cast<WORD>(kEchoPayloadSize),
                                     nullptr, reply, kReplySize, kEchoTimeoutMs);
  library.closeHandle(icmp);
  std::free(reply);
  library.Release();
  // The number of replies received within kEchoTimeoutMs; 0 when none arrived or the send failed.
  return static_cast<int>(replies);
}

}  // namespace dravenix::platform
