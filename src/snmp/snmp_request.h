// One SNMPv1 request with its variable bindings, its unicast exchange and
// the answers of a broadcast.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "snmp/snmp_oid.h"
#include "snmp/varbind.h"

namespace dravenix::snmp {

constexpr int32_t SNMP_TRANSPORT_IP = 2;
constexpr int32_t SNMP_TRANSPORT_IPX = 6;

constexpr int32_t kPduGetRequest = 0;
constexpr int32_t kPduGetNextRequest = 1;
constexpr int32_t kPduSetRequest = 3;

constexpr uint16_t kAgentPort = 161;
constexpr uint16_t kIpxAgentSocket = 0x900F;

// One answer kept by a broadcast. A search of a large network keeps
// thousands of answers, and full records would spend 776 bytes on each value
// of a few dozen: an answer keeps what it received, packed in one buffer (per
// record the type, the length, the value bytes up to the last non-zero one,
// and the name only when it is not the name asked), and gives full records
// back on demand.
class ResponderResult {
 public:
  // One record read in place; valid while the answer lives.
  struct View {
    uint32_t type = 0;
    uint32_t length = 0;
    const uint8_t* value = nullptr;  // valueBytes bytes; a record's other value bytes are 0
    size_t valueBytes = 0;
    const char* name = nullptr;  // nameLength bytes, not terminated
    size_t nameLength = 0;
    size_t varbind = 0;  // the index of the varbind it answers
    bool cut = false;    // the value was longer than a record holds and is cut
  };
  // The dotted names a broadcast asked, by varbind index, shared by its answers.
  using AskedNames = std::vector<std::string>;

  char address[24] = {};  // 21 characters of IPX text fit with their terminator
  int32_t errorStatus = 0;

  size_t RecordCount() const { return recordCount_; }
  // Record `index` (below RecordCount) as ToRecord wrote it into a zeroed record.
  VarbindRecord Record(size_t index) const;
  // The records in order: start with offset 0; false after the last.
  bool NextRecord(size_t& offset, View& view) const;

  // Building, by the broadcast: records are packed into a buffer that the
  // broadcast reuses, then kept at their size. `record` holds the converted
  // value; `ownName` is the received name when it is not the one asked.
  // `cut`: the value received was longer than the record holds.
  static void Pack(std::vector<uint8_t>& buffer, size_t varbindIndex, const VarbindRecord& record,
                   const std::string* ownName, bool cut = false);
  void Keep(const std::vector<uint8_t>& buffer, size_t count, std::shared_ptr<const AskedNames> askedNames);

 private:
  std::shared_ptr<const AskedNames> askedNames_;
  std::vector<uint8_t> packed_;
  uint32_t recordCount_ = 0;
};

class SnmpRequest {
 public:
  static constexpr size_t kBufferSize = 1536;
  static constexpr size_t kReceiveCapacity = 1500;
  // A broadcast keeps at most this many answers (every device of the largest
  // segment a search is built for, 65,536, answering once), and at most
  // kMaxAnswersPerSource from one address: a sender that floods answers
  // carrying the request id can neither grow memory without bound nor crowd
  // out the devices that answer after it. The rest are dropped and counted.
  static constexpr size_t kMaxAnswers = 65536;
  static constexpr uint32_t kMaxAnswersPerSource = 16;

  SnmpRequest() = default;
  virtual ~SnmpRequest() = default;
  SnmpRequest(const SnmpRequest&) = delete;
  SnmpRequest& operator=(const SnmpRequest&) = delete;

  void SetHeader(const char* communityText, int32_t pduType, int32_t transport, int32_t requestId);
  void SetTarget(const char* addressText);
  void ClearVarbinds();
  // 1 when every record was added (also for count < 1), 0 at the first that
  // does not convert; earlier ones stay added.
  int AddVarbinds(const VarbindRecord* records, int count);
  // One unicast request and answer: 0, the agent's error status (1 to 5), or
  // a negative code (DRAVENIX_SNMP_*).
  int Execute();
  // -1 when count is below the number of varbinds, else 0.
  int GetVarbinds(VarbindRecord* records, int count) const;

  // The unicast exchange behind Execute.
  int UnicastExchange();
  int SendWithTimeout(platform::DatagramSocket& socket, const uint8_t* bytes, size_t size,
                      const platform::Ipv4Endpoint& address);
  int SendWithTimeout(platform::DatagramSocket& socket, const uint8_t* bytes, size_t size,
                      const platform::IpxEndpoint& address);
  // Waits for one datagram until `deadline` (MonotonicMicroseconds); -1 when
  // the wait ends with nothing read or the receive fails, else the byte count.
  int ReceiveWithTimeout(platform::DatagramSocket& socket, uint8_t* buffer, size_t capacity,
                         platform::Ipv4Endpoint* from, int64_t deadline);
  int ReceiveWithTimeout(platform::DatagramSocket& socket, uint8_t* buffer, size_t capacity,
                         platform::IpxEndpoint* from, int64_t deadline);

  // One request broadcast from a local address; every answer that arrives
  // within `seconds` is kept in `responders`. 1 when the socket was
  // prepared, 0 otherwise. Answers with an error status are dropped.
  int Broadcast(const char* destinationText, const char* localAddressText, int seconds);
  // IPv4 only; answers with an error status are kept with empty values.
  int BroadcastKeepErrors(const char* destinationText, const char* localAddressText, int seconds);
  // While set, a broadcast's wait ends early once *stop is true: the flag is
  // looked at least every kStopCheckMs. The flag's owner keeps it alive
  // for as long as the request may broadcast.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  static constexpr uint32_t kStopCheckMs = 100;
  int ResponderCount() const { return static_cast<int>(responders.size()); }
  // Answers to the last broadcast that were dropped for the bounds above.
  uint64_t DroppedAnswers() const { return droppedAnswers_; }
  // 0 done, 1 no responder with that index, 2 it holds more records than maxItems.
  int GetResponder(int index, ResponderItem* items, int maxItems) const;

  const std::vector<std::unique_ptr<Varbind>>& Varbinds() const { return varbinds; }
  // Counts kept answers while a broadcast runs, for another thread to show progress.
  void SetAnswerCounter(std::atomic<int>* counter) { answerCounter_ = counter; }

  // Message header.
  int32_t version = 0;
  int32_t pduType = 0;
  uint32_t varbindCount = 0;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  int32_t requestId = 0;
  int32_t responsePduType = 0;
  int32_t responseRequestId = 0;
  // Varbind entries the last decoded answer carried; later varbinds hold
  // nothing of that answer.
  uint32_t decodedCount = 0;

  int32_t transport = SNMP_TRANSPORT_IP;
  std::string targetAddress;
  std::vector<std::unique_ptr<Varbind>> varbinds;
  uint8_t sendBuffer[kBufferSize] = {};
  uint8_t receiveBuffer[kBufferSize] = {};
  uint16_t encodedSize = 0;
  uint32_t sendSize = 0;
  std::vector<ResponderResult> responders;
  int32_t timeoutSeconds = 2;
  int32_t timeoutMicroseconds = 0;
  OctetBuffer community;

 private:
  int64_t WaitMicroseconds() const {
    return static_cast<int64_t>(timeoutSeconds) * 1000000 + timeoutMicroseconds;
  }
  template <typename Endpoint>
  int Exchange(platform::DatagramSocket& socket, const Endpoint& target);
  int BroadcastIpv4(const char* destinationText, const char* localAddressText, int seconds,
                    bool keepErrors);
  int BroadcastIpx(const char* destinationText, int seconds);
  template <typename Endpoint>
  void CollectAnswers(platform::DatagramSocket& socket, uint32_t limitMs, bool keepErrors);
  void PrepareBroadcast();

  std::atomic<int>* answerCounter_ = nullptr;
  uint64_t droppedAnswers_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace dravenix::snmp
