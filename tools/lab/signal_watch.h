// The lab's signals, read from a descriptor: SIGINT, SIGTERM and SIGHUP ask
// it to stop; SIGCHLD tells that a child ended. Blocked for the whole run so
// none is lost between two checks.
#pragma once

namespace dravenix::lab {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The first stop signal received so far, or 0.
  int StopSignal() const { return stop_; }

  // Reads what is pending without waiting; true when a stop signal came.
  bool Poll();
  // Waits up to `ms` (-1: no limit) for a signal; true when a stop signal
  // came, false on SIGCHLD or when the time ran out.
  bool Wait(int ms);

 private:
  // Reads one pending signal; false when there is none.
  bool ReadOne(bool* stop);

  int fd_ = -1;
  int stop_ = 0;
};

}  // namespace dravenix::lab
