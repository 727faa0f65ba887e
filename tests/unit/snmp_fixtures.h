// Records, requests and answer datagrams for the SNMP tests. Answers are
// built around one varbind entry, so a table holds only the part that
// matters and the lengths around it are right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "hex.h"
#include "snmp/ber_decoder.h"
#include "snmp/snmp_request.h"

namespace dravenix::test {

// Content bytes of 1.3.6.1.2.1.1.5.0 (sysName.0).
inline constexpr std::string_view kSysNameOid = "2B 06 01 02 01 01 05 00";

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tag, definite length in its shortest form, content.
inline Bytes Tlv(uint8_t tag, const Bytes& content) {
  const size_t n = content.size();
  Bytes out{tag};
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  return Concat({out, content});
}

// INTEGER in the fewest two's-complement bytes.
inline Bytes Integer(int32_t value) {
  Bytes content;
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) content.push_back(static_cast<uint8_t>(u >> shift));
  while (content.size() > 1 && ((content[0] == 0x00 && !(content[1] & 0x80)) ||
                                (content[0] == 0xFF && (content[1] & 0x80))))
    content.erase(content.begin());
  return Tlv(0x02, content);
}

// One varbind SEQUENCE: the whole value element and the name's content.
inline Bytes Entry(const Bytes& value, std::string_view nameHex = kSysNameOid) {
  return Tlv(0x30, Concat({Tlv(0x06, FromHex(nameHex)), value}));
}

inline Bytes Entry(std::string_view valueHex, std::string_view nameHex = kSysNameOid) {
  return Entry(FromHex(valueHex), nameHex);
}

// A GetResponse with community "quidam" around already built entries.
inline Bytes Response(const Bytes& entries, int32_t requestId = 201, int32_t errorStatus = 0) {
  const Bytes pdu = Tlv(0xA2, Concat({Integer(requestId), Integer(errorStatus), Integer(0),
                                      Tlv(0x30, entries)}));
  return Tlv(0x30, Concat({Integer(0), Tlv(0x04, FromHex("71 75 69 64 61 6D")), pdu}));
}

// A record as a caller fills it: `value` is copied with its terminator.
inline VarbindRecord Record(const char* oid, uint32_t type, uint32_t length = 0,
                            const char* value = "") {
  VarbindRecord r{};
  std::strncpy(r.oid, oid, sizeof r.oid - 1);
  std::memcpy(r.value, value, std::min(std::strlen(value) + 1, sizeof r.value));
  r.length = length;
  r.type = type;
  return r;
}

// A request with community "quidam" and request id 200, holding the records
// as varbinds, ready to encode (varbindCount set) or to decode an answer into.
inline std::unique_ptr<snmp::SnmpRequest> Request(std::vector<VarbindRecord> records,
                                                  int32_t pduType = snmp::kPduGetRequest) {
  auto request = std::make_unique<snmp::SnmpRequest>();
  request->SetHeader("quidam", pduType, snmp::SNMP_TRANSPORT_IP, 200);
  if (request->AddVarbinds(records.data(), static_cast<int>(records.size())) != 1)
    throw std::invalid_argument("record does not convert");
  request->varbindCount = static_cast<uint32_t>(request->varbinds.size());
  return request;
}

// One NULL varbind for sysName.0: what the datagram tables decode into.
inline std::unique_ptr<snmp::SnmpRequest> SysNameRequest() {
  return Request({Record("1.3.6.1.2.1.1.5.0", DRAVENIX_TAG_NULL)});
}

// Decodes from a heap copy of exactly the datagram's size, so that AddressSanitizer
// reports any read past its end.
inline int DecodeExact(snmp::SnmpRequest& request, const uint8_t* bytes, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  if (size) std::memcpy(copy.get(), bytes, size);
  return snmp::BerDecoder().Decode(request, copy.get(), size);
}

inline int DecodeExact(snmp::SnmpRequest& request, const Bytes& bytes) {
  return DecodeExact(request, bytes.data(), bytes.size());
}

}  // namespace dravenix::test
