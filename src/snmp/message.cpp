/*
 * Converts between SNMPv1 datagrams and the Message value. Parse reads the header through
 * ReadMessageFrame, keeps only Get, GetNext, Response and Set PDUs, then walks the varbind list
 * one entry at a time, copying each name and its raw value bytes. Encode works in two passes: it
 * first computes every nested content length, then writes headers and contents into a buffer of
 * exactly that size. MessageVarbind holds values as content octets only, so Integer encodes and
 * strips the tag and length, and ReadInteger decodes them back.
 */
#include "snmp/message.h"

#include <utility>

namespace dravenix::snmp {
namespace {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctets = 0x04;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kSequence = 0x30;
constexpr uint16_t kMaxOidLength = 128;

SnmpOid ToSnmpOid(const Oid& oid) {
  SnmpOid s;
  // subIds gets one zero past count, matching the layout WithCapacity and FromDotted leave.
  s.count = s.capacity = static_cast<uint16_t>(oid.size());
  s.subIds = oid;
  s.subIds.push_back(0);
  return s;
}

size_t ElementSize(size_t content) {
  // Tag byte, the length field as BerWriter sizes it, then the content. The uint16_t cast stays in
  // range because callers bound content by kMaxDatagram first.
  return 1 + BerWriter::LengthFieldSize(static_cast<uint16_t>(content)) + content;
}

}  // namespace

MessageVarbind MessageVarbind::Integer(Oid name, int32_t v) {
  uint8_t bytes[8];
  BerWriter w(bytes, sizeof bytes);
  w.PutInteger(kInteger, v);
  MessageVarbind vb;
  vb.name = std::move(name);
  vb.valueTag = kInteger;
  // Drops the tag byte and the one-byte length, so value keeps only the content octets.
  vb.value.assign(reinterpret_cast<const char*>(bytes) + 2, w.Size() - 2);
  return vb;
}

MessageVarbind MessageVarbind::Octets(Oid name, uint8_t tag, std::string bytes) {
  MessageVarbind vb;
  vb.name = std::move(name);
  vb.valueTag = tag;
  vb.value = std::move(bytes);
  return vb;
}

bool MessageVarbind::ReadInteger(int32_t* v) const {
  if (valueTag != kInteger) return false;
  BerReader r(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  return r.ReadSigned(v);
}

bool Message::Parse(const uint8_t* data, size_t size, Message* out) {
  // Anything longer than the largest datagram is refused before any byte is read.
  if (size > kMaxDatagram) return false;
  MessageFrame<int32_t> f;
  if (!ReadMessageFrame<int32_t, &BerReader::ReadSigned>(data, size, &f)) return false;
  // Built apart from out, so a failing parse leaves the caller's message unchanged.
  Message m;
  m.pduTag = f.pduTag;
  // PDUs are context-specific constructed tags 0 to 4; a trap (4) has another shape.
  if (m.pduTag < kPduTagGet || m.pduTag > kPduTagSet) return false;
  m.version = f.version;
  m.requestId = f.requestId;
  m.errorStatus = f.errorStatus;
  m.errorIndex = f.errorIndex;
  m.community.assign(reinterpret_cast<const char*>(f.community.Data()), f.community.Left());
  while (!f.list.AtEnd()) {
    // Checked before each entry, so entry 129 fails the whole parse.
    if (m.varbinds.size() >= kMaxMessageVarbinds) return false;
    BerReader entry, name, value;
    MessageVarbind vb;
    SnmpOid oid = SnmpOid::WithCapacity(kMaxOidLength);
    // Any malformed entry, or a name of fewer than two sub-identifiers, rejects the whole message.
    if (!f.list.ReadExpected(kSequence, &entry) || !entry.ReadExpected(kObjectId, &name) ||
        !name.ReadOid(&oid) || oid.count < 2 || !entry.ReadElement(&vb.valueTag, &value))
      return false;
    // Only the first count sub-identifiers are kept; the spare capacity slots are dropped.
    vb.name.assign(oid.subIds.begin(), oid.subIds.begin() + oid.count);
    vb.value.assign(reinterpret_cast<const char*>(value.Data()), value.Left());
    m.varbinds.push_back(std::move(vb));
  }
  *out = std::move(m);
  return true;
}

std::vector<uint8_t> Message::Encode() const {
  // Sizes first, so that every length is known before it is written.
  std::vector<SnmpOid> names;
  // entryContent[i] is the content size of varbind i's SEQUENCE, reused when its header is
  // written.
  std::vector<size_t> entryContent;
  size_t listContent = 0;
  for (const MessageVarbind& vb : varbinds) {
    names.push_back(ToSnmpOid(vb.name));
    const size_t nameSize = BerWriter::OidSize(names.back());
    // An OidSize of 0 marks a name that cannot be encoded.
    if (nameSize == 0 || vb.value.size() > kMaxDatagram) return {};
    entryContent.push_back(nameSize + ElementSize(vb.value.size()));
    listContent += ElementSize(entryContent.back());
    // Checking the running total at every entry keeps each later uint16_t length cast in range.
    if (listContent > kMaxDatagram) return {};
  }
  if (community.size() > kMaxDatagram) return {};
  const size_t pduContent = BerWriter::IntegerSize(requestId) + BerWriter::IntegerSize(errorStatus) +
                            BerWriter::IntegerSize(errorIndex) + ElementSize(listContent);
  const size_t messageContent =
      BerWriter::IntegerSize(version) + ElementSize(community.size()) + ElementSize(pduContent);
  if (ElementSize(messageContent) > kMaxDatagram) return {};

  std::vector<uint8_t> out(ElementSize(messageContent));
  BerWriter w(out.data(), out.size());
  w.PutHeader(kSequence, static_cast<uint16_t>(messageContent));
  w.PutInteger(kInteger, version);
  w.PutOctets(kOctets, reinterpret_cast<const uint8_t*>(community.data()),
              static_cast<uint16_t>(community.size()));
  w.PutHeader(pduTag, static_cast<uint16_t>(pduContent));
  w.PutInteger(kInteger, requestId);
  w.PutInteger(kInteger, errorStatus);
  w.PutInteger(kInteger, errorIndex);
  w.PutHeader(kSequence, static_cast<uint16_t>(listContent));
  for (size_t i = 0; i < varbinds.size(); ++i) {
    const MessageVarbind& vb = varbinds[i];
    w.PutHeader(kSequence, static_cast<uint16_t>(entryContent[i]));
    w.PutOid(names[i]);
    w.PutOctets(vb.valueTag, reinterpret_cast<const uint8_t*>(vb.value.data()),
                static_cast<uint16_t>(vb.value.size()));
  }
  // The writer must have succeeded and filled exactly the computed size; otherwise the result is
  // empty.
  if (!w.Ok() || w.Size() != out.size()) return {};
  return out;
}

Message Message::Response(int32_t status, int32_t index, std::vector<MessageVarbind> list) const {
  Message r;
  r.version = version;
  r.community = community;
  r.pduTag = kPduTagResponse;
  r.requestId = requestId;
  r.errorStatus = status;
  r.errorIndex = index;
  r.varbinds = std::move(list);
  return r;
}

}  // namespace dravenix::snmp
