/*
 * Fills and reads back a RequestMessage's header and varbinds. Varbind's own methods convert each
 * varbind from and to a VarbindRecord, and PrepareToSend resets the sent header before encoding.
 */
#include "snmp/request_message.h"

#include <algorithm>
#include <cstring>

namespace dravenix::snmp {

void RequestMessage::SetHeader(const char* communityText, int32_t pdu, int32_t id) {
  const size_t n = communityText ? std::strlen(communityText) : 0;
  // A null text gives an empty community, and longer text is cut to 255 bytes.
  community = OctetBuffer::Copy(communityText, static_cast<uint16_t>(std::min<size_t>(n, 255)));
  pduType = pdu;
  requestId = id;
}

void RequestMessage::ClearVarbinds() { varbinds.clear(); }

int RequestMessage::AddVarbinds(const VarbindRecord* records, int count) {
  for (int i = 0; i < count; ++i) {
    auto vb = std::make_unique<Varbind>();
    if (!vb->FromRecord(records[i])) return 0;
    varbinds.push_back(std::move(vb));
  }
  return 1;
}

int RequestMessage::GetVarbinds(VarbindRecord* records, int count) const {
  if (count < 0 || static_cast<size_t>(count) < varbinds.size()) return -1;
  for (size_t i = 0; i < varbinds.size(); ++i) varbinds[i]->ToRecord(records[i]);
  return 0;
}

void RequestMessage::PrepareToSend() {
  version = 0;
  errorIndex = 0;
  errorStatus = 0;
  // The count sent is taken from the list as it stands now.
  varbindCount = static_cast<uint32_t>(varbinds.size());
}

}  // namespace dravenix::snmp
