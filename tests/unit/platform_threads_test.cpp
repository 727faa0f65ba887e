// Joined threads, events, and one worker per address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "discovery/fan_out.h"
#include "platform/threads.h"

namespace dravenix::platform {
namespace {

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

  // The destructor joins too.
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

// Every worker runs at once on its own slot; the slots come back in address
// order after all have ended, a throw kept in its own slot only.
TEST(Threads, OneWorkerPerAddressEachWithItsOwnSlot) {
  const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "fails", "10.0.0.4"};
  std::atomic<int> running{0}, together{0};
  const auto slots = discovery::RunPerAddress<std::string>(
      addresses, [&](const std::string& address, std::string& result) {
        ++running;
        // Held until all have started: a sequential run would never get there.
        for (int i = 0; i < 2000 && running.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (running.load() == 4) ++together;
        result = "from " + address;
        if (address == "fails") throw std::runtime_error("a worker that fails");
      });
  ASSERT_EQ(slots.size(), addresses.size());
  EXPECT_EQ(together.load(), 4);
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(slots[i].result, "from " + addresses[i]);
    EXPECT_EQ(static_cast<bool>(slots[i].failure), addresses[i] == "fails") << addresses[i];
  }
  EXPECT_TRUE(discovery::RunPerAddress<int>({}, [](const std::string&, int&) {}).empty());
}

}  // namespace
}  // namespace dravenix::platform
