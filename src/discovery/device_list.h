// The devices one search found, one record per MAC, in the order their first
// answer was taken. A value: each search builds its own and hands it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "discovery/device_record.h"

namespace dravenix::discovery {

class DeviceList {
 public:
  // Appends a copy of the record unless a record with the same MAC is
  // listed already (the first answer decides). True when appended. Not
  // synchronised: a run fills it from its workers' finds after joining them.
  bool AddUnlessListed(const DeviceRecord& record);
  bool Contains(const uint8_t mac[6]) const;

  void Clear() {
    records_.clear();
    macs_.clear();
  }
  size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  // Range-checked: an index outside the list is the caller's fault.
  const DeviceRecord& At(size_t index) const { return records_.at(index); }
  const std::vector<DeviceRecord>& Records() const { return records_; }
  // Hands the records over and leaves the list empty.
  std::vector<DeviceRecord> TakeRecords() {
    macs_.clear();
    return std::move(records_);
  }

 private:
  std::vector<DeviceRecord> records_;
  // The MACs of records_, so that a search of thousands of devices does not
  // walk the whole list for every answer.
  std::unordered_set<uint64_t> macs_;
};

}  // namespace dravenix::discovery
