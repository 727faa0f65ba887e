/*
 * Blocks SIGINT, SIGTERM, SIGHUP and SIGCHLD and reads them from a nonblocking signalfd; SIGPIPE
 * is ignored. Wait polls the descriptor, then Poll drains it through ReadOne until nothing is
 * pending. The first stop signal stays in stop_; SIGCHLD only wakes the caller.
 */
#include "signal_watch.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>
#include <cerrno>
#include <csignal>

namespace dravenix::lab {

SignalWatch::SignalWatch() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
  if (fd_ >= 0) close(fd_);
}

bool SignalWatch::ReadOne(bool* stop) {
  signalfd_siginfo info{};
  const ssize_t n = read(fd_, &info, sizeof info);
  if (n != static_cast<ssize_t>(sizeof info)) return false;
  const int sig = static_cast<int>(info.ssi_signo);
  if (sig != SIGCHLD) {
    if (stop_ == 0) stop_ = sig;
    *stop = true;
  }
  return true;
}

bool SignalWatch::Poll() {
  bool stop = false;
  while (ReadOne(&stop)) {
  }
  return stop || stop_ != 0;
}

bool SignalWatch::Wait(int ms) {
  pollfd p{fd_, POLLIN, 0};
  const int n = poll(&p, 1, ms);
  // EINTR counts as a wake-up and drains the queue; any other poll error reports only the stop
  // already recorded.
  if (n < 0 && errno != EINTR) return stop_ != 0;
  return Poll();
}

}  // namespace dravenix::lab
