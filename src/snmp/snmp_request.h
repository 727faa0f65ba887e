// The request object callers build on their stack: a manager's message with
// a transport and a target, run through a unicast exchange (Execute) or a
// broadcast exchange (Broadcast), whose answers it keeps until the next one.
// It only puts the pieces together: the message, its codec and both
// exchanges stand on their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "snmp/broadcast_exchange.h"
#include "snmp/request_message.h"
#include "snmp/transport.h"

namespace dravenix::snmp {

class SnmpRequest : public RequestMessage {
 public:
  static constexpr size_t kBufferSize = BroadcastExchange::kBufferSize;
  static constexpr size_t kReceiveCapacity = BroadcastExchange::kReceiveCapacity;
  static constexpr size_t kMaxAnswers = BroadcastExchange::kMaxAnswers;
  static constexpr uint32_t kMaxAnswersPerSource = BroadcastExchange::kMaxAnswersPerSource;

  SnmpRequest() = default;

  void SetHeader(const char* communityText, int32_t pduType, int32_t transport, int32_t requestId);
  void SetTarget(const char* addressText);
  // One unicast request and answer, with the request id raised first: 0, the
  // agent's error status (1 to 5), or a negative code (DRAVENIX_SNMP_*, kCodecFailed).
  int Execute();

  // One request broadcast from a local address; every answer that arrives
  // within `seconds` is kept. 1 when the socket was prepared, 0 otherwise.
  // Answers with an error status are dropped.
  int Broadcast(const char* destinationText, const char* localAddressText, int seconds);
  // IPv4 only; answers with an error status are kept with empty values.
  int BroadcastKeepErrors(const char* destinationText, const char* localAddressText, int seconds);
  int ResponderCount() const { return static_cast<int>(broadcast_.Answers().size()); }
  const std::vector<ResponderResult>& Responders() const { return broadcast_.Answers(); }
  uint64_t DroppedAnswers() const { return broadcast_.DroppedAnswers(); }
  // While set, a broadcast's wait ends early once *stop is true (see
  // BroadcastExchange::SetStopFlag).
  void SetStopFlag(const std::atomic<bool>* stop) { broadcast_.SetStopFlag(stop); }
  // 0 done, 1 no responder with that index, 2 it holds more records than maxItems.
  int GetResponder(int index, ResponderItem* items, int maxItems) const {
    return broadcast_.GetResponder(index, items, maxItems);
  }
  void SetAnswerCounter(std::atomic<int>* counter) { broadcast_.SetAnswerCounter(counter); }
  // Each broadcast answer as it is kept (see BroadcastExchange::SetAnswerHook).
  void SetAnswerHook(BroadcastExchange::AnswerHook hook, bool keep = true) {
    broadcast_.SetAnswerHook(std::move(hook), keep);
  }

  int32_t transport = SNMP_TRANSPORT_IP;
  std::string targetAddress;
  // The wait of each of the unicast exchange's two steps.
  int32_t timeoutSeconds = 2;
  int32_t timeoutMicroseconds = 0;

 private:
  BroadcastExchange broadcast_;
};

}  // namespace dravenix::snmp
