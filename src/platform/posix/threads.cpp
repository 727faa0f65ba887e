/*
 * POSIX backend of threads and events, built on std::thread, std::mutex and
 * std::condition_variable. Thread keeps its std::thread in a heap Handle and starts it at
 * RunGuarded, which runs the routine and swallows anything it throws. ManualResetEvent keeps a
 * flag under a mutex: Set raises it and wakes every waiter, Reset only lowers it, and Wait checks
 * the flag under the same lock.
 */
#include "platform/threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace dravenix::platform {

struct ManualResetEvent::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
};

namespace {

void RunGuarded(unsigned (*routine)(void*), void* argument) {
  try {
    // The routine's return value is discarded.
    routine(argument);
  } catch (...) {
    // A thread entry is the last frame that can stop it: the routine's
    // owner learns of the failure from the routine's own result.
  }
}

}  // namespace

struct Thread::Handle {
  std::thread thread;
};

Thread::Thread() = default;
Thread::~Thread() { Join(); }
// A moved-from Thread has a null handle, so its Join and destructor do nothing.
Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The running thread is joined before another thread is taken over.
    Join();
    handle_ = std::move(other.handle_);
  }
  return *this;
}

bool Thread::Start(unsigned (*routine)(void*), void* argument) {
  // Refused while a started thread can still be joined.
  if (Joinable()) return false;
  try {
    auto handle = std::make_unique<Handle>();
    // std::thread throws std::system_error when no thread can be created; the catch turns that
    // into false and leaves handle_ unchanged.
    handle->thread = std::thread(RunGuarded, routine, argument);
    handle_ = std::move(handle);
    return true;
  } catch (...) {
    return false;
  }
}

void Thread::Join() {
  if (handle_ && handle_->thread.joinable()) handle_->thread.join();
  // The handle is dropped even when nothing was joinable, so a later Start begins from a clean
  // state.
  handle_.reset();
}

bool Thread::Joinable() const { return handle_ && handle_->thread.joinable(); }

ManualResetEvent::ManualResetEvent() : state_(std::make_unique<State>()) {}
ManualResetEvent::~ManualResetEvent() = default;

void ManualResetEvent::Set() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->signalled = true;
  state_->changed.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->signalled = false;
}

bool ManualResetEvent::Wait(int64_t milliseconds) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (milliseconds < 0) {
    // The predicate covers spurious wakeups, and a Set that came before the wait.
    state_->changed.wait(lock, [this] { return state_->signalled; });
    return true;
  }
  // With a predicate, wait_for returns the flag's value at the end, so a timeout that races with
  // Set still reports true.
  return state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return state_->signalled; });
}


void SleepMilliseconds(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace dravenix::platform
