/*
 * Reads a device's name, product code and two option values over SNMP to fill a capability bit
 * set, and resolves a host name to a dotted address. GetDeviceAttribute first resolves an undotted
 * host in place through GetIPByName, then prepares one request and reuses it. PrepareRead sets the
 * request up, and AskInteger sends one OID per exchange on that same request.
 */
#include "discovery/device_attribute.h"

#include <cstring>

#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "platform/ipv4_text.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "snmp/community_settings.h"
#include "snmp/varbind_record.h"

namespace dravenix::discovery {
namespace {

const char* const kSysNameOid = oid::kSysName;

}  // namespace

void PrepareRead(snmp::SnmpRequest& request, const char* target) {
  // Every read goes out under the read community with the read request id.
  request.SetHeader(snmp::ReadCommunity().c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, kReadRequestId);
  if (target != nullptr) request.SetTarget(target);
}

AskResult AskInteger(snmp::SnmpRequest& request, const char* oid, int32_t* value) {
  request.ClearVarbinds();
  const VarbindRecord asked = snmp::NamedRecord(oid);
  request.AddVarbinds(&asked, 1);
  // A failed exchange and an unreadable answer are told apart: GetDeviceAttribute ignores the
  // first for an option but returns an error for the second.
  if (request.Execute() != 0) return AskResult::NoAnswer;
  VarbindRecord got{};
  if (request.GetVarbinds(&got, 1) != 0) return AskResult::Unreadable;
  *value = static_cast<int32_t>(got.length);
  return AskResult::Value;
}

int GetDeviceAttribute(char* host, uint32_t* flags) {
  *flags = 0;
  // When resolution succeeds, `host` is overwritten with the dotted text. When it fails, the
  // original name is used as the target.
  if (std::strchr(host, '.') == nullptr) GetIPByName(host, 32);  // unresolved: used as it stands

  WinsockScope sockets;
  snmp::SnmpRequest request;
  // An address is asked in its written form: the exchange reads a target with
  // inet_addr, which would take "10.1.0.026" for 10.1.0.22.
  uint32_t address = 0;
  const bool dotted = platform::ReadIpv4(host, platform::Ipv4Reading::kLibrary, &address);
  // A text that is not an address is passed through unchanged, for the request to resolve.
  PrepareRead(request, dotted ? platform::FormatIpv4(address).c_str() : host);

  const VarbindRecord first[2] = {snmp::NamedRecord(kSysNameOid), snmp::NamedRecord(kProductCodeOid)};
  request.AddVarbinds(first, 2);
  if (request.Execute() != 0) return DRAVENIX_ATTR_NO_ANSWER;
  VarbindRecord got[2]{};
  if (request.GetVarbinds(got, 2) != 0) return DRAVENIX_ATTR_UNREADABLE;
  // Only the product code is compared. The system name is requested but not examined here.
  if (static_cast<int32_t>(got[1].length) != kProductCodeBase) *flags |= DRAVENIX_CAPABILITY_NOT_BASE_MODEL;

  // The other two are independent: an unanswered one leaves its bit clear.
  struct Option {
    const char* oid;
    uint32_t bit;
    int unreadable;
  };
  const Option options[] = {{kOptionOids[0], DRAVENIX_CAPABILITY_OPTION0, DRAVENIX_OPTION0_UNREADABLE},
                            {kOptionOids[2], DRAVENIX_CAPABILITY_OPTION2, DRAVENIX_OPTION2_UNREADABLE}};
  for (const Option& o : options) {
    int32_t value = 0;
    const AskResult r = AskInteger(request, o.oid, &value);
    // An unreadable option ends the call with that option's code. Bits already set stay in
    // `*flags`.
    if (r == AskResult::Unreadable) return o.unreadable;
    if (r == AskResult::Value && value != 0) *flags |= o.bit;
  }
  return 0;
}

int GetIPByName(char* name, int32_t /*size*/) {
  WinsockScope sockets;
  const platform::ResolveResult r = platform::ResolveIpv4(name);
  if (r.status != platform::ResolveStatus::Ok || r.addresses.empty()) return DRAVENIX_NAME_NOT_RESOLVED;
  // Only the first resolved address is kept, copied over `name` including its terminating NUL.
  const std::string text = platform::InetNtoa(r.addresses.front());
  std::memcpy(name, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace dravenix::discovery
