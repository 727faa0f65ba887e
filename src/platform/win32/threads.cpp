/*
 * Runs a routine on a new system thread, and offers a manual-reset event and a sleep. Create
 * passes the routine and its argument through a heap record that the new thread copies and
 * deletes. Thread keeps the handle, and its destructor and move-assignment both join, which waits
 * for the thread to end before closing the handle.
 */
#include "platform/threads.h"

#include <new>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

struct ThreadStart {
  unsigned (*routine)(void*);
  void* argument;
};

DWORD WINAPI ThreadEntry(LPVOID p) {
  // The record is copied first and then freed, so it lives only until the thread has read it.
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  // Nothing may unwind into the system's frames: that ends the host process.
  try {
    return start.routine(start.argument);
  } catch (...) {
    return 1;
  }
}

HANDLE Create(unsigned (*routine)(void*), void* argument) {
  auto* start = new (std::nothrow) ThreadStart{routine, argument};
  if (start == nullptr) return nullptr;
  HANDLE h = CreateThread(nullptr, 0, ThreadEntry, start, 0, nullptr);
  // The thread never ran, so the record is freed here instead.
  if (h == nullptr) delete start;
  return h;
}

}  // namespace

struct Thread::Handle {
  HANDLE thread = nullptr;
};

Thread::Thread() = default;
Thread::~Thread() { Join(); }
Thread::Thread(Thread&& other) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    handle_ = std::move(other.handle_);
  }
  return *this;
}

bool Thread::Start(unsigned (*routine)(void*), void* argument) {
  // A thread still held must be joined first; Start never replaces it.
  if (Joinable()) return false;
  auto handle = std::unique_ptr<Handle>(new (std::nothrow) Handle);
  if (!handle) return false;
  handle->thread = Create(routine, argument);
  if (handle->thread == nullptr) return false;
  handle_ = std::move(handle);
  return true;
}

void Thread::Join() {
  if (handle_ && handle_->thread != nullptr) {
    WaitForSingleObject(handle_->thread, INFINITE);
    CloseHandle(handle_->thread);
  }
  handle_.reset();
}

bool Thread::Joinable() const { return handle_ && handle_->thread != nullptr; }

struct ManualResetEvent::State {
  HANDLE event = nullptr;
};

// Manual reset and initially unsignaled: once Set, every Wait succeeds until Reset.
ManualResetEvent::ManualResetEvent() : state_(std::make_unique<State>()) {
  state_->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ManualResetEvent::~ManualResetEvent() {
  if (state_->event) CloseHandle(state_->event);
}

void ManualResetEvent::Set() { SetEvent(state_->event); }
void ManualResetEvent::Reset() { ResetEvent(state_->event); }

bool ManualResetEvent::Wait(int64_t milliseconds) {
  // A negative time waits without limit; the result is true only when the event was signaled, and
  // false on timeout or failure.
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  return WaitForSingleObject(state_->event, limit) == WAIT_OBJECT_0;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace dravenix::platform
