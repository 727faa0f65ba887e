#include "device_probe.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "cli_common.h"
#include "diag/host_network.h"
#include "discovery/search_engine.h"
#include "platform/threads.h"
#include "snmp/snmp_request.h"

namespace dravenix::cli {
namespace {

constexpr const char* kMacOid = "1.3.6.1.2.1.2.2.1.6.1";
constexpr const char* kSysNameOid = "1.3.6.1.2.1.1.5.0";
constexpr const char* kMaskOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kGatewayOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.5.0";
constexpr const char* kMethodOid = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";

std::string MacOf(const uint8_t* bytes, size_t length) {
  if (length != 6) return "";
  char t[18];
  std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return t;
}

std::string TextOf(const VarbindRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.value), strnlen(reinterpret_cast<const char*>(r.value), 255));
}

}  // namespace

AddressProbe ProbeAddress(const std::string& address, const std::string& community) {
  AddressProbe p;
  p.refusal = SendRefusal(address);
  if (!p.refusal.empty()) return p;
  uint32_t replies = 0;
  if (diag::IcmpPing(address.c_str(), &replies) == 0) p.echo = replies > 0;

  snmp::SnmpRequest request;
  request.SetHeader(community.c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 300);
  request.SetTarget(address.c_str());
  request.timeoutSeconds = 1;
  VarbindRecord name = snmp::NamedRecord(kSysNameOid);
  request.AddVarbinds(&name, 1);
  const int r = request.Execute();
  // Any answer, an error status included, means an agent lives there.
  p.snmp = r >= 0;
  if (r == 0) {
    VarbindRecord got{};
    if (request.GetVarbinds(&got, 1) == 0) p.nodeName = TextOf(got);
    snmp::SnmpRequest macRequest;
    macRequest.SetHeader(community.c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 400);
    macRequest.SetTarget(address.c_str());
    macRequest.timeoutSeconds = 1;
    VarbindRecord mac = snmp::NamedRecord(kMacOid);
    macRequest.AddVarbinds(&mac, 1);
    if (macRequest.Execute() == 0 && macRequest.GetVarbinds(&got, 1) == 0) p.mac = MacOf(got.value, got.length);
  }
  return p;
}

std::vector<MacSighting> FindByMac(const std::string& mac, const std::string& community, int seconds) {
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  // Asked together: a device that lacks the settings objects answers with
  // an error status, and a second broadcast asks the MAC alone.
  const std::vector<std::vector<const char*>> asks = {{kMacOid, kMaskOid, kGatewayOid, kMethodOid}, {kMacOid}};
  std::vector<MacSighting> seen;
  for (const auto& ask : asks) {
    std::vector<VarbindRecord> records;
    for (const char* oid : ask) records.push_back(snmp::NamedRecord(oid));
    std::vector<std::unique_ptr<snmp::SnmpRequest>> requests;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < locals.size(); ++i) {
      requests.push_back(std::make_unique<snmp::SnmpRequest>());
      requests.back()->SetHeader(community.c_str(), snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 500);
      requests.back()->AddVarbinds(records.data(), static_cast<int>(records.size()));
    }
    for (size_t i = 0; i < locals.size(); ++i)
      threads.emplace_back(
          [&, i] { requests[i]->BroadcastKeepErrors("255.255.255.255", locals[i].c_str(), seconds); });
    for (auto& t : threads) t.join();
    bool refused = false;
    for (size_t i = 0; i < locals.size(); ++i) {
      for (const snmp::ResponderResult& answer : requests[i]->Responders()) {
        refused = refused || answer.errorStatus != 0;
        if (answer.errorStatus != 0 || answer.RecordCount() < ask.size()) continue;
        const VarbindRecord m = answer.Record(0);
        if (MacOf(m.value, m.length) != mac) continue;
        MacSighting s;
        s.ipAddress.assign(answer.address, strnlen(answer.address, sizeof answer.address));
        s.localAddress = locals[i];
        if (ask.size() == 4) {
          s.mask = TextOf(answer.Record(1));
          s.gateway = TextOf(answer.Record(2));
          s.method = static_cast<int32_t>(answer.Record(3).length);
        }
        seen.push_back(s);
      }
    }
    // Only agents that lack the settings objects call for the MAC alone.
    if (!seen.empty() || !refused) break;
  }
  return seen;
}

void RequireFree(const std::string& address, const std::string& mac, const std::string& community) {
  const AddressProbe p = ProbeAddress(address, community);
  if (!p.Taken()) return;
  if (p.snmp && p.mac == mac) return;  // the device itself already answers there
  std::string who = p.snmp ? "the device " + (p.nodeName.empty() ? std::string("") : Escape(p.nodeName) + " ") +
                                 (p.mac.empty() ? std::string("(MAC unknown)") : "(MAC " + p.mac + ")")
                           : std::string("a host (it answers ping)");
  throw InUse{"the address " + address + " is already in use: " + who +
              " answers there; choose a free address, or add --force to send it anyway"};
}

MoveCheck VerifyMove(const std::string& mac, const std::string& address, const std::string& community, int rounds) {
  MoveCheck check;
  for (int i = 0; i < rounds; ++i) {
    if (ProgressWanted())
      std::fprintf(stderr, "\r  waiting for %s at %s: check %d of %d ", mac.c_str(), address.c_str(), i + 1, rounds);
    check.seen = FindByMac(mac, community, 1);
    for (const MacSighting& s : check.seen)
      if (s.ipAddress == address) check.verified = true;
    if (check.verified) break;
    if (i + 1 < rounds) platform::SleepMilliseconds(1000);
  }
  if (ProgressWanted()) std::fprintf(stderr, "\r%70s\r", "");
  return check;
}

std::string MoveText(const MoveCheck& check, const std::string& mac, const std::string& address) {
  if (check.verified) return "the device " + mac + " answers at " + address;
  if (!check.seen.empty())
    return "the device " + mac + " did not take the address: it still answers at " + check.seen.front().ipAddress +
           " (via " + check.seen.front().localAddress + ")";
  return "the device " + mac + " did not answer at " + address +
         " nor anywhere else: check its MAC, that it is on and on a network of this host, and the community";
}

}  // namespace dravenix::cli
