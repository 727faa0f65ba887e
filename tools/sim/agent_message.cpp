/*
 * Turns one SNMPv1 datagram into an AgentMessage and back, on the snmp library's BER reader and
 * writer. Parse walks message, version, community, PDU header, three integers and varbind list,
 * keeping each value's tag and raw content octets undecoded. Encode first computes every content
 * length from the varbinds outward, then writes headers and contents in one pass into a buffer of
 * exactly that size. Response copies the request's version, community and request id into a
 * GetResponse.
 */
#include "agent_message.h"

#include "snmp/ber.h"

namespace dravenix::sim {
namespace {

using snmp::BerReader;
using snmp::BerWriter;
using snmp::SnmpOid;

constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagOctets = 0x04;
constexpr uint8_t kTagOid = 0x06;
constexpr uint8_t kTagSequence = 0x30;
// Capacity of the OID buffer each received name is read into.
constexpr uint16_t kMaxOidLength = 128;

SnmpOid ToSnmpOid(const Oid& oid) {
  SnmpOid s;
  s.count = s.capacity = static_cast<uint16_t>(oid.size());
  s.subIds = oid;
  s.subIds.push_back(0);
  return s;
}

bool ReadIntegerElement(BerReader& r, int32_t* v) {
  BerReader content;
  return r.ReadExpected(kTagInteger, &content) && content.ReadSigned(v);
}

// Size of a whole element with `content` bytes: one tag byte, the length field, the content; with
// a one-byte length field, 10 content bytes give 12.
size_t ElementSize(size_t content) {
  return 1 + BerWriter::LengthFieldSize(static_cast<uint16_t>(content)) + content;
}

}  // namespace

AgentVarbind AgentVarbind::Integer(Oid name, int32_t v) {
  uint8_t bytes[8];
  BerWriter w(bytes, sizeof bytes);
  w.PutInteger(kTagInteger, v);
  AgentVarbind vb;
  vb.name = std::move(name);
  vb.valueTag = kTagInteger;
  // Drops the tag and one length byte so `value` holds only content octets, as for a received
  // varbind; e.g. 300 encodes as 02 02 01 2C and keeps 01 2C.
  vb.value.assign(reinterpret_cast<const char*>(bytes) + 2, w.Size() - 2);
  return vb;
}

AgentVarbind AgentVarbind::Octets(Oid name, uint8_t tag, std::string bytes) {
  AgentVarbind vb;
  vb.name = std::move(name);
  vb.valueTag = tag;
  vb.value = std::move(bytes);
  return vb;
}

bool AgentVarbind::ReadInteger(int32_t* v) const {
  if (valueTag != kTagInteger) return false;
  BerReader r(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  return r.ReadSigned(v);
}

bool AgentMessage::Parse(const uint8_t* data, size_t size, AgentMessage* out) {
  // Null, empty or oversized input is rejected before any decoding.
  if (data == nullptr || size == 0 || size > kMaxDatagram) return false;
  AgentMessage m;
  BerReader datagram(data, size);
  BerReader message, community, pdu, list;
  // The version is read but not checked here; the caller decides which versions it accepts.
  if (!datagram.ReadExpected(kTagSequence, &message) || !ReadIntegerElement(message, &m.version) ||
      !message.ReadExpected(kTagOctets, &community) || !message.ReadElement(&m.pduTag, &pdu))
    return false;
  // PDUs are context-specific constructed tags 0 to 4; a trap (4) has another shape.
  if (m.pduTag < kPduGet || m.pduTag > kPduSet) return false;
  m.community.assign(reinterpret_cast<const char*>(community.Data()), community.Left());
  if (!ReadIntegerElement(pdu, &m.requestId) || !ReadIntegerElement(pdu, &m.errorStatus) ||
      !ReadIntegerElement(pdu, &m.errorIndex) || !pdu.ReadExpected(kTagSequence, &list))
    return false;
  while (!list.AtEnd()) {
    // More than kMaxVarbinds entries reject the whole message rather than truncating the list.
    if (m.varbinds.size() >= kMaxVarbinds) return false;
    BerReader entry, name, value;
    AgentVarbind vb;
    SnmpOid oid = SnmpOid::WithCapacity(kMaxOidLength);
    // A name with fewer than two sub-identifiers rejects the message; the value may carry any tag.
    if (!list.ReadExpected(kTagSequence, &entry) || !entry.ReadExpected(kTagOid, &name) ||
        !name.ReadOid(&oid) || oid.count < 2 || !entry.ReadElement(&vb.valueTag, &value))
      return false;
    vb.name.assign(oid.subIds.begin(), oid.subIds.begin() + oid.count);
    vb.value.assign(reinterpret_cast<const char*>(value.Data()), value.Left());
    m.varbinds.push_back(std::move(vb));
  }
  *out = std::move(m);
  return true;
}

std::vector<uint8_t> AgentMessage::Encode() const {
  // Sizes first, so that every length is known before it is written.
  std::vector<SnmpOid> names;
  // entryContent[i] keeps the content size of varbind i's sequence for the write loop.
  std::vector<size_t> entryContent;
  size_t listContent = 0;
  for (const AgentVarbind& vb : varbinds) {
    names.push_back(ToSnmpOid(vb.name));
    const size_t nameSize = BerWriter::OidSize(names.back());
    // OidSize returns 0 for a name that cannot be encoded; these checks also keep every size
    // within the 16-bit casts below.
    if (nameSize == 0 || vb.value.size() > kMaxDatagram) return {};
    entryContent.push_back(nameSize + ElementSize(vb.value.size()));
    listContent += ElementSize(entryContent.back());
    if (listContent > kMaxDatagram) return {};
  }
  if (community.size() > kMaxDatagram) return {};
  const size_t pduContent = BerWriter::IntegerSize(requestId) + BerWriter::IntegerSize(errorStatus) +
                            BerWriter::IntegerSize(errorIndex) + ElementSize(listContent);
  const size_t messageContent =
      BerWriter::IntegerSize(version) + ElementSize(community.size()) + ElementSize(pduContent);
  // Only the outermost size is compared with kMaxDatagram, since every inner size is smaller.
  if (ElementSize(messageContent) > kMaxDatagram) return {};

  std::vector<uint8_t> out(ElementSize(messageContent));
  BerWriter w(out.data(), out.size());
  w.PutHeader(kTagSequence, static_cast<uint16_t>(messageContent));
  w.PutInteger(kTagInteger, version);
  w.PutOctets(kTagOctets, reinterpret_cast<const uint8_t*>(community.data()),
              static_cast<uint16_t>(community.size()));
  w.PutHeader(pduTag, static_cast<uint16_t>(pduContent));
  w.PutInteger(kTagInteger, requestId);
  w.PutInteger(kTagInteger, errorStatus);
  w.PutInteger(kTagInteger, errorIndex);
  w.PutHeader(kTagSequence, static_cast<uint16_t>(listContent));
  for (size_t i = 0; i < varbinds.size(); ++i) {
    const AgentVarbind& vb = varbinds[i];
    w.PutHeader(kTagSequence, static_cast<uint16_t>(entryContent[i]));
    w.PutOid(names[i]);
    w.PutOctets(vb.valueTag, reinterpret_cast<const uint8_t*>(vb.value.data()),
                static_cast<uint16_t>(vb.value.size()));
  }
  // A writer error, or a written size that differs from the computed one, gives an empty result
  // rather than a partial message.
  if (!w.Ok() || w.Size() != out.size()) return {};
  return out;
}

AgentMessage AgentMessage::Response(int32_t status, int32_t index, std::vector<AgentVarbind> list) const {
  AgentMessage r;
  r.version = version;
  r.community = community;
  r.pduTag = kPduResponse;
  r.requestId = requestId;
  r.errorStatus = status;
  r.errorIndex = index;
  r.varbinds = std::move(list);
  return r;
}

}  // namespace dravenix::sim
