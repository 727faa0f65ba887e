// The host-wide send lock's file lives in world-writable directories: a
// link or a non-file planted there by another user must not be followed or
// locked. Each case runs in a child with private mounts over those
// directories, so the host's own lock file is never touched.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/host_lock.h"

namespace dravenix::test {
namespace {

// Runs `body` in a child with empty tmpfs over the lock directories; its
// exit status: 0 passed, 77 no private mounts here, else the failed check.
int InPrivateLockDirs(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    for (const char* dir : {"/run/lock", "/tmp"})
      if (mount("tmpfs", dir, "tmpfs", 0, "mode=1777") != 0) _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Exists(const char* path) {
  struct stat st {};
  return lstat(path, &st) == 0;
}

TEST(HostSendLock, APlantedLinkOrDirectoryIsPassedOver) {
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a link to a file that does not exist yet",
       [] { (void)symlink("/run/lock/victim", "/run/lock/dravenix-send.lock"); }},
      {"a directory", [] { mkdir("/run/lock/dravenix-send.lock", 0777); }},
  };
  for (const Case& c : cases) {
    const int status = InPrivateLockDirs([&] {
      c.plant();
      {
        platform::HostSendLock lock;
        if (Exists("/run/lock/victim")) return 1;        // the link was followed
        if (!lock.Held()) return 2;                       // it went on without a lock
        if (!Exists("/tmp/dravenix-send.lock")) return 3;  // not the next directory's file
      }
      return 0;
    });
    if (status == 77) GTEST_SKIP() << "no private mounts here (not root?)";
    EXPECT_EQ(status, 0) << c.what;
  }
}

}  // namespace
}  // namespace dravenix::test
