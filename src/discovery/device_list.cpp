#include "discovery/device_list.h"

#include <cstring>

#include "platform/named_mutex.h"

namespace dravenix::discovery {

namespace {

uint64_t MacKey(const uint8_t mac[6]) {
  uint64_t key = 0;
  std::memcpy(&key, mac, 6);
  return key;
}

}  // namespace

bool DeviceList::Contains(const uint8_t mac[6]) const { return macs_.count(MacKey(mac)) != 0; }

bool DeviceList::AddUnlessListed(const DeviceRecord& record) {
  // The look-up and the append are one step for every worker.
  const platform::NamedMutexHandle lock = platform::LockNamedMutex(kMutexName);
  const bool fresh = !Contains(record.macAddress);
  if (fresh) {
    records_.push_back(record);
    macs_.insert(MacKey(record.macAddress));
  }
  platform::UnlockNamedMutex(lock);
  return fresh;
}

}  // namespace dravenix::discovery
