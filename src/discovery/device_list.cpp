#include "discovery/device_list.h"

#include <cstring>

#include "platform/named_mutex.h"

namespace dravenix::discovery {

bool DeviceList::Contains(const uint8_t mac[6]) const {
  for (const DeviceRecord& r : records_) {
    if (std::memcmp(r.macAddress, mac, 6) == 0) return true;
  }
  return false;
}

bool DeviceList::AddUnlessListed(const DeviceRecord& record) {
  // The walk and the append are one step for every worker.
  const platform::NamedMutexHandle lock = platform::LockNamedMutex(kMutexName);
  const bool fresh = !Contains(record.macAddress);
  if (fresh) records_.push_back(record);
  platform::UnlockNamedMutex(lock);
  return fresh;
}

}  // namespace dravenix::discovery
