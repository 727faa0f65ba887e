// One SNMPv1 message as a value (RFC 1157, section 4): the header, the
// community and the varbinds as they travel, with parsing and encoding and no
// sockets. The simulator answers with it and the tests build and read
// datagrams with it; a manager's request keeps the same header in typed
// slots that take an answer without allocating (request_message.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snmp/ber.h"

namespace dravenix::snmp {

// PDU tags (context-specific, constructed; RFC 1157 4.1).
constexpr uint8_t kPduTagGet = 0xA0;
constexpr uint8_t kPduTagGetNext = 0xA1;
constexpr uint8_t kPduTagResponse = 0xA2;
constexpr uint8_t kPduTagSet = 0xA3;

// Largest datagram a message is read from or encoded into.
constexpr size_t kMaxDatagram = 1500;
constexpr size_t kMaxMessageVarbinds = 128;

using Oid = std::vector<uint32_t>;

struct MessageVarbind {
  Oid name;
  uint8_t valueTag = 0x05;
  std::string value;  // content octets, as received or to be sent

  static MessageVarbind Integer(Oid name, int32_t v);
  static MessageVarbind Octets(Oid name, uint8_t tag, std::string bytes);
  // Value of an INTEGER varbind; false for another tag or a bad length.
  bool ReadInteger(int32_t* v) const;
};

struct Message {
  int32_t version = 0;
  std::string community;
  uint8_t pduTag = kPduTagGet;
  int32_t requestId = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::vector<MessageVarbind> varbinds;

  // False for anything that is not one well-formed Get, GetNext, Response
  // or Set message with at most kMaxMessageVarbinds varbinds.
  static bool Parse(const uint8_t* data, size_t size, Message* out);
  // The message in BER; empty when it would exceed kMaxDatagram or a name
  // cannot be encoded.
  std::vector<uint8_t> Encode() const;
  // A GetResponse to this message: same version, community and request id.
  Message Response(int32_t status, int32_t index, std::vector<MessageVarbind> list) const;
};

// A message up to its varbind list (RFC 1157 4.1): the header integers read
// with `ReadInt` (a manager reads them without sign, an agent with), the
// community and the list as readers bounded by their own content.
template <typename Int>
struct MessageFrame {
  Int version = 0;
  BerReader community;
  uint8_t pduTag = 0;
  Int requestId = 0;
  Int errorStatus = 0;
  Int errorIndex = 0;
  BerReader list;
};

// False when the bytes do not hold that shape (a 0-byte datagram included).
// Inline: the broadcast reads every answer's header through it.
template <typename Int, bool (BerReader::*ReadInt)(Int*)>
inline bool ReadMessageFrame(const uint8_t* bytes, size_t size, MessageFrame<Int>* f) {
  constexpr uint8_t kInteger = 0x02, kOctets = 0x04, kSequence = 0x30;
  auto integer = [](BerReader& r, Int* v) {
    BerReader content;
    return r.ReadExpected(kInteger, &content) && (content.*ReadInt)(v);
  };
  if (bytes == nullptr || size == 0) return false;
  BerReader datagram(bytes, size);
  BerReader message, pdu;
  return datagram.ReadExpected(kSequence, &message) && integer(message, &f->version) &&
         message.ReadExpected(kOctets, &f->community) && message.ReadElement(&f->pduTag, &pdu) &&
         integer(pdu, &f->requestId) && integer(pdu, &f->errorStatus) && integer(pdu, &f->errorIndex) &&
         pdu.ReadExpected(kSequence, &f->list);
}

}  // namespace dravenix::snmp
