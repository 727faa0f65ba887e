// The host-wide lock of sending settings to devices: while one holds it, no
// other process or thread on this host picks a free address or sends one,
// so two sends cannot take the same address. Re-entrant on the thread that
// holds it, so the tool can hold it around a library send that takes it too.
#pragma once

namespace dravenix::platform {

class HostSendLock {
 public:
  // Blocks until the lock is held. When the host's lock cannot be made (no
  // writable lock directory), the holder goes on without it: Held() is false.
  HostSendLock();
  ~HostSendLock();
  HostSendLock(const HostSendLock&) = delete;
  HostSendLock& operator=(const HostSendLock&) = delete;

  bool Held() const { return held_; }

  // Whether another process holds it now (a hint for showing that we wait).
  static bool Busy();

 private:
  bool held_ = false;
};

}  // namespace dravenix::platform
