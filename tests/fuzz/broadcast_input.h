// What fuzz_broadcast asks and how its input is framed, shared with the
// seed writer: a flags byte, then up to kMaxDatagrams answers, each a 2-byte
// big-endian length and its bytes (the last one takes whatever is left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dravenix.h"

namespace dravenix::fuzz {

constexpr size_t kMaxDatagrams = 4;
constexpr int32_t kRequestId = 200;
constexpr uint8_t kKeepErrors = 0x01;  // BroadcastKeepErrors
constexpr uint8_t kIpx = 0x02;         // over IPX (errors are then dropped)

// The search's identity objects as it asks them (NULL), two of them asked as
// OCTET STRING, whose over-long answers a broadcast skips.
struct AskedObject {
  const char* oid;
  uint32_t type;
};
inline constexpr AskedObject kAsked[] = {
    {"1.3.6.1.4.1.4817.2.3.9.1.1.7.0", DRAVENIX_TAG_NULL},
    {"1.3.6.1.2.1.1.5.0", DRAVENIX_TAG_NULL},
    {"1.3.6.1.2.1.2.2.1.6.1", DRAVENIX_TAG_NULL},
    {"1.3.6.1.4.1.4817.2.4.3.3906.1.3.0", DRAVENIX_TAG_NULL},
    {"1.3.6.1.2.1.1.1.0", DRAVENIX_TAG_OCTET_STRING},
    {"1.3.6.1.2.1.1.6.0", DRAVENIX_TAG_NULL},
    {"1.3.6.1.4.1.3906.2.3.4.5.2.6.0", DRAVENIX_TAG_NULL},
    {"1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0", DRAVENIX_TAG_OCTET_STRING},
};
inline constexpr size_t kAskedCount = sizeof kAsked / sizeof kAsked[0];

inline std::vector<VarbindRecord> AskedRecords() {
  std::vector<VarbindRecord> records;
  for (const AskedObject& a : kAsked) {
    VarbindRecord r{};
    std::strncpy(r.oid, a.oid, sizeof r.oid - 1);
    r.type = a.type;
    records.push_back(r);
  }
  return records;
}

// Splits an input into its flags and datagrams.
inline uint8_t SplitInput(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>* datagrams) {
  datagrams->clear();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  size_t at = 1;
  while (at < size && datagrams->size() < kMaxDatagrams) {
    size_t length = size - at;
    if (datagrams->size() + 1 < kMaxDatagrams && length >= 2) {
      const size_t framed = static_cast<size_t>(data[at]) << 8 | data[at + 1];
      at += 2;
      length = framed < size - at ? framed : size - at;
    }
    datagrams->emplace_back(data + at, data + at + length);
    at += length;
  }
  return flags;
}

// The framing of SplitInput, for seeds.
inline std::vector<uint8_t> JoinInput(uint8_t flags, const std::vector<std::vector<uint8_t>>& datagrams) {
  std::vector<uint8_t> out{flags};
  for (size_t i = 0; i < datagrams.size() && i < kMaxDatagrams; ++i) {
    const std::vector<uint8_t>& d = datagrams[i];
    if (i + 1 < kMaxDatagrams) {
      out.push_back(static_cast<uint8_t>(d.size() >> 8));
      out.push_back(static_cast<uint8_t>(d.size()));
    }
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

}  // namespace dravenix::fuzz
