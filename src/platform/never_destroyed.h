// An object made once in storage of its own and never destroyed. Threads that
// still run while the process exits (a host that exits during a search) may
// use it after other statics are gone. It lives in the library's image, not
// on the heap, so unloading the library leaves nothing behind.
#pragma once

#include <new>
#include <utility>

namespace dravenix::platform {

template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace dravenix::platform
