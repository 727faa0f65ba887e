#include "snmp/ber_encoder.h"

#include <algorithm>
#include <vector>

#include "snmp/ber.h"
#include "snmp/snmp_request.h"

namespace dravenix::snmp {
namespace {

constexpr int kCodecFailed = DRAVENIX_CODEC_FAILED;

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
    return *size != 0;
  } else {
    *size = 0;  // tags outside the table carry no value at all
  }
  return true;
}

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

size_t ElementSize(size_t content) {
  return 1 + BerWriter::LengthFieldSize(static_cast<uint16_t>(content)) + content;
}

// Content size of one varbind's SEQUENCE; 0 when it cannot be encoded.
size_t VarbindContentSize(const Varbind& vb) {
  if (const std::vector<uint8_t>* cached = vb.EncodedRequest()) return cached->size();
  const size_t nameSize = BerWriter::OidSize(vb.requestName);
  size_t valueSize = 0;
  if (nameSize == 0 || !ValueSize(vb, &valueSize)) return 0;
  return nameSize + valueSize;
}

}  // namespace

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

int BerEncoder::Encode(SnmpRequest& request, uint8_t* buffer, uint16_t& outLength,
                       size_t capacity) const {
  // Measure first so that every length is known before it is written; the
  // sizes are computed, so nothing is allocated.
  const size_t count = std::min<size_t>(request.varbindCount, request.varbinds.size());
  size_t listContent = 0;
  for (size_t i = 0; i < count; ++i) {
    Varbind& vb = *request.varbinds[i];
    const size_t content = VarbindContentSize(vb);
    if (content == 0 || content > capacity) return kCodecFailed;
    vb.encodedLength = static_cast<uint16_t>(content);
    listContent += ElementSize(content);
    if (listContent > capacity) return kCodecFailed;
  }
  const uint16_t communityLength = request.community.StoredLength();
  const size_t pduContent = ElementSize(listContent) + BerWriter::IntegerSize(request.requestId) +
                            BerWriter::IntegerSize(request.errorStatus) +
                            BerWriter::IntegerSize(request.errorIndex);
  const size_t messageContent = BerWriter::IntegerSize(request.version) +
                                ElementSize(communityLength) + ElementSize(pduContent);
  if (ElementSize(messageContent) > capacity) return kCodecFailed;

  // Every size is known and fits `capacity`, so the writes below need no
  // checks of their own.
  BerWriter w(buffer, capacity);
  w.PutHeader(kTagSequence, static_cast<uint16_t>(messageContent));
  w.PutInteger(kTagInteger, request.version);
  w.PutOctets(kTagOctetString, request.community.data.data(), communityLength);
  w.PutHeader(static_cast<uint8_t>(0xA0 | (request.pduType & 0x1F)), static_cast<uint16_t>(pduContent));
  w.PutInteger(kTagInteger, request.requestId);
  w.PutInteger(kTagInteger, request.errorStatus);
  w.PutInteger(kTagInteger, request.errorIndex);
  w.PutHeader(kTagSequence, static_cast<uint16_t>(listContent));
  for (size_t i = 0; i < count; ++i) {
    const Varbind& vb = *request.varbinds[i];
    w.PutHeader(kTagSequence, vb.encodedLength);
    if (const std::vector<uint8_t>* cached = vb.EncodedRequest()) {
      w.PutBytes(cached->data(), cached->size());
    } else {
      w.PutOid(vb.requestName);
      PutValue(w, vb);
    }
  }
  if (!w.Ok()) return kCodecFailed;
  outLength = static_cast<uint16_t>(w.Size());
  return 0;
}

}  // namespace dravenix::snmp
