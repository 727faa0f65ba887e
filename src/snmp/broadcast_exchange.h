// The broadcast exchange: one request to every agent of a segment, every
// answer that arrives until the time limit. It owns its receive buffer and
// the answers of its last run; the request's varbinds take each answer in
// turn while it is decoded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/sockets.h"
#include "snmp/answer_bound.h"
#include "snmp/request_message.h"
#include "snmp/responder_result.h"

namespace dravenix::snmp {

class BroadcastExchange {
 public:
  static constexpr size_t kBufferSize = 1536;
  static constexpr size_t kReceiveCapacity = 1500;
  // The bounds on kept answers (answer_bound.h); the rest are dropped and counted.
  static constexpr size_t kMaxAnswers = AnswerBound::kMaxAnswers;
  static constexpr uint32_t kMaxAnswersPerSource = AnswerBound::kMaxAnswersPerSource;
  static constexpr uint32_t kMaxAnswersPerSharedSource = AnswerBound::kMaxAnswersPerSharedSource;

  enum class Errors { Drop, Keep };

  BroadcastExchange() = default;
  BroadcastExchange(const BroadcastExchange&) = delete;
  BroadcastExchange& operator=(const BroadcastExchange&) = delete;

  // Sends `message` from a local IPv4 address to `destinationText`, port 161,
  // and keeps every answer to it that arrives within `seconds`. Answers with
  // an error status are dropped, or kept with empty values. 1 when the socket
  // was prepared, 0 otherwise.
  int RunIpv4(RequestMessage& message, const char* destinationText, const char* localAddressText,
              int seconds, Errors errors);
  // The same over IPX to the network number in `destinationText`; answers
  // with an error status are dropped.
  int RunIpx(RequestMessage& message, const char* destinationText, int seconds);

  const std::vector<ResponderResult>& Answers() const { return answers_; }
  // Answers to the last run that were dropped for the bounds above.
  uint64_t DroppedAnswers() const { return dropped_; }
  // 0 done, 1 no answer with that index, 2 it holds more records than maxItems.
  int GetResponder(int index, ResponderItem* items, int maxItems) const;
  // Counts kept answers while a run goes on, for another thread to show progress.
  void SetAnswerCounter(std::atomic<int>* counter) { answerCounter_ = counter; }
  // While set, a run's wait ends early once *stop is true: the flag is looked
  // at least every kStopCheckMs. The flag's owner keeps it alive for as long
  // as the exchange may run.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  static constexpr uint32_t kStopCheckMs = 100;
  // While set, called on the collecting thread with each answer as soon as it
  // is kept (the answer is also kept in Answers()). What it throws ends the
  // run and is thrown from it.
  // With `keep` false the answers go to the hook only and Answers() stays
  // empty: a caller that takes each answer as it comes does not hold a
  // second copy of a /16 of them.
  using AnswerHook = std::function<void(const ResponderResult&)>;
  void SetAnswerHook(AnswerHook hook, bool keep = true) {
    hook_ = std::move(hook);
    keepAnswers_ = keep || !hook_;
  }

 private:
  void Begin(RequestMessage& message);
  template <typename Endpoint>
  void Collect(RequestMessage& message, platform::DatagramSocket& socket, uint32_t limitMs, Errors errors);

  uint8_t receiveBuffer_[kBufferSize] = {};
  std::vector<ResponderResult> answers_;
  uint64_t dropped_ = 0;
  std::atomic<int>* answerCounter_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  AnswerHook hook_;
  bool keepAnswers_ = true;
};

}  // namespace dravenix::snmp
