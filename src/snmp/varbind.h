// One variable binding: what is sent and what came back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "snmp/ber.h"
#include "snmp/snmp_oid.h"
#include "snmp/varbind_record.h"

namespace dravenix::snmp {


class Varbind {
 public:
  // SNMP's own limit on sub-identifiers (RFC 1157 4.1.6 leaves it to agents;
  // they keep 128).
  static constexpr uint16_t kResponseOidCapacity = 128;

  Varbind() = default;
  virtual ~Varbind() = default;

  // Builds both halves from a record; false only for an IpAddress text with
  // fewer than four parts.
  bool FromRecord(const VarbindRecord& record);
  // Writes the received half into the record.
  void ToRecord(VarbindRecord& record) const;
  // The received type, value and length only; the name is left as it is.
  void ToRecordValue(VarbindRecord& record) const;
  // Whether the received name is the name sent (agents answer with it).
  bool ResponseNameIsRequestName() const;
  // Dotted text of responseName (which == 0) or responseOidValue (which == 1).
  std::string OidText(int which) const;
  // Whether the last answer gave this varbind an octet value longer than a
  // record holds (a value of another kind leaves an earlier length behind).
  bool AnsweredTooLong() const {
    return IsOctetKind(static_cast<uint32_t>(responseType)) && responseOctets &&
           responseOctets->length > OctetBuffer::kVarbindCapacity;
  }
  // Sets responseName from requestName when the received name content is
  // the one sent; false otherwise.
  bool TakeRequestName(const uint8_t* content, size_t size);
  // Decodes a received name into responseName.
  bool ReadResponseName(BerReader& content);

  int32_t requestType = 0;
  int32_t requestInteger = 0;
  int32_t responseType = 0;
  int32_t responseInteger = 0;
  SnmpOid requestName;
  std::optional<SnmpOid> requestOidValue;
  std::optional<OctetBuffer> requestOctets;
  uint16_t encodedLength = 0;
  SnmpOid responseName;
  std::optional<SnmpOid> responseOidValue;
  std::optional<OctetBuffer> responseOctets;

  // Content bytes of requestName as sent, when a received name with the same
  // bytes may take requestName as it stands; empty otherwise. Agents answer
  // with the names they were asked, so most names skip base-128 decoding.
  std::vector<uint8_t> encodedName;

  // The content of this varbind's SEQUENCE as sent (name and value), built
  // by FromRecord; empty when it cannot be encoded. The request half is set
  // only through FromRecord, so the encoder copies these bytes instead of
  // encoding the same name for every request. Valid while requestType and
  // requestInteger are those it was built from.
  const std::vector<uint8_t>* EncodedRequest() const {
    return !encodedRequest_.empty() && encodedType_ == requestType && encodedInteger_ == requestInteger
               ? &encodedRequest_
               : nullptr;
  }

 private:
  void CacheEncodings();
  bool responseNameIsRequestName_ = false;
  std::vector<uint8_t> encodedRequest_;
  int32_t encodedType_ = 0;
  int32_t encodedInteger_ = 0;
};

namespace detail {
// Names are a dozen bytes: word compares beat a library call here.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  uint64_t x, y;
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + n - 8, 8);  // the last eight bytes, overlapping the loop's
  std::memcpy(&y, b + n - 8, 8);
  return x == y;
}

}  // namespace detail

// Inline: the decoder calls these for every received name.
inline bool Varbind::TakeRequestName(const uint8_t* content, size_t size) {
  if (encodedName.empty() || size != encodedName.size()) return false;
  if (!detail::SameBytes(content, encodedName.data(), size)) return false;
  if (!responseNameIsRequestName_) {
    std::copy(requestName.subIds.begin(), requestName.subIds.begin() + requestName.count,
              responseName.subIds.begin());
    responseName.count = requestName.count;
    responseNameIsRequestName_ = true;
  }
  return true;
}

inline bool Varbind::ResponseNameIsRequestName() const {
  return responseName.count == requestName.count &&
         std::equal(requestName.subIds.begin(), requestName.subIds.begin() + requestName.count,
                    responseName.subIds.begin());
}

inline bool Varbind::ReadResponseName(BerReader& content) {
  if (TakeRequestName(content.Data(), content.Left())) return true;
  responseNameIsRequestName_ = false;
  return content.ReadOid(&responseName);
}

}  // namespace dravenix::snmp
