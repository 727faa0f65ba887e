// The devices found by the most recent search, one record per MAC.
#pragma once

#include <cstddef>
#include <cstdint>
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

  void Clear() { records_.clear(); }
  size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  // Range-checked: an index outside the list is the caller's fault.
  const DeviceRecord& At(size_t index) const { return records_.at(index); }
  DeviceRecord& At(size_t index) { return records_.at(index); }

 private:
  std::vector<DeviceRecord> records_;
};

}  // namespace dravenix::discovery
