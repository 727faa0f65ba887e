/*
 * Windows backend of the adapter list. It looks up GetAdaptersInfo at run time in IPHLPAPI.DLL. A
 * first call with no buffer gets the size needed, and a buffer sized by AdapterTableBufferSize
 * receives the linked list of adapters. Each adapter is then copied into an Adapter with its
 * hardware address, first gateway and every address/mask pair. The result is 0, or a Windows error
 * code.
 */
#include "platform/adapters.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

using GetAdaptersInfoFn = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);

// strnlen keeps the length within the field, so a field without a terminator still gives text of
// at most its size.
std::string Text(const IP_ADDRESS_STRING& s) { return std::string(s.String, strnlen(s.String, sizeof s.String)); }

// Released on every path; the entry is looked up on each call because older
// systems have no IPHLPAPI.DLL.
class Library {
 public:
  explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
  ~Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

uint32_t ReadSystemAdapters(std::vector<Adapter>* adapters) {
  if (adapters == nullptr) return ERROR_INVALID_PARAMETER;
  Library library("IPHLPAPI.DLL");
  // Library frees the module on every return below.
  if (library.get() == nullptr) return GetLastError();
  auto getAdaptersInfo =
      reinterpret_cast<GetAdaptersInfoFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "GetAdaptersInfo")));
  if (getAdaptersInfo == nullptr) return GetLastError();

  adapters->clear();
  ULONG size = 0;
  // The probe with a null buffer is expected to answer ERROR_BUFFER_OVERFLOW and set size.
  DWORD rc = getAdaptersInfo(nullptr, &size);
  // These codes are passed back as they are; for example, ERROR_NO_DATA means there are no
  // adapters.
  if (rc == ERROR_NOT_SUPPORTED || rc == ERROR_INVALID_PARAMETER || rc == ERROR_NO_DATA) return rc;
  if (rc != ERROR_BUFFER_OVERFLOW) return GetLastError();

  ULONG capacity = AdapterTableBufferSize(size);
  // calloc gives a zero-filled buffer.
  auto* table = static_cast<IP_ADAPTER_INFO*>(std::calloc(capacity, 1));
  if (table == nullptr) return ERROR_BUFFER_OVERFLOW;
  rc = getAdaptersInfo(table, &capacity);
  if (rc != NO_ERROR) {
    const DWORD error = GetLastError();
    std::free(table);
    return error;
  }
  for (const IP_ADAPTER_INFO* a = table; a != nullptr; a = a->Next) {
    Adapter adapter;
    // sizeof adapter.mac bytes are copied from Address.
    std::memcpy(adapter.mac, a->Address, sizeof adapter.mac);
    // Only the first entry of GatewayList is kept.
    adapter.gateway = Text(a->GatewayList.IpAddress);
    // The walk starts at the entry embedded in the adapter and follows Next through the rest.
    for (const IP_ADDR_STRING* ip = &a->IpAddressList; ip != nullptr; ip = ip->Next)
      adapter.addresses.push_back({Text(ip->IpAddress), Text(ip->IpMask)});
    adapters->push_back(std::move(adapter));
  }
  // Freed only after every string has been copied out.
  std::free(table);
  return 0;
}

}  // namespace dravenix::platform
