#include "platform/host_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace dravenix::platform {
namespace {

// Threads of this process take the mutex; the first of a thread's nested
// holds takes the file lock for the process.
std::recursive_mutex& ProcessMutex() {
  static std::recursive_mutex m;
  return m;
}
int g_depth = 0;   // guarded by ProcessMutex()
int g_fd = -1;     // guarded by ProcessMutex()

int OpenLockFile() {
  for (const char* dir : {"/run/lock", "/var/lock", "/tmp"}) {
    const std::string path = std::string(dir) + "/dravenix-send.lock";
    // The directories are world-writable: follow no link another user
    // planted, and lock only a plain file.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fchmod(fd, 0666);  // every user's sends share it, whatever the umask
      return fd;
    }
    if (errno != EEXIST) continue;
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      continue;
    }
    return fd;
  }
  return -1;
}

}  // namespace

HostSendLock::HostSendLock() {
  ProcessMutex().lock();
  if (g_depth++ > 0) {
    held_ = g_fd >= 0;
    return;
  }
  g_fd = OpenLockFile();
  if (g_fd >= 0) {
    int r;
    do r = flock(g_fd, LOCK_EX); while (r != 0 && errno == EINTR);
    if (r != 0) {
      close(g_fd);
      g_fd = -1;
    }
  }
  held_ = g_fd >= 0;
}

HostSendLock::~HostSendLock() {
  if (--g_depth == 0 && g_fd >= 0) {
    close(g_fd);  // releases the file lock
    g_fd = -1;
  }
  ProcessMutex().unlock();
}

bool HostSendLock::Busy() {
  const int fd = OpenLockFile();
  if (fd < 0) return false;
  const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // releases it again when we got it
  return busy;
}

}  // namespace dravenix::platform
