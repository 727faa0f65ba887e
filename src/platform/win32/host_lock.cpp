#include "platform/host_lock.h"

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

// One named mutex for every session of the host; a mutex is owned by a
// thread, so the holder's nested holds pass and other threads wait.
HANDLE OpenLock() {
  HANDLE h = CreateMutexW(nullptr, FALSE, L"Global\\DravenixSendLock");
  if (h == nullptr) h = CreateMutexW(nullptr, FALSE, L"Local\\DravenixSendLock");
  return h;
}

thread_local HANDLE t_handles[8] = {};  // this thread's nested holds
thread_local int t_depth = 0;

}  // namespace

HostSendLock::HostSendLock() {
  HANDLE h = OpenLock();
  if (h != nullptr) {
    const DWORD r = WaitForSingleObject(h, INFINITE);
    // A holder that died leaves the mutex abandoned: ours now, and its send is over.
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
      CloseHandle(h);
      h = nullptr;
    }
  }
  if (t_depth < 8) t_handles[t_depth] = h;
  ++t_depth;
  held_ = h != nullptr;
}

HostSendLock::~HostSendLock() {
  --t_depth;
  if (t_depth < 8 && t_handles[t_depth] != nullptr) {
    ReleaseMutex(t_handles[t_depth]);
    CloseHandle(t_handles[t_depth]);
    t_handles[t_depth] = nullptr;
  }
}

bool HostSendLock::Busy() {
  HANDLE h = OpenLock();
  if (h == nullptr) return false;
  const DWORD r = WaitForSingleObject(h, 0);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(h);
  CloseHandle(h);
  return r == WAIT_TIMEOUT;
}

}  // namespace dravenix::platform
