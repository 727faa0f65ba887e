// Events, waiting for all, and the named mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/named_mutex.h"
#include "platform/threads.h"

namespace dravenix::platform {
namespace {

struct Work {
  ManualResetEvent done;
  std::atomic<int>* inside;
  std::atomic<int>* maxInside;
  std::atomic<int>* total;
};

unsigned CountUnderMutex(void* p) {
  auto* w = static_cast<Work*>(p);
  for (int i = 0; i < 200; ++i) {
    const NamedMutexHandle h = LockNamedMutex("Pqwfftdo_Yuno_Lmsjnn");
    const int now = ++*w->inside;
    int seen = w->maxInside->load();
    while (now > seen && !w->maxInside->compare_exchange_weak(seen, now)) {
    }
    ++*w->total;
    --*w->inside;
    EXPECT_EQ(UnlockNamedMutex(h), 1);
  }
  w->done.Set();
  return 0;
}

TEST(Threads, WorkersUnderOneNamedMutexNeverOverlap) {
  std::atomic<int> inside{0}, maxInside{0}, total{0};
  std::vector<std::unique_ptr<Work>> work;
  std::vector<ManualResetEvent*> events;
  for (int i = 0; i < 8; ++i) {
    work.push_back(std::unique_ptr<Work>(new Work{{}, &inside, &maxInside, &total}));
    events.push_back(&work.back()->done);
    ASSERT_TRUE(StartThread(CountUnderMutex, work.back().get()));
  }
  WaitForAll(events.data(), events.size());
  EXPECT_EQ(total.load(), 8 * 200);
  EXPECT_EQ(maxInside.load(), 1);
}

unsigned SlowThenThrow(void* p) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  static_cast<std::atomic<int>*>(p)->store(1);
  throw std::runtime_error("a routine that fails");
}

TEST(Threads, AJoinedThreadHasEndedAndWhatItThrowsStaysInside) {
  std::atomic<int> done{0};
  Thread thread;
  EXPECT_FALSE(thread.Joinable());
  ASSERT_TRUE(thread.Start(SlowThenThrow, &done));
  EXPECT_FALSE(thread.Start(SlowThenThrow, &done)) << "one routine per thread object";
  thread.Join();
  EXPECT_EQ(done.load(), 1);
  EXPECT_FALSE(thread.Joinable());
  thread.Join();  // again: nothing

  // The destructor joins too; a detached thread's throw ends nothing either.
  done = 0;
  { Thread scoped; ASSERT_TRUE(scoped.Start(SlowThenThrow, &done)); }
  EXPECT_EQ(done.load(), 1);
}

TEST(Threads, ManualResetEventStaysSignalledUntilReset) {
  ManualResetEvent e;
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(10));
}

TEST(Threads, DifferentNamesDoNotBlockEachOther) {
  const NamedMutexHandle a = LockNamedMutex("one");
  const NamedMutexHandle b = LockNamedMutex("two");
  UnlockNamedMutex(b);
  UnlockNamedMutex(a);
  const NamedMutexHandle again = LockNamedMutex("one");  // released: taken at once
  UnlockNamedMutex(again);
}

}  // namespace
}  // namespace dravenix::platform
