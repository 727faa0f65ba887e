// The devices one search found, one record per MAC, in the order their first
// answer was taken. A value: each search builds its own and hands it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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
  // A record with a listed MAC from another address is noted as one of that
  // MAC's other addresses: two devices that share a MAC stay one record,
  // but the second does not vanish without a word.
  bool AddUnlessListed(const DeviceRecord& record);
  // The same for every record in order, taking them: into an empty list the
  // vector itself is taken over and compacted in place, so a worker's finds
  // are not copied.
  void AddAll(std::vector<DeviceRecord>&& records);
  // The addresses other than the record's own that answered with its MAC,
  // each once, in arrival order, at most kMaxOtherAddresses of them (a
  // sender spoofing one MAC from many addresses costs no more).
  static constexpr size_t kMaxOtherAddresses = 16;
  const std::vector<std::string>& OtherAddresses(size_t index) const;
  bool Contains(const uint8_t mac[6]) const;

  void Clear() {
    records_.clear();
    macs_.clear();
    others_.clear();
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
  void NoteOtherAddress(size_t index, const std::string& address);

  std::vector<DeviceRecord> records_;
  // The MACs of records_, so that a search of thousands of devices does not
  // walk the whole list for every answer.
  std::unordered_map<uint64_t, size_t> macs_;  // MAC to index in records_
  // Few records have other addresses; held apart so the rest pay nothing.
  std::unordered_map<size_t, std::vector<std::string>> others_;
};

}  // namespace dravenix::discovery
