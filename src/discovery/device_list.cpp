/*
 * Keeps device records unique by MAC. macs_ maps each listed MAC, packed into a 64-bit key, to its
 * record's index. A repeat MAC from another address is kept only as one of that record's other
 * addresses. Into an empty list, AddAll takes over the whole vector and compacts it in place;
 * otherwise every record goes through AddUnlessListed.
 */
#include "discovery/device_list.h"

#include <algorithm>
#include <cstring>

#include "platform/never_destroyed.h"

namespace dravenix::discovery {

namespace {

// Copies the six MAC bytes into a zeroed 64-bit value, so two keys are equal exactly when the MACs
// are.
uint64_t MacKey(const uint8_t mac[6]) {
  uint64_t key = 0;
  std::memcpy(&key, mac, 6);
  return key;
}

}  // namespace

bool DeviceList::Contains(const uint8_t mac[6]) const { return macs_.count(MacKey(mac)) != 0; }

const std::vector<std::string>& DeviceList::OtherAddresses(size_t index) const {
  // A record with no other addresses gets a reference to this static empty vector.
  static platform::NeverDestroyed<const std::vector<std::string>> kNone;
  const auto it = others_.find(index);
  return it == others_.end() ? kNone.Get() : it->second;
}

void DeviceList::NoteOtherAddress(size_t index, const std::string& address) {
  // The record's own address is never listed among its others.
  if (address == records_[index].ipAddress) return;
  std::vector<std::string>& others = others_[index];
  if (others.size() < kMaxOtherAddresses && std::find(others.begin(), others.end(), address) == others.end())
    others.push_back(address);
}

void DeviceList::AddAll(std::vector<DeviceRecord>&& records) {
  if (!records_.empty()) {
    for (const DeviceRecord& r : records) AddUnlessListed(r);
    records.clear();
    return;
  }
  records_ = std::move(records);
  records.clear();
  try {
    macs_.reserve(records_.size());
    size_t kept = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
      // kept is the index the record will have after compaction; with MACs X, Y, X the third maps
      // back to 0 and becomes X's other address.
      const auto listed = macs_.emplace(MacKey(records_[i].macAddress), kept);
      if (!listed.second) {
        NoteOtherAddress(listed.first->second, records_[i].ipAddress);
        continue;
      }
      if (kept != i) records_[kept] = std::move(records_[i]);
      ++kept;
    }
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(kept), records_.end());
  } catch (...) {
    Clear();  // half compacted: nothing is listed rather than a list out of step with its MACs
    throw;
  }
}

bool DeviceList::AddUnlessListed(const DeviceRecord& record) {
  // The index it would take is records_.size() before the push.
  const auto listed = macs_.emplace(MacKey(record.macAddress), records_.size());
  if (!listed.second) {
    NoteOtherAddress(listed.first->second, record.ipAddress);
    return false;
  }
  try {
    records_.push_back(record);
  } catch (...) {
    // Undoing the map entry keeps macs_ in step with records_ when the copy throws.
    macs_.erase(MacKey(record.macAddress));
    throw;
  }
  return true;
}

}  // namespace dravenix::discovery
