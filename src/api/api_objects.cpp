// The face's raw objects: unicast exchanges, broadcasts, communities,
// sockets and the meanings of result codes.
#include <cstring>
#include <memory>

#include "api/dravenix_api.h"
#include "discovery/device_protocol.h"
#include "discovery/fan_out.h"
#include "exports/result_codes.h"
#include "platform/address_rules.h"
#include "platform/ipv4_text.h"
#include "platform/local_addresses.h"
#include "platform/sockets.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

// Compilation fails if the face's first read id ever differs from the one the library's own reads
// start from.
static_assert(dravenix::api::kReadRequestId == dravenix::discovery::kReadRequestId,
              "the face starts where the library's own reads start");

namespace dravenix::api {
namespace {

using snmp::SnmpRequest;

// Integer kinds take the decoded integer, and octet kinds take every byte held. An object-id value
// is read as the varbind's second id text, while the name is its first.
Object FromVarbind(const snmp::Varbind& vb) {
  Object o;
  o.oid = vb.OidText(0);
  o.type = static_cast<uint32_t>(vb.responseType);
  if (snmp::IsIntegerKind(o.type)) o.integer = vb.responseInteger;
  if (snmp::IsOctetKind(o.type) && vb.responseOctets) {
    const uint8_t* p = vb.responseOctets->data.data();
    o.octets.assign(p, p + vb.responseOctets->HeldLength());  // the whole value, past what a record holds
  }
  if (o.type == snmp::kTagObjectId) o.oidValue = vb.OidText(1);
  return o;
}

// A broadcast item: integer kinds carry their value in the length, IpAddress
// values are dotted text.
Object FromItem(const ResponderItem& item) {
  Object o;
  o.oid = item.oid;
  o.type = item.type;
  switch (item.type) {
    case snmp::kTagBoolean:
    case snmp::kTagInteger:
    case snmp::kTagCounter:
    case snmp::kTagGauge:
    case snmp::kTagTimeTicks:
      // The length is reinterpreted as signed, so a length of 4294967295 comes back as -1.
      o.integer = static_cast<int32_t>(item.length);
      break;
    case snmp::kTagOctetString:
      // Octet strings are cut to 255 bytes, however long the item says it is.
      o.octets.assign(item.value, item.value + std::min<uint32_t>(item.length, 255));
      break;
    case snmp::kTagIpAddress: {
      unsigned a, b, c, d;
      // When fewer than four numbers are read, octets stay empty.
      if (std::sscanf(reinterpret_cast<const char*>(item.value), "%u.%u.%u.%u", &a, &b, &c, &d) == 4)
        o.octets = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                    static_cast<uint8_t>(d)};
      break;
    }
    case snmp::kTagObjectId:
      o.oidValue = reinterpret_cast<const char*>(item.value);
      break;
    default:
      // Of the remaining types, only Null counts as a known value; every other one is left unread.
      o.valueKnown = item.type == snmp::kTagNull;
      break;
  }
  return o;
}

// A value to send as the request's record; false when it cannot be carried.
bool ToRecord(const Object& o, VarbindRecord* r) {
  *r = snmp::NamedRecord(o.oid.c_str(), o.type);
  // The name must leave room for its NUL in the record's fixed field; this check runs only after
  // NamedRecord has already written into the record.
  if (o.oid.size() >= sizeof r->oid) return false;
  if (snmp::IsIntegerKind(o.type)) {
    // Integers travel in the length field, mirroring FromItem: -1 is stored as 4294967295.
    r->length = static_cast<uint32_t>(o.integer);
    return true;
  }
  if (o.type == snmp::kTagObjectId) {
    if (o.oidValue.size() >= sizeof r->value) return false;
    // The copy includes the NUL, while the length excludes it.
    std::memcpy(r->value, o.oidValue.c_str(), o.oidValue.size() + 1);
    r->length = static_cast<uint32_t>(o.oidValue.size());
    return true;
  }
  if (o.type == snmp::kTagOctetString || o.type == snmp::kTagIpAddress || o.type == snmp::kTagOpaque) {
    // Up to 255 octets are copied, with no terminator added.
    if (o.octets.size() > 255) return false;
    std::memcpy(r->value, o.octets.data(), o.octets.size());
    r->length = static_cast<uint32_t>(o.octets.size());
    return true;
  }
  // Null needs no value; any other type cannot be sent.
  return o.type == snmp::kTagNull;
}

exports::ResultFamily FamilyOf(Family f) {
  switch (f) {
    case Family::kSnmp: return exports::ResultFamily::Snmp;
    case Family::kSearch: return exports::ResultFamily::Search;
    case Family::kAttribute: return exports::ResultFamily::Attribute;
    case Family::kHostName: return exports::ResultFamily::HostName;
    case Family::kDiagnosis: return exports::ResultFamily::Diagnosis;
    case Family::kDiagnosisCode: return exports::ResultFamily::DiagnosisCode;
    case Family::kDiagnosisType: return exports::ResultFamily::DiagnosisType;
    case Family::kTool: return exports::ResultFamily::Tool;
  }
  // Reached only by a value outside the enumeration, which then falls back to the SNMP family.
  return exports::ResultFamily::Snmp;
}

}  // namespace

// Sockets are started for the session's lifetime and stopped when it ends.
SocketsSession::SocketsSession() { platform::SocketsStart(); }
SocketsSession::~SocketsSession() { platform::SocketsStop(); }

std::string ReadCommunity() { return snmp::ReadCommunity(); }
std::string WriteCommunity() { return snmp::WriteCommunity(); }
void SetReadCommunity(const std::string& community) { snmp::SetReadCommunity(community); }
void SetWriteCommunity(const std::string& community) { snmp::SetWriteCommunity(community); }

std::string Meaning(Family family, int code) { return exports::ResultText(FamilyOf(family), code); }

SettingsFault CheckDeviceSettings(const uint32_t* address, const uint32_t* mask, const uint32_t* gateway,
                                  bool zeroMaskAllowed, uint32_t deviceAddress) {
  platform::DeviceSettings s;
  s.withAddress = address != nullptr;
  // When no address is being set, the check still receives the device's current one; an absent
  // mask or gateway is passed as 0 with its with-flag cleared.
  s.address = address != nullptr ? *address : deviceAddress;
  s.withMask = mask != nullptr;
  s.mask = mask != nullptr ? *mask : 0;
  s.withGateway = gateway != nullptr;
  s.gateway = gateway != nullptr ? *gateway : 0;
  s.zeroMaskAllowed = zeroMaskAllowed;
  const platform::AddressVerdict v = platform::CheckDeviceSettings(s);
  SettingsFault out;
  if (v.ok()) return out;
  // Any field other than address or mask is reported as the gateway.
  out.field = v.field == platform::AddressField::kAddress ? SettingsField::kAddress
              : v.field == platform::AddressField::kMask  ? SettingsField::kMask
                                                          : SettingsField::kGateway;
  out.reason = platform::AddressFaultText(v.fault);
  return out;
}

bool ClassMismatch(uint32_t address, uint32_t mask) { return platform::ClassMismatch(address, mask); }

bool ReadStrictIpv4(const std::string& text, uint32_t* hostOrder) {
  // A NUL inside the text would end it early for the reader.
  return text.find('\0') == std::string::npos &&
         platform::ReadIpv4(text.c_str(), platform::Ipv4Reading::kStrict, hostOrder);
}

std::string Ipv4Text(uint32_t hostOrder) { return platform::FormatIpv4(hostOrder); }

std::string MacText(const std::vector<uint8_t>& bytes) {
  // Any size other than six bytes yields an empty string.
  return bytes.size() == 6 ? discovery::FormatMac(bytes.data()) : std::string();
}

const DeviceObjects& Objects() {
  // Built once, on the first call; C++ guarantees that this static is initialised only once, even
  // when several threads call at the same time.
  static const DeviceObjects objects{discovery::oid::kSysName, discovery::oid::kIfPhysAddress1,
                                     discovery::oid::kAddress, discovery::oid::kMask,
                                     discovery::oid::kGateway, discovery::oid::kMethod};
  return objects;
}

bool IsIntegerType(uint32_t type) { return snmp::IsIntegerKind(type); }

// A single request is reused for every call on the agent. Run replaces only the PDU type and the
// varbinds, so the header, target and timeouts set by the constructor carry over.
struct Agent::Exchange {
  SnmpRequest request;
  int retries = 0;

  Reply Run(int32_t pdu, const std::vector<VarbindRecord>& records) {
    Reply reply;
    request.pduType = pdu;
    request.ClearVarbinds();
    if (!request.AddVarbinds(records.data(), static_cast<int>(records.size()))) {
      reply.result = DRAVENIX_SNMP_ENCODE_FAILED;
      return reply;
    }
    // Only a missing answer is retried. With retries = 2: tries 1 and 2 continue, and try 3 breaks
    // because 3 > 2, so at most three attempts are made; with 0, exactly one.
    for (reply.tries = 1;; ++reply.tries) {
      reply.result = request.Execute();
      if (reply.result != DRAVENIX_SNMP_NO_ANSWER || reply.tries > retries) break;
    }
    reply.errorIndex = request.errorIndex;
    // The error index is always copied, but objects are only read on success.
    if (reply.result == 0)
      for (const auto& vb : request.Varbinds()) reply.objects.push_back(FromVarbind(*vb));
    return reply;
  }
};

Agent::Agent(const AgentOptions& options) : exchange_(std::make_unique<Exchange>()) {
  // The id is counted up before each request: the first carries firstRequestId + 1.
  exchange_->request.SetHeader(options.community.c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP,
                               options.firstRequestId);
  exchange_->request.SetTarget(options.address.c_str());
  exchange_->request.timeoutSeconds = options.timeoutSeconds;
  exchange_->request.timeoutMicroseconds = options.timeoutMicroseconds;
  exchange_->retries = options.retries;
}

Agent::~Agent() = default;

Reply Agent::Get(const std::vector<std::string>& oids) {
  std::vector<VarbindRecord> records;
  for (const std::string& oid : oids) records.push_back(snmp::NamedRecord(oid.c_str()));
  return exchange_->Run(snmp::kPduGetRequest, records);
}

Reply Agent::GetNext(const std::string& oid) {
  return exchange_->Run(snmp::kPduGetNextRequest, {snmp::NamedRecord(oid.c_str())});
}

// Every value is converted before anything is sent; if one cannot be carried, the call returns
// DRAVENIX_SNMP_ENCODE_FAILED and no request goes out.
Reply Agent::Set(const std::vector<Object>& values) {
  std::vector<VarbindRecord> records(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (!ToRecord(values[i], &records[i])) {
      Reply reply;
      reply.result = DRAVENIX_SNMP_ENCODE_FAILED;
      return reply;
    }
  }
  return exchange_->Run(snmp::kPduSetRequest, records);
}

namespace {

// What one local address's worker leaves: its request, holding the answers.
struct BroadcastSlot {
  // Each worker allocates its own request so the answers outlive the worker. `prepared` holds the
  // broadcast's result, and a nonzero value counts as sent.
  std::unique_ptr<SnmpRequest> request;
  int prepared = 0;
};

Responder ResponderOf(const SnmpRequest& request, int index, size_t asked) {
  Responder out;
  // The vector always has at least one item, so items[0] exists even when no objects were asked.
  std::vector<ResponderItem> items(std::max<size_t>(asked, 1));
  // On failure, the Responder comes back with an empty address, which the caller then drops.
  if (request.GetResponder(index, items.data(), static_cast<int>(asked)) != 0) return out;
  const snmp::ResponderResult& answer = request.Responders()[static_cast<size_t>(index)];
  out.address.assign(items[0].address, strnlen(items[0].address, sizeof items[0].address));
  out.errorStatus = items[0].errorStatus;
  out.answered = answer.RecordCount();
  // Items of objects the answer holds no value for stay unwritten (empty name).
  std::vector<bool> cut(asked, false);
  size_t offset = 0;
  snmp::ResponderResult::View view;
  // Cut flags are gathered from the answer's records by varbind index; an index past the asked
  // objects is ignored.
  while (answer.NextRecord(offset, view))
    if (view.varbind < cut.size()) cut[view.varbind] = view.cut;
  for (size_t k = 0; k < asked; ++k) {
    // A default object keeps positions aligned, so object k always belongs to asked oid k.
    if (items[k].oid[0] == '\0') {
      out.objects.emplace_back();
      continue;
    }
    out.objects.push_back(FromItem(items[k]));
    out.objects.back().cut = cut[k];
  }
  return out;
}

}  // namespace

std::vector<BroadcastFrom> Broadcast(const BroadcastOptions& options) {
  std::vector<VarbindRecord> records;
  for (const std::string& oid : options.oids) records.push_back(snmp::NamedRecord(oid.c_str()));
  const auto slots = discovery::RunPerAddress<BroadcastSlot>(
      options.localAddresses, [&options, &records](const std::string& local, BroadcastSlot& slot) {
        slot.request = std::make_unique<SnmpRequest>();
        SnmpRequest& request = *slot.request;
        request.SetHeader(options.community.c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP,
                          options.firstRequestId);
        request.AddVarbinds(records.data(), static_cast<int>(records.size()));
        // The same counter pointer is handed to every worker.
        if (options.answerCount != nullptr) request.SetAnswerCounter(options.answerCount);
        slot.prepared = options.keepErrors
                            ? request.BroadcastKeepErrors("255.255.255.255", local.c_str(), options.waitSeconds)
                            : request.Broadcast("255.255.255.255", local.c_str(), options.waitSeconds);
      });

  std::vector<BroadcastFrom> out;
  for (size_t k = 0; k < slots.size(); ++k) {
    const auto& slot = slots[k];
    BroadcastFrom from;
    from.localAddress = options.localAddresses[k];
    // A broadcast counts as sent only if its worker did not fail, its request exists and the
    // broadcast call returned nonzero; otherwise the entry carries no responders and no dropped
    // count.
    from.sent = slot.failure == nullptr && slot.result.request != nullptr && slot.result.prepared != 0;
    if (from.sent) from.droppedAnswers = slot.result.request->DroppedAnswers();
    if (from.sent)
      for (int i = 0; i < slot.result.request->ResponderCount(); ++i) {
        Responder r = ResponderOf(*slot.result.request, i, records.size());
        // Responders without an address, including those GetResponder refused, are left out.
        if (!r.address.empty()) from.responders.push_back(std::move(r));
      }
    out.push_back(std::move(from));
  }
  return out;
}

std::vector<std::string> InterfaceAddresses() { return platform::LocalIpv4Addresses(); }

}  // namespace dravenix::api
