// One worker per local address: each runs on its own joined thread and
// writes only its own slot; the slots come back in address order once every
// worker has ended.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads.h"
#include "snmp/community_settings.h"

namespace dravenix::discovery {

template <typename Result>
struct WorkerSlot {
  Result result{};
  std::exception_ptr failure;  // what the worker threw; its result is then as far as it got
};

// Runs work(address, result) for every address at once. A worker that
// cannot start leaves its slot empty, marked by notStarted(result); the
// others still run. Every worker uses the communities of the starting thread.
template <typename Result, typename Work, typename NotStarted>
std::vector<WorkerSlot<Result>> RunPerAddress(const std::vector<std::string>& addresses, const Work& work,
                                              const NotStarted& notStarted) {
  struct Job {
    const Work* work;
    const std::string* address;
    WorkerSlot<Result>* slot;
    const snmp::CommunityPair* communities;
  };
  const snmp::CommunityPair communities = snmp::Communities();
  std::vector<WorkerSlot<Result>> slots(addresses.size());
  std::vector<Job> jobs(addresses.size());
  {
    // Declared after the slots and jobs: joined before they go.
    std::vector<platform::Thread> workers(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
      jobs[i] = Job{&work, &addresses[i], &slots[i], &communities};
      const bool started = workers[i].Start(
          [](void* argument) -> unsigned {
            auto* job = static_cast<Job*>(argument);
            try {
              const snmp::CommunityPin pin(*job->communities);
              (*job->work)(*job->address, job->slot->result);
            } catch (...) {
              job->slot->failure = std::current_exception();
            }
            return 0;
          },
          &jobs[i]);
      if (!started) notStarted(slots[i].result);
    }
    for (platform::Thread& worker : workers) worker.Join();
  }
  return slots;
}

template <typename Result, typename Work>
std::vector<WorkerSlot<Result>> RunPerAddress(const std::vector<std::string>& addresses, const Work& work) {
  return RunPerAddress<Result>(addresses, work, [](Result&) {});
}

}  // namespace dravenix::discovery
