#include "discovery/device_list.h"

#include <algorithm>
#include <cstring>

#include "platform/never_destroyed.h"

namespace dravenix::discovery {

namespace {

uint64_t MacKey(const uint8_t mac[6]) {
  uint64_t key = 0;
  std::memcpy(&key, mac, 6);
  return key;
}

}  // namespace

bool DeviceList::Contains(const uint8_t mac[6]) const { return macs_.count(MacKey(mac)) != 0; }

const std::vector<std::string>& DeviceList::OtherAddresses(size_t index) const {
  static platform::NeverDestroyed<const std::vector<std::string>> kNone;
  const auto it = others_.find(index);
  return it == others_.end() ? kNone.Get() : it->second;
}

bool DeviceList::AddUnlessListed(const DeviceRecord& record) {
  const auto listed = macs_.emplace(MacKey(record.macAddress), records_.size());
  if (!listed.second) {
    const size_t index = listed.first->second;
    if (record.ipAddress != records_[index].ipAddress) {
      std::vector<std::string>& others = others_[index];
      if (others.size() < kMaxOtherAddresses &&
          std::find(others.begin(), others.end(), record.ipAddress) == others.end())
        others.push_back(record.ipAddress);
    }
    return false;
  }
  try {
    records_.push_back(record);
  } catch (...) {
    macs_.erase(MacKey(record.macAddress));
    throw;
  }
  return true;
}

}  // namespace dravenix::discovery
