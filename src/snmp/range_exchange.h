// The range exchange: one request to every address of a list of address
// blocks by unicast, from one socket, sent at a set pace while the answers
// are collected, and sent again to the addresses that stayed silent.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "snmp/request_message.h"
#include "snmp/varbind_record.h"

namespace dravenix::snmp {

// Addresses first to last, host order, both included.
struct AddressBlock {
  uint32_t first = 0;
  uint32_t last = 0;
  uint64_t Size() const { return static_cast<uint64_t>(last) - first + 1; }
};

// Progress another thread may read while a run goes on; each may be null.
struct RangeCounters {
  std::atomic<uint64_t>* total = nullptr;     // requests the first round sends
  std::atomic<uint64_t>* asked = nullptr;     // requests sent so far, every round
  std::atomic<uint64_t>* answered = nullptr;  // addresses that answered
};

struct RangeSettings {
  std::vector<AddressBlock> blocks;
  uint32_t rate = 1000;  // datagrams per second
  int waitSeconds = 2;   // collected after each round's last send
  int retries = 0;       // further rounds to the addresses still silent
  const std::atomic<bool>* stop = nullptr;  // set: the run ends at its next turn
  RangeCounters counters;
};

struct RangeStats {
  bool opened = false;      // false: no socket, nothing sent
  uint64_t sent = 0;        // datagrams sent
  uint64_t unsent = 0;      // the system refused them three times
  uint64_t answered = 0;    // addresses that answered, each once
  uint64_t repeated = 0;    // further answers from an address that had answered
  uint64_t strays = 0;      // answers from outside the blocks, or to another request
  uint64_t errors = 0;      // answers with an error status (left out)
  bool stopped = false;     // the stop flag ended the run
};

class RangeExchange {
 public:
  // An answer's bindings as records, one per varbind asked, in order; a
  // binding the answer lacks, or an octet value longer than a record holds,
  // stays zeroed. Called on the running thread.
  using AnswerSink = std::function<void(uint32_t fromHostOrder, const VarbindRecord* records, size_t count)>;

  RangeExchange() = default;
  RangeExchange(const RangeExchange&) = delete;
  RangeExchange& operator=(const RangeExchange&) = delete;

  // Sends `message` to port 161 of every address of the blocks. Answers to
  // it with error status 0 go to `sink`, the first from each address only.
  RangeStats Run(RequestMessage& message, const RangeSettings& settings, const AnswerSink& sink);

  static constexpr size_t kBufferSize = 1536;

 private:
  uint8_t receiveBuffer_[kBufferSize] = {};
};

}  // namespace dravenix::snmp
