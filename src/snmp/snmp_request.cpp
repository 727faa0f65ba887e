/*
 * Joins a request message to its transport and target. Execute encodes and sends it once through a
 * new unicast exchange, then checks the decoded answer. The broadcast calls hand it to the member
 * broadcast exchange, which keeps the answers between runs.
 */
#include "snmp/snmp_request.h"

#include "snmp/unicast_exchange.h"

namespace dravenix::snmp {

void SnmpRequest::SetHeader(const char* communityText, int32_t pdu, int32_t transportKind, int32_t id) {
  RequestMessage::SetHeader(communityText, pdu, id);
  transport = transportKind;
}

void SnmpRequest::SetTarget(const char* addressText) { targetAddress = addressText ? addressText : ""; }

int SnmpRequest::Execute() {
  PrepareToSend();
  // Raised after PrepareToSend and before the exchange encodes, so the datagram carries the new id
  // and only an answer echoing that id is accepted.
  ++requestId;

  // The defaults of 2 s and 0 µs give 2000000 µs for each of the two steps.
  const int64_t wait = static_cast<int64_t>(timeoutSeconds) * 1000000 + timeoutMicroseconds;
  const int result = UnicastExchange(wait).Run(*this, transport, targetAddress);
  if (result != 0) return result;
  if (errorStatus != 0) return errorStatus;
  for (const auto& vb : varbinds) {
    // Get and GetNext answers may give a varbind any type, but any other PDU's answer must echo
    // the type sent.
    if (pduType != kPduGetRequest && pduType != kPduGetNextRequest && vb->responseType != vb->requestType)
      return DRAVENIX_SNMP_TYPE_MISMATCH;
    if (vb->requestType == kTagOctetString && vb->AnsweredTooLong()) return DRAVENIX_SNMP_OCTETS_TOO_LONG;
  }
  return 0;
}

int SnmpRequest::Broadcast(const char* destinationText, const char* localAddressText, int seconds) {
  if (transport == SNMP_TRANSPORT_IPX) return broadcast_.RunIpx(*this, destinationText, seconds);
  return broadcast_.RunIpv4(*this, destinationText, localAddressText, seconds, BroadcastExchange::Errors::Drop);
}

int SnmpRequest::BroadcastKeepErrors(const char* destinationText, const char* localAddressText, int seconds) {
  return broadcast_.RunIpv4(*this, destinationText, localAddressText, seconds, BroadcastExchange::Errors::Keep);
}

}  // namespace dravenix::snmp
