// dravenix recommend / set-ip / restore / check-name: settings a device is
// sent by its MAC and the checks around them, without a diagnosis first.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "device_probe.h"
#include "sent_notice.h"

namespace dravenix::cli {
namespace {

// Picks the message from the given failure text, or else from the library's meaning of result in
// the diagnosis family. JSON mode always prints extra with result and message added. Plain mode
// prints extra's fields one per line only on success, with strings passed through Escape and other
// values dumped as JSON. Any nonzero result is also written as an error and yields kExitFailed.
int Report(const char* what, int result, nlohmann::json extra, bool json, const std::string& failure = "") {
  const std::string message = failure.empty() ? api::Meaning(api::Family::kDiagnosis, result) : failure;
  if (json) {
    extra["result"] = result;
    extra["message"] = message;
    PrintJson(extra);
  } else if (result == 0) {
    for (auto& [k, v] : extra.items()) std::cout << k << ": " << (v.is_string() ? Escape(v.get<std::string>()) : v.dump()) << "\n";
  }
  if (result != 0) {
    PrintError(std::string(what) + ": " + message + " (result " + std::to_string(result) + ")");
    return kExitFailed;
  }
  return kExitOk;
}

// An adapter's dotted text as a host-order number; false when it is not one.
bool HostOrderOf(const std::string& text, uint32_t* value) { return api::ReadStrictIpv4(text, value); }

// Raw option text for set-ip and restore, filled in by the parser and validated later by
// CheckSettings, not at parse time.
struct Settings {
  bool json = false;
  bool force = false;
  std::string interface;  // the one host address to send through, "" for every one
  std::string mac, ip, mask;
  std::string method;
  CommunityOptions community;
};

// The checks every settings subcommand makes before it sends anything.
void CheckSettings(const Settings& s, bool maskRequired, std::string* mac) {
  *mac = RequireMac(s.mac, "--mac");
  // The address is checked before the mask, so a bad --ip is reported even when --mask is also
  // wrong.
  const uint32_t ip = ParseIpv4(s.ip, "--ip");
  RequireDeviceAddress(ip, "--ip");
  uint32_t mask = 0;
  // The mask is parsed when one was given or the caller requires it; restore requires it and
  // set-ip does not.
  if (!s.mask.empty() || maskRequired) {
    mask = ParseIpv4(s.mask, "--mask");
    RequireMask(mask, "--mask", false);
  } else {
    mask = HostSubnetOf(ip).mask;  // the subnet the device will live in, when the host shares it
  }
  // Runs on both branches, so a mask derived from the host subnet is held to the same check as one
  // typed on the command line.
  RequireHostInSubnet(ip, mask);
}

// Sends the settings through every host interface (or the one of
// --interface), then finds the device by its MAC and reaches it by unicast.
int SendSettings(const char* what, const Settings& s, const std::string& mac, uint32_t method, nlohmann::json extra) {
  // The interface is validated before the community is resolved or anything is probed.
  if (!s.interface.empty()) RequireInterface(s.interface);
  // --force skips only this reachability check here; CheckBeforeSend also receives it and decides
  // its own handling.
  if (!s.force) RequireHostCanReach(s.ip, "--ip");
  // The current write community is the default, and it is stored back so that later library calls
  // in this run use the resolved value.
  const std::string community = ResolveCommunity(s.community, api::WriteCommunity());
  api::SetWriteCommunity(community);
  extra["mac"] = mac;
  auto refuse = [&](int result, const std::string& message) {
    if (s.json) {
      nlohmann::json out = extra;
      out["result"] = result;
      out["message"] = message;
      out["verified"] = false;
      PrintJson(out);
    }
    PrintError(std::string(what) + ": " + message);
    return kExitFailed;
  };
  // From the probe for the address to the check after the send: no other
  // send on this host may pick or take the same address meanwhile.
  if (api::SendLock::Busy() && ProgressWanted()) std::fprintf(stderr, "  waiting for another send on this host...\r");
  // The lock lives until this function returns, so it covers the probe, the send and the
  // verification, including every early return.
  api::SendLock lock;
  std::vector<MacSighting> before;
  try {
    // Collects what already answers for this MAC; the two known refusals become tool result codes,
    // and any other exception propagates unchanged.
    before = CheckBeforeSend(mac, s.ip, community, s.interface, s.force);
  } catch (const Ambiguous& e) {
    return refuse(DRAVENIX_TOOL_MAC_AMBIGUOUS, e.message);
  } catch (const InUse& e) {
    return refuse(DRAVENIX_TOOL_ADDRESS_IN_USE, e.message);
  }
  if (ProgressWanted())
    std::fprintf(stderr, "  sending to %s through %s...\r", mac.c_str(),
                 s.interface.empty() ? "every interface" : s.interface.c_str());
  const std::string old = AddressesBefore(before);
  // A JSON result for a run cut short after the send. It is handed to the notice only in JSON
  // mode.
  nlohmann::json interrupted = extra;
  interrupted["result"] = DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  interrupted["message"] = "interrupted after sending";
  interrupted["verified"] = false;
  // Built before the send and kept alive until return, with the old addresses taken from the
  // earlier sightings.
  const SentNotice notice(SentText(mac, "address " + s.ip + (s.mask.empty() ? "" : ", mask " + s.mask), s.ip, old),
                          s.json ? &interrupted : nullptr);
  const int sent = api::SendSettings({mac, s.ip, s.mask, method, s.interface});
  // A failed send is reported with the library's meaning of its code, and no verification is
  // attempted.
  if (sent != 0) return Report(what, sent, extra, s.json);
  const MoveCheck check = VerifyMove(mac, s.ip, community, 6);
  extra["verified"] = check.verified;
  // Records only the first place the MAC was seen.
  if (!check.seen.empty()) extra["seenAt"] = check.seen.front().ipAddress;
  // A verified plain-text run prints the move and stops here, so Report never dumps extra's fields
  // for it.
  if (!s.json && check.verified) {
    std::cout << MoveText(check, mac, s.ip) << "\n";
    return kExitOk;
  }
  // Verified gives 0. An unverified device seen only by broadcast gives the not-reachable code,
  // and any other unverified case gives the no-unicast-answer code, with MoveText as the error
  // message.
  const int result = check.verified ? 0 : check.broadcastOnly ? DRAVENIX_TOOL_NOT_REACHABLE : DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  return Report(what, result, extra, s.json, check.verified ? "" : MoveText(check, mac, s.ip));
}

}  // namespace

// Options live in shared pointers that each callback captures, so they outlive this function.
// exitStatus is captured by reference and must outlive the app's run.
void AddSettingsCommands(CLI::App& app, int& exitStatus) {
  struct RecommendOptions {
    bool json = false;
    std::string interface;
  };
  auto ro = std::make_shared<RecommendOptions>();
  CLI::App* recommend = app.add_subcommand("recommend", "A free address in the subnet of the host's first adapter (or of --interface)");
  recommend->add_flag("--json", ro->json, "Print one JSON object");
  recommend->add_option("--interface", ro->interface, "The host address whose subnet to pick from");
  recommend->callback([ro, &exitStatus] {
    std::string address, mask;
    int r;
    // Without --interface the library picks both address and mask.
    if (ro->interface.empty()) {
      r = api::RecommendAddress(&address, &mask);
    } else {
      const uint32_t local = ParseIpv4(ro->interface, "--interface");
      std::vector<api::HostAdapter> adapters;
      api::HostAdapters(&adapters);
      uint32_t hostMask = 0;
      // Looks for the host address equal to --interface and takes its mask. If several addresses
      // match, the last one wins.
      for (const api::HostAdapter& adapter : adapters)
        for (const api::HostAddress& a : adapter.addresses) {
          uint32_t ip = 0, m = 0;
          if (HostOrderOf(a.address, &ip) && ip == local && HostOrderOf(a.mask, &m)) hostMask = m;
        }
      // Either no matching address or a zero mask ends in this usage error.
      if (hostMask == 0) throw UsageError{"--interface " + ro->interface + " is not an address of this host"};
      r = api::RecommendAddressIn(ro->interface, Ipv4Text(hostMask), &address);
      // The mask is filled in only on success, so a failed recommend reports an empty mask.
      if (r == 0) mask = Ipv4Text(hostMask);
    }
    exitStatus = Report("recommend", r, {{"ipAddress", address}, {"mask", mask}}, ro->json);
  });

  auto s = std::make_shared<Settings>();
  CLI::App* setIp = app.add_subcommand("set-ip", "Send an address (and mask) to the device with a MAC, then verify by its MAC");
  setIp->add_flag("--json", s->json, "Print one JSON object");
  setIp->add_flag("--force", s->force, "Send even when something already answers at the address, or when this host cannot reach it");
  setIp->add_option("--mac", s->mac, "The device's hardware address")->required();
  setIp->add_option("--ip", s->ip, "The new address")->required();
  setIp->add_option("--mask", s->mask, "The new subnet mask");
  setIp->add_option("--interface", s->interface, "Send through this host address only");
  AddCommunityOptions(setIp, s->community, "write");
  setIp->callback([s, &exitStatus] {
    std::string mac;
    // The mask is optional for set-ip; the address method is whatever the library recommends.
    CheckSettings(*s, false, &mac);
    nlohmann::json extra{{"ipAddress", s->ip}};
    if (!s->mask.empty()) extra["mask"] = s->mask;
    exitStatus = SendSettings("set-ip", *s, mac, api::RecommendedMethod(), extra);
  });

  auto t = std::make_shared<Settings>();
  CLI::App* restore = app.add_subcommand("restore", "Write back address, mask and method to the device with a MAC, then verify by its MAC");
  restore->add_flag("--json", t->json, "Print one JSON object");
  restore->add_flag("--force", t->force, "Send even when something already answers at the address, or when this host cannot reach it");
  restore->add_option("--mac", t->mac, "The device's hardware address")->required();
  restore->add_option("--ip", t->ip, "The address")->required();
  restore->add_option("--mask", t->mask, "The subnet mask")->required();
  restore->add_option("--interface", t->interface, "Send through this host address only");
  restore->add_option("--method", t->method, "The address method (0, 3, 5, 6 or 7; 7 is what this tool sends)")->required();
  AddCommunityOptions(restore, t->community, "write");
  restore->callback([t, &exitStatus] {
    std::string mac;
    CheckSettings(*t, true, &mac);
    // ParseInteger allows 0 to 7, and the next line rejects the gaps. For example, --method 4
    // passes the range check but throws there.
    const long long method = ParseInteger(t->method, 0, 7, "an address method (0, 3, 5, 6 or 7)");
    if (method == 1 || method == 2 || method == 4) throw UsageError{"--method " + t->method + " is not 0, 3, 5, 6 or 7"};
    exitStatus = SendSettings("restore", *t, mac, static_cast<uint32_t>(method),
                              {{"ipAddress", t->ip}, {"mask", t->mask}, {"method", method}});
  });

  // first is the name and second is the expected address, which stays empty when it is omitted.
  auto n = std::make_shared<std::pair<std::string, std::string>>();
  auto nJson = std::make_shared<bool>(false);
  CLI::App* checkName = app.add_subcommand("check-name", "Check that a host name resolves to one address");
  checkName->add_flag("--json", *nJson, "Print one JSON object");
  checkName->add_option("NAME", n->first, "Host name")->required();
  checkName->add_option("EXPECTED_IP", n->second, "The address it should resolve to");
  checkName->callback([n, nJson, &exitStatus] {
    // The expected address is validated only when one is given.
    if (!n->second.empty()) RequireIpv4(n->second, "EXPECTED_IP");
    const int r = api::CheckName(n->first, n->second);
    // The name is resolved again separately to report its address and count. "resolves" reflects
    // only CheckName's result.
    const api::Resolution resolved = api::ResolveName(n->first);
    exitStatus = Report("check-name", r,
                        {{"name", n->first}, {"resolves", r == 0}, {"ipAddress", resolved.address},
                         {"addressCount", resolved.count}},
                        *nJson);
  });
}

}  // namespace dravenix::cli
