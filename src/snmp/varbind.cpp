#include "snmp/varbind.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "snmp/ber.h"
#include "snmp/ber_encoder.h"

namespace dravenix::snmp {
namespace {

// atoi on a piece that ends at `end`: white space, sign, digits.
uint8_t ParseOctet(const char* p, const char* end) {
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint32_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<uint8_t>(negative ? 0u - v : v);
}

// Dotted IpAddress text: three pieces ending at ".", the fourth is the rest.
bool ParseIpText(const unsigned char* text, size_t length, uint8_t out[4]) {
  const char* p = reinterpret_cast<const char*>(text);
  const char* end = p + length;
  for (int i = 0; i < 3; ++i) {
    const char* dot = static_cast<const char*>(std::memchr(p, '.', static_cast<size_t>(end - p)));
    if (!dot) return false;
    out[i] = ParseOctet(p, dot);
    p = dot + 1;
  }
  // The fourth piece is the rest up to a terminator: "1.5" reads as 1.
  const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
  out[3] = ParseOctet(p, nul ? nul : end);
  return true;
}

// Dotted text cut to `max` characters at a sub-identifier's end, so that a
// name too long for its field never shows a sub-identifier it does not have.
size_t DottedCut(const std::string& text, size_t max) {
  if (text.size() <= max) return text.size();
  const size_t dot = text.rfind('.', max);
  return dot == std::string::npos ? 0 : dot;
}

size_t BoundedLength(const char* text, size_t max) {
  const void* nul = std::memchr(text, '\0', max);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : max;
}

}  // namespace

bool Varbind::FromRecord(const VarbindRecord& record) {
  requestOidValue.reset();
  requestOctets.reset();
  responseOidValue.reset();
  responseOctets.reset();
  requestType = static_cast<int32_t>(record.type);

  // A record's texts are not trusted to be terminated.
  char name[sizeof record.oid + 1];
  size_t nameLength = BoundedLength(record.oid, sizeof record.oid);
  std::memcpy(name, record.oid, nameLength);
  name[nameLength] = '\0';
  requestName = SnmpOid::FromDotted(name);
  responseName = SnmpOid::WithCapacity(kResponseOidCapacity);
  responseNameIsRequestName_ = false;

  // The value field holds 256 bytes; a larger length is cut to the buffer's capacity.
  const uint16_t octetLength =
      std::min<uint16_t>(static_cast<uint16_t>(record.length), OctetBuffer::kVarbindCapacity);
  switch (record.type) {
    case kTagInteger:
    case kTagCounter:
      requestInteger = static_cast<int32_t>(record.length);
      break;
    case kTagOctetString:
      requestOctets = OctetBuffer::Copy(record.value, octetLength);
      responseOctets = OctetBuffer::ForReceive();
      break;
    case kTagNull:
      requestOctets = OctetBuffer::Copy(nullptr, 0);
      responseOctets = OctetBuffer::ForReceive();
      responseOidValue = SnmpOid::WithCapacity(kResponseOidCapacity);
      break;
    case kTagObjectId: {
      char text[sizeof record.value + 1];
      size_t n = BoundedLength(reinterpret_cast<const char*>(record.value), sizeof record.value);
      std::memcpy(text, record.value, n);
      text[n] = '\0';
      requestOidValue = SnmpOid::FromDotted(text);
      responseOidValue = SnmpOid::WithCapacity(kResponseOidCapacity);
      break;
    }
    case kTagIpAddress: {
      uint8_t address[4];
      if (record.length == 4) {
        std::memcpy(address, record.value, 4);
      } else if (!ParseIpText(record.value, octetLength, address)) {
        return false;
      }
      requestOctets = OctetBuffer::Copy(address, 4);
      responseOctets = OctetBuffer::ForReceive();
      break;
    }
    default:
      break;
  }
  CacheEncodings();
  return true;
}

void Varbind::ToRecord(VarbindRecord& record) const {
  std::string name = responseName.ToDotted();
  size_t n = DottedCut(name, sizeof record.oid - 1);
  std::memcpy(record.oid, name.data(), n);
  record.oid[n] = '\0';
  ToRecordValue(record);
}

void Varbind::ToRecordValue(VarbindRecord& record) const {
  record.type = static_cast<uint32_t>(responseType);

  switch (responseType) {
    case kTagInteger:
    case kTagCounter:
      record.value[0] = 0;
      record.length = static_cast<uint32_t>(responseInteger);
      break;
    case kTagOctetString: {
      uint16_t held = responseOctets ? responseOctets->StoredLength() : 0;
      if (held) std::memcpy(record.value, responseOctets->data.data(), held);
      record.value[held] = 0;
      record.length = held;
      break;
    }
    case kTagObjectId: {
      std::string text = responseOidValue ? responseOidValue->ToDotted() : std::string();
      size_t len = DottedCut(text, sizeof record.value - 1);
      std::memcpy(record.value, text.data(), len);
      record.value[len] = 0;
      record.length = static_cast<uint32_t>(len);
      break;
    }
    case kTagIpAddress: {
      std::memset(record.value, 0, 255);
      size_t len = 0;
      uint16_t held = responseOctets ? responseOctets->StoredLength() : 0;
      for (uint16_t i = 0; i < held; ++i) {
        char piece[5];
        int w = std::snprintf(piece, sizeof piece, i ? ".%u" : "%u", responseOctets->data[i]);
        if (len + static_cast<size_t>(w) > 254) break;  // keep the text terminated
        std::memcpy(record.value + len, piece, static_cast<size_t>(w));
        len += static_cast<size_t>(w);
      }
      record.length = static_cast<uint32_t>(len);
      break;
    }
    default:
      break;
  }
}

void Varbind::CacheEncodings() {
  encodedName.clear();
  encodedRequest_.clear();
  // Every varbind the library sends fits easily; a name of 128 large
  // sub-identifiers with a 255-byte value needs at most 900 bytes.
  uint8_t buffer[1024];
  size_t size = 0;
  if (!BerEncoder::EncodeVarbindContent(*this, buffer, sizeof buffer, &size)) return;
  encodedRequest_.assign(buffer, buffer + size);
  encodedType_ = requestType;
  encodedInteger_ = requestInteger;
  // The name's content, for names that a received name can equal: no more
  // sub-identifiers than a received name may hold.
  if (requestName.count > kResponseOidCapacity) return;
  BerReader element(buffer, size);
  BerReader name;
  if (element.ReadExpected(kTagObjectId, &name)) encodedName.assign(name.Data(), name.Data() + name.Left());
}

std::string Varbind::OidText(int which) const {
  if (which == 0) return responseName.ToDotted();
  return responseOidValue ? responseOidValue->ToDotted() : std::string();
}

}  // namespace dravenix::snmp
