#include "platform/named_mutex.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace dravenix::platform {
namespace {

// Names held now; one registry for the process.
struct Registry {
  std::mutex mutex;
  std::condition_variable released;
  std::map<std::string, int> held;  // name -> handle id
  int nextId = 1;
  std::map<int, std::string> names;  // handle id -> name
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: workers may outlive static teardown
  return *r;
}

}  // namespace

NamedMutexHandle LockNamedMutex(const char* name) {
  Registry& r = TheRegistry();
  const std::string key = name ? name : "";
  std::unique_lock<std::mutex> lock(r.mutex);
  r.released.wait(lock, [&] { return r.held.count(key) == 0; });
  const int id = r.nextId++;
  r.held[key] = id;
  r.names[id] = key;
  return id;
}

int UnlockNamedMutex(NamedMutexHandle handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.names.find(static_cast<int>(handle));
  if (it != r.names.end()) {
    auto held = r.held.find(it->second);
    if (held != r.held.end() && held->second == it->first) r.held.erase(held);
    r.names.erase(it);
    r.released.notify_all();
  }
  return 1;
}

}  // namespace dravenix::platform
