// dravenix configure: what the TCP/IP address dialog does, for an
// administrator without its window: the same checks and messages, the two
// broadcast Sets through every interface, the probe at the new address.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "api/dravenix_api.h"
#include "cli_common.h"
#include "commands.h"
#include "device_probe.h"
#include "sent_notice.h"

namespace dravenix::cli {
namespace {

struct ConfigureOptions {
  std::string mac, ip, mask, gateway;
  std::string interface;  // the one host address to send through, "" for every one
  CommunityOptions community;
  int language = 0;
  bool json = false;
  bool force = false;
};

int Run(const ConfigureOptions& o) {
  const std::string mac = RequireMac(o.mac, "--mac");
  api::DialogAddresses texts{o.ip, o.mask, o.gateway};
  const std::string refused = api::CheckDialogAddresses(&texts, o.language);
  if (!refused.empty()) throw UsageError{refused};
  // Beyond the dialog's own checks: what no device can use.
  const uint32_t ip = ParseIpv4(o.ip, "--ip");
  const uint32_t mask = ParseIpv4(o.mask, "--mask");
  const uint32_t gateway = ParseIpv4(o.gateway, "--gateway");
  RequireDeviceAddress(ip, "--ip");
  RequireMask(mask, "--mask", true);
  RequireHostInSubnet(ip, mask);
  RequireGateway(gateway, ip, mask);
  if (!o.interface.empty()) RequireInterface(o.interface);
  if (!o.force) RequireHostCanReach(texts.ip, "--ip");

  const std::string community = ResolveCommunity(o.community, api::WriteCommunity());
  api::SetWriteCommunity(community);
  nlohmann::json out{{"mac", mac}, {"ipAddress", o.ip}, {"mask", o.mask}, {"gateway", o.gateway}};
  auto fail = [&](int result, const std::string& message) {
    if (o.json) {
      out["result"] = result;
      out["message"] = message;
      out["verified"] = false;
      PrintJson(out);
    }
    PrintError("configure: " + message);
    return kExitFailed;
  };
  // From the probe for the address to the check after the send: no other
  // send on this host may pick or take the same address meanwhile.
  if (api::SendLock::Busy() && ProgressWanted()) std::fprintf(stderr, "  waiting for another send on this host...\r");
  api::SendLock lock;
  std::vector<MacSighting> before;
  try {
    before = CheckBeforeSend(mac, o.ip, community, o.interface, o.force);
  } catch (const Ambiguous& e) {
    return fail(DRAVENIX_TOOL_MAC_AMBIGUOUS, e.message);
  } catch (const InUse& e) {
    return fail(DRAVENIX_TOOL_ADDRESS_IN_USE, e.message);
  }
  if (ProgressWanted()) std::fprintf(stderr, "  sending to %s, then waiting up to 7 s for it at %s...\r", mac.c_str(), texts.ip.c_str());
  const std::string old = AddressesBefore(before);
  nlohmann::json interrupted = out;
  interrupted["result"] = DRAVENIX_DIAG_NO_UNICAST_ANSWER;
  interrupted["message"] = "interrupted after sending";
  interrupted["verified"] = false;
  const SentNotice notice(
      SentText(mac, "address " + texts.ip + ", mask " + texts.mask + ", gateway " + texts.gateway, texts.ip, old),
      o.json ? &interrupted : nullptr);
  // The dialog's message boxes, on stderr.
  const int sent = api::SendDialogAddresses(
      mac, texts, [](const std::string& text, const std::string& caption) { PrintError(caption + ": " + text); },
      o.interface);
  if (ProgressWanted()) std::fprintf(stderr, "%78s\r", "");
  // The dialog's probe only sees that something answers there; the MAC says who.
  const MoveCheck check = VerifyMove(mac, o.ip, community, sent == 1 ? 1 : 2);
  if (!check.verified) {
    std::string message = MoveText(check, mac, o.ip);
    if (sent == 1 && !check.broadcastOnly) message += "; something else answers at " + o.ip;
    return fail(check.broadcastOnly ? DRAVENIX_TOOL_NOT_REACHABLE : DRAVENIX_DIAG_NO_UNICAST_ANSWER, message);
  }
  if (o.json) {
    out["result"] = 0;
    out["message"] = MoveText(check, mac, o.ip);
    out["verified"] = true;
    PrintJson(out);
  } else {
    std::cout << "the device " << mac << " answers at " << texts.ip << " (mask " << texts.mask << ", gateway "
              << texts.gateway << ")\n";
  }
  return kExitOk;
}

}  // namespace

void AddConfigureCommand(CLI::App& app, int& exitStatus) {
  auto o = std::make_shared<ConfigureOptions>();
  CLI::App* cmd = app.add_subcommand(
      "configure", "Give a device an address, mask and gateway by its MAC (broadcast Sets), then wait for it there");
  cmd->add_option("--mac", o->mac, "The device's hardware address, xx:xx:xx:xx:xx:xx")->required();
  cmd->add_option("--ip", o->ip, "The new address")->required();
  cmd->add_option("--mask", o->mask, "The new subnet mask (0.0.0.0 allowed)")->required();
  cmd->add_option("--gateway", o->gateway, "The new gateway (0.0.0.0 allowed)")->required();
  cmd->add_option("--language", o->language, "Language index of the messages (0 English, the default)");
  cmd->add_flag("--json", o->json, "Print one JSON object");
  cmd->add_flag("--force", o->force, "Send even when something already answers at the address, or when this host cannot reach it");
  cmd->add_option("--interface", o->interface, "Send through this host address only");
  AddCommunityOptions(cmd, o->community, "write");
  cmd->callback([o, &exitStatus] { exitStatus = Run(*o); });
}

}  // namespace dravenix::cli
