#include "platform/named_mutex.h"

#include <string>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

// "Global\NAME" on systems of version 5 and later, so every session shares it.
std::string ObjectName(const char* name) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  std::string full = name ? name : "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExA(&info) && info.dwMajorVersion >= 5) full = "Global\\" + full;
#pragma GCC diagnostic pop
  if (full.size() > 260) full.resize(260);
  return full;
}

}  // namespace

NamedMutexHandle LockNamedMutex(const char* name) {
  const std::string object = ObjectName(name);
  for (;;) {
    HANDLE h = CreateMutexA(nullptr, TRUE, object.c_str());
    const DWORD error = GetLastError();
    if (h != nullptr && (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)) {
      // Someone else created it and holds it: give ours back and try again.
      ReleaseMutex(h);
      CloseHandle(h);
      Sleep(100);
      continue;
    }
    if (h == nullptr && error == ERROR_ACCESS_DENIED) {
      Sleep(100);
      continue;
    }
    return reinterpret_cast<NamedMutexHandle>(h);
  }
}

int UnlockNamedMutex(NamedMutexHandle handle) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (h != nullptr) {
    ReleaseMutex(h);
    CloseHandle(h);
  }
  return 1;
}

}  // namespace dravenix::platform
