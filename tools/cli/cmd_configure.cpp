// dravenix configure: what the TCP/IP address dialog does, for an
// administrator without its window: the same checks and messages, the two
// broadcast Sets through every interface, the probe at the new address.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "diag/host_network.h"
#include "snmp/community_settings.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::cli {
namespace {

struct ConfigureOptions {
  std::string mac, ip, mask, gateway;
  std::string community;  // empty: the configured write community
  int language = 0;
};

// The dialog's message boxes, on stderr.
class StderrMessageBoxes : public ui::MessageBoxPort {
 public:
  void Show(const std::string& text, const std::string& caption, bool) override { PrintError(caption + ": " + text); }
};

// The edits hold at most 254 characters; so does this.
void CopyText(char* out, const std::string& text) { std::snprintf(out, ui::kTcpipTextCapacity, "%s", text.c_str()); }

int Run(const ConfigureOptions& o) {
  uint8_t mac[6];
  if (diag::MacStrToBytes(mac, o.mac.c_str()) != 0) throw UsageError{"--mac '" + o.mac + "' is not xx:xx:xx:xx:xx:xx"};
  const int32_t language = ui::AcceptLanguageIndex(o.language);

  ui::AddressTexts texts;
  CopyText(texts.ip, o.ip);
  CopyText(texts.mask, o.mask);
  CopyText(texts.gateway, o.gateway);
  const int failed = ui::CheckAddressTexts(texts);
  if (failed != 0) throw UsageError{ui::LoadText(failed, language)};

  if (!o.community.empty()) snmp::SetWriteCommunity(o.community);
  StderrMessageBoxes boxes;
  if (ui::SendAddressSettings(texts.ip, texts.mask, texts.gateway, mac, boxes) != 1) {
    PrintError(std::string("no answer from ") + texts.ip + ": the settings could not be sent, or the device " +
               o.mac + " did not take them");
    return kExitFailed;
  }
  std::cout << "the device " << o.mac << " answers at " << texts.ip << " (mask " << texts.mask << ", gateway "
            << texts.gateway << ")\n";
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
  cmd->add_option("--community", o->community, "Write community to use instead of the configured one");
  cmd->callback([o, &exitStatus] { exitStatus = Run(*o); });
}

}  // namespace dravenix::cli
