#include "platform/threads.h"

#include <vector>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

struct ThreadStart {
  unsigned (*routine)(void*);
  void* argument;
};

DWORD WINAPI ThreadEntry(LPVOID p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  return start.routine(start.argument);
}

}  // namespace

struct ManualResetEvent::State {
  HANDLE event = nullptr;
};

bool StartThread(unsigned (*routine)(void*), void* argument) {
  auto* start = new ThreadStart{routine, argument};
  HANDLE h = CreateThread(nullptr, 0, ThreadEntry, start, 0, nullptr);
  if (h == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(h);
  return true;
}

ManualResetEvent::ManualResetEvent() : state_(std::make_unique<State>()) {
  state_->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ManualResetEvent::~ManualResetEvent() {
  if (state_->event) CloseHandle(state_->event);
}

void ManualResetEvent::Set() { SetEvent(state_->event); }
void ManualResetEvent::Reset() { ResetEvent(state_->event); }

bool ManualResetEvent::Wait(int64_t milliseconds) {
  const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  return WaitForSingleObject(state_->event, limit) == WAIT_OBJECT_0;
}

void WaitForAll(ManualResetEvent* const* events, size_t count) {
  // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles a call.
  for (size_t first = 0; first < count; first += MAXIMUM_WAIT_OBJECTS) {
    std::vector<HANDLE> handles;
    for (size_t i = first; i < count && i < first + MAXIMUM_WAIT_OBJECTS; ++i)
      handles.push_back(events[i]->state_->event);
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
  }
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace dravenix::platform
