// libFuzzer target: arbitrary bytes as the answer to a GetRequest of a NULL,
// an INTEGER and an OCTET STRING varbind. Decoding must fail cleanly or give
// records that stay inside their fields, whatever the bytes. The same bytes
// as a message an agent receives: what parses encodes and parses back alike.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "snmp/ber_decoder.h"
#include "snmp/message.h"
#include "snmp/snmp_request.h"

namespace {

using dravenix::snmp::BerDecoder;
using dravenix::snmp::Message;
using dravenix::snmp::SnmpRequest;

VarbindRecord MakeRecord(const char* oid, uint32_t type, uint32_t length, const char* value) {
  VarbindRecord r{};
  std::strncpy(r.oid, oid, sizeof r.oid - 1);
  std::strncpy(reinterpret_cast<char*>(r.value), value, sizeof r.value - 1);
  r.length = length;
  r.type = type;
  return r;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool SameMessage(const Message& a, const Message& b) {
  if (a.version != b.version || a.community != b.community || a.pduTag != b.pduTag ||
      a.requestId != b.requestId || a.errorStatus != b.errorStatus || a.errorIndex != b.errorIndex ||
      a.varbinds.size() != b.varbinds.size())
    return false;
  for (size_t i = 0; i < a.varbinds.size(); ++i) {
    const auto& x = a.varbinds[i];
    const auto& y = b.varbinds[i];
    if (x.name != y.name || x.valueTag != y.valueTag || x.value != y.value) return false;
  }
  return true;
}

void ParseAsAgent(const uint8_t* data, size_t size) {
  Message m;
  if (!Message::Parse(data, size, &m)) return;
  const std::vector<uint8_t> again = m.Encode();
  if (again.empty()) return;  // a name the encoder refuses (first arcs past 1.39), or too large
  Message reread;
  Check(Message::Parse(again.data(), again.size(), &reread));
  Check(SameMessage(m, reread));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const VarbindRecord kRecords[3] = {
      MakeRecord("1.3.6.1.2.1.1.5.0", DRAVENIX_TAG_NULL, 0, ""),
      MakeRecord("1.3.6.1.2.1.1.3.0", DRAVENIX_TAG_INTEGER, 7, ""),
      MakeRecord("1.3.6.1.2.1.1.6.0", DRAVENIX_TAG_OCTET_STRING, 3, "lab"),
  };
  SnmpRequest request;
  request.SetHeader("quidam", 0, dravenix::snmp::SNMP_TRANSPORT_IP, 200);
  Check(request.AddVarbinds(kRecords, 3) == 1);

  int32_t id = 0;
  const bool hasHeader = BerDecoder::PeekRequestId(data, size, &id);
  const int result = BerDecoder().Decode(request, data, size);
  Check(result == 0 || result == dravenix::snmp::kCodecFailed);
  Check(result != 0 || hasHeader);

  // Records are read after a failure too: a partial answer must be just as safe.
  VarbindRecord out[3];
  std::memset(out, 0xA5, sizeof out);
  Check(request.GetVarbinds(out, 3) == 0);
  for (const VarbindRecord& r : out) {
    Check(std::memchr(r.oid, 0, sizeof r.oid) != nullptr);
    if (r.type == DRAVENIX_TAG_OCTET_STRING) Check(r.length < sizeof r.value && r.value[r.length] == 0);
    if (r.type == DRAVENIX_TAG_OBJECT_ID || r.type == DRAVENIX_TAG_IP_ADDRESS)
      Check(r.length < sizeof r.value && std::strlen(reinterpret_cast<const char*>(r.value)) == r.length);
  }
  ParseAsAgent(data, size);
  return 0;
}
