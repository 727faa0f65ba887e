#include "snmp/responder_result.h"

#include <algorithm>
#include <cstring>

namespace dravenix::snmp {
namespace {

// A packed record: type and length (4 bytes each), varbind index (its top
// bit: the value was cut), value byte count and name byte count (2 bytes
// each; kAskedName: the name asked), then the value bytes and the name
// bytes. Host byte order: it never leaves the process.
constexpr size_t kPackedHeader = 14;
constexpr uint16_t kAskedName = 0xFFFF;
constexpr uint16_t kCutBit = 0x8000;

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

int ResponderResult::CopyTo(ResponderItem* items, int maxItems) const {
  if (static_cast<long long>(RecordCount()) > maxItems) return 2;
  if (items == nullptr) return 1;

  // An IPX text fills the item's field without its terminator.
  std::memset(items[0].address, 0, sizeof items[0].address);
  std::memcpy(items[0].address, address,
              std::min(std::strlen(address), sizeof items[0].address));
  items[0].errorStatus = errorStatus;
  if (maxItems < 1) return 0;

  // Each record goes into the item of the varbind it answers: a varbind
  // skipped as too long leaves its own item as it was and moves no later
  // value into it. A responder may hold fewer records than were asked.
  size_t offset = 0;
  View record;
  while (NextRecord(offset, record)) {
    if (record.varbind >= static_cast<size_t>(maxItems)) continue;
    ResponderItem& item = items[record.varbind];
    const size_t nameLength = std::min(record.nameLength, sizeof item.oid - 1);
    std::memcpy(item.oid, record.name, nameLength);
    std::memset(item.oid + nameLength, 0, sizeof item.oid - nameLength);
    item.type = record.type;
    item.length = record.length;
    if (record.type == kTagOctetString || record.type == kTagObjectId || record.type == kTagIpAddress) {
      const size_t length = std::min<size_t>(record.length, sizeof item.value - 1);
      const size_t held = std::min(length, record.valueBytes);
      std::memcpy(item.value, record.value, held);
      std::memset(item.value + held, 0, length + 1 - held);  // up to and with the terminator
    } else {
      item.value[0] = 0;
    }
  }
  return 0;
}

void ResponderResult::Pack(std::vector<uint8_t>& buffer, size_t varbindIndex, const VarbindRecord& record,
                           const std::string* ownName, bool cut) {
  // Up to the last non-zero byte; eight at a time over the zero tail.
  size_t valueBytes = sizeof record.value;
  for (uint64_t word = 0; valueBytes >= 8; valueBytes -= 8) {
    std::memcpy(&word, record.value + valueBytes - 8, 8);
    if (word != 0) break;
  }
  while (valueBytes > 0 && record.value[valueBytes - 1] == 0) --valueBytes;
  const size_t nameBytes = ownName ? std::min(ownName->size(), sizeof record.oid - 1) : 0;
  const size_t at = buffer.size();
  buffer.resize(at + kPackedHeader + valueBytes + nameBytes);
  uint8_t* p = buffer.data() + at;
  Store<uint32_t>(p, record.type);
  Store<uint32_t>(p + 4, record.length);
  Store<uint16_t>(p + 8, static_cast<uint16_t>((varbindIndex & ~size_t{kCutBit}) | (cut ? kCutBit : 0)));
  Store<uint16_t>(p + 10, static_cast<uint16_t>(valueBytes));
  Store<uint16_t>(p + 12, ownName ? static_cast<uint16_t>(nameBytes) : kAskedName);
  std::memcpy(p + kPackedHeader, record.value, valueBytes);
  if (nameBytes) std::memcpy(p + kPackedHeader + valueBytes, ownName->data(), nameBytes);
}

void ResponderResult::Keep(const std::vector<uint8_t>& buffer, size_t count,
                           std::shared_ptr<const AskedNames> askedNames) {
  packed_.assign(buffer.begin(), buffer.end());  // sized to fit
  recordCount_ = static_cast<uint32_t>(count);
  askedNames_ = std::move(askedNames);
}

bool ResponderResult::NextRecord(size_t& offset, View& view) const {
  if (offset + kPackedHeader > packed_.size()) return false;
  const uint8_t* p = packed_.data() + offset;
  view.type = Load<uint32_t>(p);
  view.length = Load<uint32_t>(p + 4);
  const uint16_t varbind = Load<uint16_t>(p + 8) & static_cast<uint16_t>(~kCutBit);
  view.cut = (Load<uint16_t>(p + 8) & kCutBit) != 0;
  view.varbind = varbind;
  view.valueBytes = Load<uint16_t>(p + 10);
  const uint16_t nameBytes = Load<uint16_t>(p + 12);
  view.value = p + kPackedHeader;
  offset += kPackedHeader + view.valueBytes;
  if (nameBytes != kAskedName) {
    view.name = reinterpret_cast<const char*>(packed_.data() + offset);
    view.nameLength = nameBytes;
    offset += nameBytes;
  } else {
    const std::string& name = (*askedNames_)[varbind];
    view.name = name.data();
    view.nameLength = name.size();
  }
  return true;
}

VarbindRecord ResponderResult::Record(size_t index) const {
  VarbindRecord record{};
  size_t offset = 0;
  View view;
  for (size_t i = 0; i <= index; ++i) {
    if (!NextRecord(offset, view)) return record;
  }
  const size_t nameLength = std::min(view.nameLength, sizeof record.oid - 1);
  std::memcpy(record.oid, view.name, nameLength);
  std::memcpy(record.value, view.value, view.valueBytes);
  record.length = view.length;
  record.type = view.type;
  return record;
}

}  // namespace dravenix::snmp
