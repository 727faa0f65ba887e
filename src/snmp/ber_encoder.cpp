/*
 * Turns a request message into one BER-encoded SNMP message in two passes. Encode first measures
 * each varbind's SEQUENCE content (a cached encoding, or the name OID plus the value) and stores
 * it in the varbind's encodedLength. It then sums the PDU and message sizes. Only when the whole
 * message fits does it write the headers and integers directly and each uncached varbind through a
 * BerWriter. The measuring and writing helpers must agree byte for byte, and the second pass
 * checks this for every varbind it encodes fresh.
 */
#include "snmp/ber_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "snmp/ber.h"
#include "snmp/request_message.h"

namespace dravenix::snmp {
namespace {

// Stands in when a varbind has no request octets, so an octet-kind value goes out with length
// zero.
const OctetBuffer kEmptyOctets{};

const OctetBuffer& OctetsToSend(const Varbind& vb) {
  return vb.requestOctets ? *vb.requestOctets : kEmptyOctets;
}

// Size of the value's encoding; false when it cannot be encoded.
bool ValueSize(const Varbind& vb, size_t* size) {
  const auto tag = static_cast<uint32_t>(vb.requestType);
  if (IsIntegerKind(tag)) {
    *size = BerWriter::IntegerSize(vb.requestInteger);
  } else if (IsOctetKind(tag)) {
    uint16_t n = OctetsToSend(vb).StoredLength();
    *size = 1 + BerWriter::LengthFieldSize(n) + n;
  } else if (tag == kTagNull) {
    *size = 2;
  } else if (tag == kTagObjectId) {
    *size = vb.requestOidValue ? BerWriter::OidSize(*vb.requestOidValue) : 0;
    // An object identifier value fails when it is missing or OidSize gives 0. An unknown tag is
    // still accepted with size 0, and PutValue then writes nothing for it.
    return *size != 0;
  } else {
    *size = 0;  // tags outside the table carry no value at all
  }
  return true;
}

// Covers the same cases ValueSize measures; the object identifier branch relies on ValueSize
// having refused a missing value first.
void PutValue(BerWriter& w, const Varbind& vb) {
  const auto tag = static_cast<uint32_t>(vb.requestType);
  if (IsIntegerKind(tag)) {
    w.PutInteger(static_cast<uint8_t>(tag), vb.requestInteger);
  } else if (IsOctetKind(tag)) {
    const OctetBuffer& o = OctetsToSend(vb);
    w.PutOctets(static_cast<uint8_t>(tag), o.data.data(), o.StoredLength());
  } else if (tag == kTagNull) {
    w.PutNull();
  } else if (tag == kTagObjectId) {
    w.PutOid(*vb.requestOidValue);
  }
}

// Writers for a buffer already known to be large enough.
inline uint8_t* PutHeaderRaw(uint8_t* out, uint8_t tag, size_t length) {
  *out++ = tag;
  // Short form below 128; otherwise 0x81 or 0x82 gives the count of length bytes that follow, so
  // 200 becomes 81 C8 and 300 becomes 82 01 2C.
  if (length < 0x80) {
    *out++ = static_cast<uint8_t>(length);
  } else if (length < 0x100) {
    *out++ = 0x81;
    *out++ = static_cast<uint8_t>(length);
  } else {
    *out++ = 0x82;
    *out++ = static_cast<uint8_t>(length >> 8);
    *out++ = static_cast<uint8_t>(length);
  }
  return out;
}

inline uint8_t* PutIntegerRaw(uint8_t* out, uint8_t tag, int32_t value) {
  const size_t n = BerWriter::IntegerContentSize(value);
  *out++ = tag;
  *out++ = static_cast<uint8_t>(n);
  const auto u = static_cast<uint32_t>(value);
  // Writes the low n bytes of the two's-complement value, most significant first: with n of 2,
  // 0x1234 goes out as 12 34.
  for (size_t i = n; i-- > 0;) *out++ = static_cast<uint8_t>(u >> (8 * i));
  return out;
}

size_t ElementSize(size_t content) {
  return 1 + BerWriter::LengthFieldSize(static_cast<uint16_t>(content)) + content;
}

// Content size of one varbind's SEQUENCE; 0 when it cannot be encoded.
size_t VarbindContentSize(const Varbind& vb) {
  // A cached encoding replaces both name and value, and its size is the content size.
  if (const std::vector<uint8_t>* cached = vb.EncodedRequest()) return cached->size();
  const size_t nameSize = BerWriter::OidSize(vb.requestName);
  size_t valueSize = 0;
  if (nameSize == 0 || !ValueSize(vb, &valueSize)) return 0;
  return nameSize + valueSize;
}

}  // namespace

// Uses the same measure as VarbindContentSize but ignores the cache, and tests capacity before any
// byte is written.
bool BerEncoder::EncodeVarbindContent(const Varbind& vb, uint8_t* buffer, size_t capacity, size_t* size) {
  const size_t nameSize = BerWriter::OidSize(vb.requestName);
  size_t valueSize = 0;
  if (nameSize == 0 || !ValueSize(vb, &valueSize) || nameSize + valueSize > capacity) return false;
  BerWriter w(buffer, capacity);
  w.PutOid(vb.requestName);
  PutValue(w, vb);
  *size = w.Size();
  return w.Ok();
}

int BerEncoder::Encode(RequestMessage& request, uint8_t* buffer, uint16_t& outLength,
                       size_t capacity) const {
  // Measure first so that every length is known before it is written; the
  // sizes are computed, so nothing is allocated. Lengths are 16-bit.
  capacity = std::min<size_t>(capacity, 0xFFFF);
  // Varbinds past the vector's end are never encoded, whatever varbindCount says.
  const size_t count = std::min<size_t>(request.varbindCount, request.varbinds.size());
  size_t listContent = 0;
  for (size_t i = 0; i < count; ++i) {
    Varbind& vb = *request.varbinds[i];
    const size_t content = VarbindContentSize(vb);
    // Zero means the name or the value cannot be encoded.
    if (content == 0 || content > capacity) return kCodecFailed;
    // Kept for the second pass, which writes this length ahead of the content and checks a fresh
    // encoding against it.
    vb.encodedLength = static_cast<uint16_t>(content);
    listContent += ElementSize(content);
    // Checked after each varbind, so an over-long list stops early.
    if (listContent > capacity) return kCodecFailed;
  }
  const uint16_t communityLength = request.community.StoredLength();
  const size_t pduContent = ElementSize(listContent) + BerWriter::IntegerSize(request.requestId) +
                            BerWriter::IntegerSize(request.errorStatus) +
                            BerWriter::IntegerSize(request.errorIndex);
  const size_t messageContent = BerWriter::IntegerSize(request.version) +
                                ElementSize(communityLength) + ElementSize(pduContent);
  // The one check on the whole message: once it passes, every raw write below stays inside buffer.
  if (ElementSize(messageContent) > capacity) return kCodecFailed;

  // Every size is known and fits `capacity`, so the writes below need no
  // checks of their own.
  uint8_t* out = buffer;
  out = PutHeaderRaw(out, kTagSequence, messageContent);
  out = PutIntegerRaw(out, kTagInteger, request.version);
  out = PutHeaderRaw(out, kTagOctetString, communityLength);
  if (communityLength) std::memcpy(out, request.community.data.data(), communityLength);
  out += communityLength;
  // A context-specific constructed tag built from the low five bits of pduType, so a pduType of 1
  // gives A1.
  out = PutHeaderRaw(out, static_cast<uint8_t>(0xA0 | (request.pduType & 0x1F)), pduContent);
  out = PutIntegerRaw(out, kTagInteger, request.requestId);
  out = PutIntegerRaw(out, kTagInteger, request.errorStatus);
  out = PutIntegerRaw(out, kTagInteger, request.errorIndex);
  out = PutHeaderRaw(out, kTagSequence, listContent);
  for (size_t i = 0; i < count; ++i) {
    const Varbind& vb = *request.varbinds[i];
    out = PutHeaderRaw(out, kTagSequence, vb.encodedLength);
    if (const std::vector<uint8_t>* cached = vb.EncodedRequest()) {
      std::memcpy(out, cached->data(), cached->size());
      out += cached->size();
    } else {
      const size_t used = static_cast<size_t>(out - buffer);
      BerWriter w(out, capacity - used);
      w.PutOid(vb.requestName);
      PutValue(w, vb);
      // A size other than the measured one would make the lengths already written wrong, so the
      // message is refused.
      if (!w.Ok() || w.Size() != vb.encodedLength) return kCodecFailed;
      out += w.Size();
    }
  }
  // Fits 16 bits because capacity was capped at 0xFFFF.
  outLength = static_cast<uint16_t>(out - buffer);
  return 0;
}

}  // namespace dravenix::snmp
