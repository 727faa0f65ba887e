/*
 * Asks the network about a device before and after it is given a new address. ProbeAddress finds
 * who answers at an address, by ping and by SNMP. FindByMac broadcasts to see where a MAC answers.
 * RequireFree, RequireOneDevice and CheckBeforeSend turn those findings into thrown refusals
 * before a send. VerifyMove and MoveText check and word the outcome afterwards. Each kind of probe
 * starts at its own request id.
 */
#include "device_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "api/dravenix_api.h"
#include "cli_common.h"

namespace dravenix::cli {
namespace {

// Request ids of their own, apart from the library's reads (which start at
// api::kReadRequestId), so a capture tells the tool's probes from a search.
constexpr int32_t kNameProbeRequestId = 300;
constexpr int32_t kMacProbeRequestId = 400;
constexpr int32_t kFindByMacRequestId = 500;
constexpr int32_t kUnicastCheckRequestId = 600;

std::string MacOf(const api::Object& o) { return api::MacText(o.octets); }

// Device text up to its first NUL, as a record would hold it.
std::string TextOf(const api::Object& o) {
  // Copies at most 255 octets, then cuts at the first NUL; with no NUL, find returns npos and
  // substr keeps all of it.
  std::string text(o.octets.begin(), o.octets.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(o.octets.size(), 255)));
  return text.substr(0, text.find('\0'));
}

std::string DottedOf(const api::Object& o) {
  if (o.type != DRAVENIX_TAG_IP_ADDRESS) return TextOf(o);
  // An address object that is not exactly 4 octets yields "", never a partial dotted address.
  if (o.octets.size() != 4) return "";
  return std::to_string(o.octets[0]) + "." + std::to_string(o.octets[1]) + "." + std::to_string(o.octets[2]) + "." +
         std::to_string(o.octets[3]);
}

}  // namespace

AddressProbe ProbeAddress(const std::string& address, const std::string& community) {
  AddressProbe p;
  // When nothing can be sent there, the probe returns with echo and snmp both false, so Taken()
  // reports the address as free.
  p.refusal = SendRefusal(address);
  if (!p.refusal.empty()) return p;
  p.echo = api::AnswersEcho(address);

  api::AgentOptions options;
  options.address = address;
  options.community = community;
  options.timeoutSeconds = 1;
  options.firstRequestId = kNameProbeRequestId;
  const api::Reply name = api::Agent(options).Get({api::Objects().sysName});
  // Any answer, an error status included, means an agent lives there.
  p.snmp = name.result >= 0;
  // The MAC is read only after a clean sysName read, and through a second Agent at id 400, so each
  // read keeps its own request id.
  if (name.result == 0) {
    if (!name.objects.empty()) p.nodeName = TextOf(name.objects.front());
    options.firstRequestId = kMacProbeRequestId;
    const api::Reply mac = api::Agent(options).Get({api::Objects().mac});
    if (mac.result == 0 && !mac.objects.empty()) p.mac = MacOf(mac.objects.front());
  }
  return p;
}

std::vector<MacSighting> FindByMac(const std::string& mac, const std::string& community, int seconds) {
  // Asked together: a device that lacks the settings objects answers with
  // an error status, and a second broadcast asks the MAC alone.
  const api::DeviceObjects& o = api::Objects();
  // Round one asks for MAC, mask, gateway and method together; round two asks for the MAC alone
  // and runs only if round one drew an error status.
  const std::vector<std::vector<std::string>> asks = {{o.mac, o.mask, o.gateway, o.method}, {o.mac}};
  api::BroadcastOptions request;
  request.localAddresses = api::SearchAddresses();
  request.community = community;
  request.waitSeconds = seconds;
  request.keepErrors = true;
  request.firstRequestId = kFindByMacRequestId;
  std::vector<MacSighting> seen;
  for (const auto& ask : asks) {
    request.oids = ask;
    bool refused = false;
    for (const api::BroadcastFrom& from : api::Broadcast(request)) {
      for (const api::Responder& answer : from.responders) {
        refused = refused || answer.errorStatus != 0;
        // Partial answers are skipped. objects[0] is the MAC in both asks, since it comes first in
        // each.
        if (answer.errorStatus != 0 || answer.answered < ask.size()) continue;
        if (MacOf(answer.objects[0]) != mac) continue;
        // A pair of device address and host address is kept once, even across both rounds. The
        // same device address seen through another host interface is a separate sighting.
        const bool known = std::any_of(seen.begin(), seen.end(), [&](const MacSighting& k) {
          return k.ipAddress == answer.address && k.localAddress == from.localAddress;
        });
        if (known) continue;
        MacSighting s;
        s.ipAddress = answer.address;
        s.localAddress = from.localAddress;
        // Only the four-object round fills the settings; sightings from the MAC-alone round keep
        // "", "" and -1.
        if (ask.size() == 4) {
          s.mask = DottedOf(answer.objects[1]);
          s.gateway = DottedOf(answer.objects[2]);
          s.method = answer.objects[3].integer;
        }
        seen.push_back(s);
      }
    }
    // Agents that lack the settings objects call for the MAC alone: one of
    // them may carry the same MAC as a device the first round saw (a clone).
    if (!refused) break;
  }
  return seen;
}

void RequireFree(const std::string& address, const std::string& mac, const std::string& community) {
  const AddressProbe p = ProbeAddress(address, community);
  if (!p.Taken()) return;
  // The target itself already holds the address when its SNMP agent reports the same MAC, so that
  // is not a conflict.
  if (p.snmp && p.mac == mac) return;  // the device itself already answers there
  // With SNMP but no sysName and no MAC this gives "the device (MAC unknown)"; with only a ping
  // reply it gives "a host (it answers ping)".
  std::string who = p.snmp ? "the device " + (p.nodeName.empty() ? std::string("") : Escape(p.nodeName) + " ") +
                                 (p.mac.empty() ? std::string("(MAC unknown)") : "(MAC " + p.mac + ")")
                           : std::string("a host (it answers ping)");
  throw InUse{"the address " + address + " is already in use: " + who +
              " answers there; choose a free address, or add --force to send it anyway"};
}

HostSubnet HostSubnetOf(uint32_t address) {
  std::vector<api::HostAdapter> adapters;
  // If the adapter list cannot be read, the result has mask 0, which callers take as no subnet.
  if (api::HostAdapters(&adapters) != 0) return {};
  for (const api::HostAdapter& adapter : adapters)
    for (const api::HostAddress& a : adapter.addresses) {
      uint32_t ip = 0, mask = 0;
      if (!api::ReadStrictIpv4(a.address, &ip) || !api::ReadStrictIpv4(a.mask, &mask)) continue;
      if (mask != 0 && mask != 0xFFFFFFFFu && (ip & mask) == (address & mask)) return {ip, mask, a.gateway};
    }
  return {};
}

void RequireHostCanReach(const std::string& address, const char* what) {
  uint32_t a = 0;
  // A malformed address and an address in no host subnet both end in the same refusal.
  if (api::ReadStrictIpv4(address, &a) && HostSubnetOf(a).mask != 0) return;
  throw UsageError{std::string(what) + " " + address +
                   " lies outside every subnet of this host, which could not reach the device there to see that it "
                   "took it; add --force to send it anyway"};
}

void RequireInterface(const std::string& address) {
  RequireIpv4(address, "--interface");
  // The text must equal one of the addresses the tool broadcasts from, character for character.
  for (const std::string& local : api::SearchAddresses())
    if (local == address) return;
  throw UsageError{"--interface " + address + " is not an address of this host"};
}

std::vector<MacSighting> RequireOneDevice(const std::string& mac, const std::string& community,
                                          const std::string& onlyThrough) {
  if (ProgressWanted()) std::fprintf(stderr, "  asking who answers with %s...\r", mac.c_str());
  std::vector<MacSighting> seen = FindByMac(mac, community, 1);
  // Seventy spaces and a carriage return blank the progress line.
  if (ProgressWanted()) std::fprintf(stderr, "%70s\r", "");
  // Filtering comes before counting, so --interface can narrow several devices down to one.
  if (!onlyThrough.empty()) {
    std::vector<MacSighting> through;
    for (const MacSighting& s : seen)
      if (s.localAddress == onlyThrough) through.push_back(s);
    seen.swap(through);
  }
  // One device may answer through several host interfaces, from one address;
  // answers from different addresses are different devices.
  std::vector<std::string> addresses;
  for (const MacSighting& s : seen)
    if (std::find(addresses.begin(), addresses.end(), s.ipAddress) == addresses.end()) addresses.push_back(s.ipAddress);
  // Zero addresses also returns, with an empty list rather than a throw. One address seen through
  // two interfaces counts as one device, and both sightings are returned.
  if (addresses.size() <= 1) return seen;
  std::string list;
  // Each sighting is named, so one address seen through two interfaces appears twice in the
  // message.
  for (const MacSighting& s : seen) list += (list.empty() ? "" : ", ") + s.ipAddress + " (via " + s.localAddress + ")";
  throw Ambiguous{std::to_string(addresses.size()) + " devices answer with the MAC " + mac + ": " + list +
                  (onlyThrough.empty() ? "; nothing sent: a Set would reach every one of them. Add --interface "
                                         "HOST_ADDRESS to send through the one interface that reaches only one"
                                       : "; nothing sent: more than one of them answers through " + onlyThrough)};
}

std::vector<MacSighting> CheckBeforeSend(const std::string& mac, const std::string& ip, const std::string& community,
                                         const std::string& onlyThrough, bool force) {
  // The MAC is checked first, so an ambiguous MAC is refused before the new address is probed.
  // RequireFree gets the MAC so the device already answering at ip is not counted as another.
  std::vector<MacSighting> before = RequireOneDevice(mac, community, onlyThrough);
  if (!force) RequireFree(ip, mac, community);
  return before;
}

std::string AddressesBefore(const std::vector<MacSighting>& before) {
  std::string text;
  for (const MacSighting& b : before) text += (text.empty() ? "" : " or ") + b.ipAddress;
  return text;
}

// Whether the device with `mac` answers at `address` by unicast.
bool AnswersByUnicast(const std::string& mac, const std::string& address, const std::string& community) {
  // With no route, no request is sent and the answer is false.
  if (!SendRefusal(address).empty()) return false;
  api::AgentOptions options;
  options.address = address;
  options.community = community;
  options.timeoutSeconds = 1;
  options.retries = 1;
  options.firstRequestId = kUnicastCheckRequestId;
  const api::Reply reply = api::Agent(options).Get({api::Objects().mac});
  // The reply must carry the same MAC, so another agent answering at the address does not count.
  return reply.result == 0 && !reply.objects.empty() && MacOf(reply.objects.front()) == mac;
}

MoveCheck VerifyMove(const std::string& mac, const std::string& address, const std::string& community, int rounds) {
  MoveCheck check;
  bool seenThere = false;
  for (int i = 0; i < rounds; ++i) {
    if (ProgressWanted())
      std::fprintf(stderr, "\r  waiting for %s at %s: check %d of %d ", mac.c_str(), address.c_str(), i + 1, rounds);
    check.seen = FindByMac(mac, community, 1);
    // alsoThrough is cleared each round, so it describes only the last round's sightings.
    check.alsoThrough.clear();
    seenThere = false;
    for (const MacSighting& s : check.seen) {
      if (s.ipAddress != address) continue;
      // The first sighting at the address sets seenThere; each further one adds its host
      // interface, so alsoThrough lists the interfaces beyond the first.
      if (seenThere) check.alsoThrough.push_back(s.localAddress);
      seenThere = true;
    }
    if (seenThere) break;
    // There is no pause after the last round: rounds = 3 takes at most three 1 s broadcasts and
    // two 1 s pauses.
    if (i + 1 < rounds) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // Unicast is tried only after a broadcast sighting at the address; otherwise verified and
  // broadcastOnly both stay false.
  if (seenThere) {
    check.verified = AnswersByUnicast(mac, address, community);
    check.broadcastOnly = !check.verified;
  }
  if (ProgressWanted()) std::fprintf(stderr, "\r%70s\r", "");
  return check;
}

std::string MoveText(const MoveCheck& check, const std::string& mac, const std::string& address) {
  std::string twice;
  if (!check.alsoThrough.empty()) {
    twice = "; it also answers there through";
    for (const std::string& via : check.alsoThrough) twice += " " + via;
    twice += ": more than one device with this MAC may now have the address";
  }
  // The cases are tried in order: verified, broadcast only, seen elsewhere, not seen. The "twice"
  // note can only be non-empty in the first two, because alsoThrough fills only when the device
  // was seen at the address.
  if (check.verified) return "the device " + mac + " answers at " + address + twice;
  if (check.broadcastOnly)
    return "sent: the device " + mac + " answers a broadcast from " + address +
           ", but this host cannot reach it there by unicast (not reachable from here)" + twice;
  // Names the first sighting of the last round as where the device still answers.
  if (!check.seen.empty())
    return "the device " + mac + " did not take the address: it still answers at " + check.seen.front().ipAddress +
           " (via " + check.seen.front().localAddress + ")";
  return "the device " + mac + " did not answer at " + address +
         " nor anywhere else: check its MAC, that it is on and on a network of this host, and the community";
}

}  // namespace dravenix::cli
