// libFuzzer target: the broadcast answer store and GetResponder. Up to four
// arbitrary datagrams answer one broadcast of the search's objects; the real
// collection loop keeps them (sockets and clock are fakes, fake_datagrams.h).
// Each kept answer is then checked against the same datagram decoded on its
// own: every value lands in the item of its own varbind, only an over-long
// answer to an OCTET STRING is left out (its item untouched), and
// GetResponder writes items that stay inside their fields.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "broadcast_input.h"
#include "fake_datagrams.h"
#include "snmp/ber_decoder.h"
#include "snmp/snmp_request.h"

namespace {

using dravenix::snmp::BerDecoder;
using dravenix::snmp::ResponderResult;
using dravenix::snmp::SnmpRequest;
namespace fz = dravenix::fuzz;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void Prepare(SnmpRequest& request, bool ipx) {
  request.SetHeader("quidam", dravenix::snmp::kPduGetRequest,
                    ipx ? dravenix::snmp::SNMP_TRANSPORT_IPX : dravenix::snmp::SNMP_TRANSPORT_IP, fz::kRequestId);
  const std::vector<VarbindRecord> records = fz::AskedRecords();
  Check(request.AddVarbinds(records.data(), static_cast<int>(records.size())) == 1);
}

bool IsText(uint32_t type) {
  return type == DRAVENIX_TAG_OCTET_STRING || type == DRAVENIX_TAG_OBJECT_ID || type == DRAVENIX_TAG_IP_ADDRESS;
}

// Item j of GetResponder as the record gives it.
void CheckItem(const ResponderItem& item, const VarbindRecord& r) {
  Check(std::memchr(item.oid, 0, sizeof item.oid) != nullptr);
  Check(std::strncmp(item.oid, r.oid, sizeof item.oid - 1) == 0);
  Check(item.type == r.type && item.length == r.length);
  if (IsText(r.type)) {
    const size_t n = std::min<size_t>(r.length, sizeof item.value - 1);
    Check(std::memcmp(item.value, r.value, n) == 0 && item.value[n] == 0);
  } else {
    Check(item.value[0] == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> datagrams;
  const uint8_t flags = fz::SplitInput(data, size, &datagrams);
  const bool ipx = (flags & fz::kIpx) != 0;
  const bool keepErrors = !ipx && (flags & fz::kKeepErrors) != 0;

  std::vector<fz::FakeDatagram> queued;
  for (size_t i = 0; i < datagrams.size(); ++i)
    queued.push_back({datagrams[i], htonl(0x0A000001u + static_cast<uint32_t>(i))});
  fz::QueueDatagrams(std::move(queued));

  SnmpRequest request;
  Prepare(request, ipx);
  const int prepared = ipx ? request.Broadcast("00000000", nullptr, 1)
                           : keepErrors ? request.BroadcastKeepErrors("255.255.255.255", "10.0.0.254", 1)
                                        : request.Broadcast("255.255.255.255", "10.0.0.254", 1);
  Check(prepared == 1 && fz::SentDatagrams() == 1);

  // Which datagrams a broadcast keeps, and what each holds, from a decoder of its own.
  size_t responder = 0;
  for (const std::vector<uint8_t>& d : datagrams) {
    SnmpRequest alone;
    Prepare(alone, ipx);
    if (d.size() > SnmpRequest::kReceiveCapacity) continue;
    std::vector<uint8_t> exact(d);  // a heap copy of exactly its size, for ASan
    if (BerDecoder().Decode(alone, exact.data(), exact.size()) != 0) continue;
    if (alone.responseRequestId != alone.requestId) continue;
    if (alone.errorStatus != 0 && !keepErrors) continue;

    Check(responder < request.Responders().size());
    const ResponderResult& kept = request.Responders()[responder];
    const int index = static_cast<int>(responder++);
    Check(kept.errorStatus == alone.errorStatus);
    Check(std::memchr(kept.address, 0, sizeof kept.address) != nullptr);

    std::vector<VarbindRecord> expected;
    std::vector<size_t> itemOf;  // the varbind each expected record answers
    const size_t answered = std::min<size_t>(alone.decodedCount, alone.varbinds.size());
    for (size_t i = 0; i < answered; ++i) {
      const auto& vb = *alone.varbinds[i];
      if (alone.errorStatus == 0 && vb.requestType == DRAVENIX_TAG_OCTET_STRING && vb.AnsweredTooLong()) continue;
      VarbindRecord r{};
      vb.ToRecord(r);
      // An item carries the value of every integer kind in its length.
      if (alone.errorStatus == 0 && dravenix::snmp::IsIntegerKind(static_cast<uint32_t>(vb.responseType)))
        r.length = static_cast<uint32_t>(vb.responseInteger);
      if (alone.errorStatus != 0) {
        std::memset(r.value, 0, sizeof r.value);
        r.length = 0;
        r.type = static_cast<uint32_t>(vb.responseType);
      }
      expected.push_back(r);
      itemOf.push_back(i);
    }
    Check(kept.RecordCount() == expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
      const VarbindRecord got = kept.Record(j);
      Check(std::memcmp(&got, &expected[j], sizeof got) == 0);
    }

    // Items: too few is refused whole; otherwise each record fills the item
    // of its own varbind, and the items of skipped varbinds stay as they were.
    std::vector<ResponderItem> items(fz::kAskedCount + 1);
    std::memset(items.data(), 0xA5, items.size() * sizeof(ResponderItem));
    if (!expected.empty()) Check(request.GetResponder(index, items.data(), static_cast<int>(expected.size()) - 1) == 2);
    Check(request.GetResponder(index, items.data(), static_cast<int>(items.size())) == 0);
    Check(std::memchr(items[0].address, 0, sizeof items[0].address) != nullptr ||
          std::strlen(kept.address) >= sizeof items[0].address);
    Check(items[0].errorStatus == kept.errorStatus);
    std::vector<bool> written(items.size(), false);
    for (size_t j = 0; j < expected.size(); ++j) {
      Check(itemOf[j] < items.size());
      CheckItem(items[itemOf[j]], expected[j]);
      written[itemOf[j]] = true;
    }
    for (size_t j = 0; j < items.size(); ++j)
      if (!written[j]) Check(reinterpret_cast<const uint8_t*>(items[j].oid)[0] == 0xA5);
  }
  Check(responder == request.Responders().size());
  Check(request.GetResponder(static_cast<int>(responder), nullptr, 1) == 1);
  return 0;
}
