#include "discovery/device_list.h"

#include <cstring>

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
  if (!macs_.insert(MacKey(record.macAddress)).second) return false;
  try {
    records_.push_back(record);
  } catch (...) {
    macs_.erase(MacKey(record.macAddress));
    throw;
  }
  return true;
}

}  // namespace dravenix::discovery
