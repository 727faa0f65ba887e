// Threads, manual-reset events and sleeping, as the search workers use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dravenix::platform {

// A thread its owner joins: nothing of it runs once Join (or the destructor)
// has returned. Nothing the routine throws gets past its entry.
class Thread {
 public:
  Thread();
  ~Thread();  // joins
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;

  // False when the thread could not be started (or one is already running).
  bool Start(unsigned (*routine)(void*), void* argument);
  // Waits for the routine to end; nothing when no thread was started.
  void Join();
  bool Joinable() const;

  struct Handle;

 private:
  std::unique_ptr<Handle> handle_;
};

// An event that stays signalled until reset; starts not signalled.
class ManualResetEvent {
 public:
  ManualResetEvent();
  ~ManualResetEvent();
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set();
  void Reset();
  // Waits until signalled or `milliseconds` passed (below 0: no limit); true when signalled.
  bool Wait(int64_t milliseconds = -1);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace dravenix::platform
