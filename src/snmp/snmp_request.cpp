#include "snmp/snmp_request.h"

#include <cstring>

namespace dravenix::snmp {

void SnmpRequest::SetHeader(const char* communityText, int32_t pdu, int32_t transportKind,
                            int32_t id) {
  const size_t n = communityText ? std::strlen(communityText) : 0;
  community = OctetBuffer::Copy(communityText, static_cast<uint16_t>(std::min<size_t>(n, 255)));
  pduType = pdu;
  transport = transportKind;
  requestId = id;
}

void SnmpRequest::SetTarget(const char* addressText) { targetAddress = addressText ? addressText : ""; }

void SnmpRequest::ClearVarbinds() { varbinds.clear(); }

int SnmpRequest::AddVarbinds(const VarbindRecord* records, int count) {
  for (int i = 0; i < count; ++i) {
    auto vb = std::make_unique<Varbind>();
    if (!vb->FromRecord(records[i])) return 0;
    varbinds.push_back(std::move(vb));
  }
  return 1;
}

int SnmpRequest::Execute() {
  version = 0;
  errorIndex = 0;
  errorStatus = 0;
  varbindCount = static_cast<uint32_t>(varbinds.size());
  ++requestId;

  int result = UnicastExchange();
  if (result != 0) return result;
  if (errorStatus != 0) return errorStatus;
  for (const auto& vb : varbinds) {
    if (pduType != kPduGetRequest && pduType != kPduGetNextRequest &&
        vb->responseType != vb->requestType)
      return DRAVENIX_SNMP_TYPE_MISMATCH;
    if (vb->requestType == kTagOctetString && vb->AnsweredTooLong())
      return DRAVENIX_SNMP_OCTETS_TOO_LONG;
  }
  return 0;
}

int SnmpRequest::GetVarbinds(VarbindRecord* records, int count) const {
  if (count < 0 || static_cast<size_t>(count) < varbinds.size()) return -1;
  for (size_t i = 0; i < varbinds.size(); ++i) varbinds[i]->ToRecord(records[i]);
  return 0;
}

}  // namespace dravenix::snmp
