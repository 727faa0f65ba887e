#include "snmp/ber_decoder.h"

#include <algorithm>
#include <cstring>

#include "snmp/ber.h"
#include "snmp/message.h"
#include "snmp/request_message.h"

namespace dravenix::snmp {
namespace {

// A manager reads the header integers without sign: a one-byte FF request
// id reads 255.
using Frame = MessageFrame<uint32_t>;

inline bool ReadFrame(const uint8_t* bytes, size_t size, Frame* f) {
  return ReadMessageFrame<uint32_t, &BerReader::ReadUnsigned>(bytes, size, f);
}

// Octets into a receive buffer: the true length is kept so that callers can
// tell an over-long string, the bytes as far as the buffer holds them (a
// receive buffer holds any value a datagram can carry).
bool ReadOctets(const BerReader& content, std::optional<OctetBuffer>& target) {
  if (!target) return false;
  const size_t n = content.Left();
  target->length = static_cast<uint16_t>(n);
  const size_t held = std::min(n, target->data.size());
  if (held) std::memcpy(target->data.data(), content.Data(), held);
  return true;
}

bool ReadEntry(BerReader& list, Varbind& vb) {
  BerReader entry, name, value;
  if (!list.ReadExpected(kTagSequence, &entry)) return false;
  const size_t entrySize = entry.Left();
  if (!entry.ReadExpected(kTagObjectId, &name) || name.Left() >= entrySize) return false;
  if (!vb.ReadResponseName(name)) return false;

  uint8_t tag = 0;
  if (!entry.ReadElement(&tag, &value)) return false;
  vb.responseType = tag;
  if (tag == kTagCounter || tag == kTagGauge || tag == kTagTimeTicks)
    return value.ReadUnsigned32(&vb.responseInteger);
  if (IsIntegerKind(tag)) return value.ReadSigned(&vb.responseInteger);
  if (IsOctetKind(tag)) return ReadOctets(value, vb.responseOctets);
  if (tag == kTagObjectId) return vb.responseOidValue && value.ReadOid(&*vb.responseOidValue);
  return true;  // other tags store nothing; their content is skipped by its length
}

}  // namespace

bool BerDecoder::PeekRequestId(const uint8_t* bytes, size_t size, int32_t* requestId) {
  Frame f;
  if (!ReadFrame(bytes, size, &f)) return false;
  *requestId = static_cast<int32_t>(f.requestId);
  return true;
}

int BerDecoder::Decode(RequestMessage& request, const uint8_t* bytes, size_t size) const {
  Frame f;
  if (!ReadFrame(bytes, size, &f)) return kCodecFailed;
  request.version = static_cast<int32_t>(f.version);

  // The answer's community is read, never kept: the request sends its own
  // community again, whoever answered. It must fit a community buffer.
  if (f.community.Left() + 1 > request.community.data.size()) return kCodecFailed;

  request.responsePduType = f.pduTag & 0x1F;
  request.responseRequestId = static_cast<int32_t>(f.requestId);
  request.errorStatus = static_cast<int32_t>(f.errorStatus);
  request.errorIndex = static_cast<int32_t>(f.errorIndex);

  request.decodedCount = 0;
  for (size_t i = 0; !f.list.AtEnd(); ++i) {
    if (i >= request.varbinds.size()) return kCodecFailed;  // no slot for this entry
    if (!ReadEntry(f.list, *request.varbinds[i])) return kCodecFailed;
    request.decodedCount = static_cast<uint32_t>(i + 1);
  }
  return 0;
}

}  // namespace dravenix::snmp
