// One answer kept by a broadcast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snmp/varbind_record.h"

namespace dravenix::snmp {

// A search of a large network keeps thousands of answers, and full records
// would spend 776 bytes on each value of a few dozen: an answer keeps what it
// received, packed in one buffer (per record the type, the length, the value
// bytes up to the last non-zero one, and the name only when it is not the
// name asked), and gives full records back on demand.
class ResponderResult {
 public:
  // One record read in place; valid while the answer lives.
  struct View {
    uint32_t type = 0;
    uint32_t length = 0;
    const uint8_t* value = nullptr;  // valueBytes bytes; a record's other value bytes are 0
    size_t valueBytes = 0;
    const char* name = nullptr;  // nameLength bytes, not terminated
    size_t nameLength = 0;
    size_t varbind = 0;  // the index of the varbind it answers
    bool cut = false;    // the value was longer than a record holds and is cut
  };
  // The dotted names a broadcast asked, by varbind index, shared by its answers.
  using AskedNames = std::vector<std::string>;

  char address[24] = {};  // 21 characters of IPX text fit with their terminator
  int32_t errorStatus = 0;

  size_t RecordCount() const { return recordCount_; }
  // Record `index` (below RecordCount) as ToRecord wrote it into a zeroed record.
  VarbindRecord Record(size_t index) const;
  // The records in order: start with offset 0; false after the last.
  bool NextRecord(size_t& offset, View& view) const;
  // Copies the answer into items, each record into the item of the varbind it
  // answers: 0 done, 2 it holds more records than maxItems.
  int CopyTo(ResponderItem* items, int maxItems) const;

  // Building, by the broadcast: records are packed into a buffer that the
  // broadcast reuses, then kept at their size. `record` holds the converted
  // value; `ownName` is the received name when it is not the one asked.
  // `cut`: the value received was longer than the record holds.
  static void Pack(std::vector<uint8_t>& buffer, size_t varbindIndex, const VarbindRecord& record,
                   const std::string* ownName, bool cut = false);
  void Keep(const std::vector<uint8_t>& buffer, size_t count, std::shared_ptr<const AskedNames> askedNames);

 private:
  std::shared_ptr<const AskedNames> askedNames_;
  std::vector<uint8_t> packed_;
  uint32_t recordCount_ = 0;
};

}  // namespace dravenix::snmp
