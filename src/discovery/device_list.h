// The devices found by the most recent search, one record per MAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "discovery/device_record.h"

namespace dravenix::discovery {

class DeviceList {
 public:
  // The named mutex that serialises appends from concurrent search workers.
  static constexpr const char* kMutexName = "Pqwfftdo_Yuno_Lmsjnn";

  // Under the list mutex: appends a copy of the record unless a record with
  // the same MAC is listed already (the first answer decides). True when appended.
  bool AddUnlessListed(const DeviceRecord& record);
  // Whether a record with this MAC is listed; the caller holds the mutex.
  bool Contains(const uint8_t mac[6]) const;

  void Clear() {
    records_.clear();
    macs_.clear();
  }
  size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  // Range-checked: an index outside the list is the caller's fault. A listed
  // record's MAC is not to be changed through it: it is the list's key.
  const DeviceRecord& At(size_t index) const { return records_.at(index); }
  DeviceRecord& At(size_t index) { return records_.at(index); }

 private:
  std::vector<DeviceRecord> records_;
  // The MACs of records_, so that a search of thousands of devices does not
  // walk the whole list for every answer.
  std::unordered_set<uint64_t> macs_;
};

}  // namespace dravenix::discovery
