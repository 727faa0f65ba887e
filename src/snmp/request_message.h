// A manager's SNMPv1 message: the header it sends, the varbinds it asks
// (each with room for its answer) and the header of the answer decoded into
// it. No sockets: the exchanges send it and decode their answers into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dravenix.h"
#include "snmp/snmp_oid.h"
#include "snmp/varbind.h"

namespace dravenix::snmp {

constexpr int32_t kPduGetRequest = 0;
constexpr int32_t kPduGetNextRequest = 1;
constexpr int32_t kPduSetRequest = 3;

// The codec's failure: a message that cannot be encoded or decoded, or an
// address text that cannot be read. Its own number, so that it is never
// taken for an agent's error status (genErr is 5).
constexpr int kCodecFailed = DRAVENIX_SNMP_CODEC_FAILED;

class RequestMessage {
 public:
  RequestMessage() = default;
  virtual ~RequestMessage() = default;
  RequestMessage(const RequestMessage&) = delete;
  RequestMessage& operator=(const RequestMessage&) = delete;
  RequestMessage(RequestMessage&&) = default;
  RequestMessage& operator=(RequestMessage&&) = default;

  // The community text's bytes (without its terminator), PDU type and request id.
  void SetHeader(const char* communityText, int32_t pduType, int32_t requestId);
  void ClearVarbinds();
  // 1 when every record was added (also for count < 1), 0 at the first that
  // does not convert; earlier ones stay added.
  int AddVarbinds(const VarbindRecord* records, int count);
  // -1 when count is below the number of varbinds, else 0.
  int GetVarbinds(VarbindRecord* records, int count) const;
  const std::vector<std::unique_ptr<Varbind>>& Varbinds() const { return varbinds; }
  // Before a send: version, error status and index 0, every varbind sent.
  void PrepareToSend();

  // Sent header.
  int32_t version = 0;
  int32_t pduType = 0;
  uint32_t varbindCount = 0;
  int32_t errorStatus = 0;  // the answer's, once one was decoded
  int32_t errorIndex = 0;   // the answer's, once one was decoded
  int32_t requestId = 0;
  // Answer header.
  int32_t responsePduType = 0;
  int32_t responseRequestId = 0;
  // Varbind entries the last decoded answer carried; later varbinds hold
  // nothing of that answer.
  uint32_t decodedCount = 0;

  OctetBuffer community;
  std::vector<std::unique_ptr<Varbind>> varbinds;
};

}  // namespace dravenix::snmp
