/*
 * Builds the datagrams that give a device an address by its MAC, checks the dialog's address
 * texts, sends the settings and probes the result, and handles the TCP/IP dialog's messages.
 * OnCommand reads the three edits, has CheckAddressTexts normalise and check them, asks about a
 * class mismatch, then hands the normalised texts to the sender. The sender, SendAddressSettings
 * unless one is injected, broadcasts both Sets through each local address, waits, and probes the
 * new address. Its 1 or 0 picks both the message the user sees and the dialog's result.
 */
#include "ui/tcpip_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "discovery/device_protocol.h"
#include "discovery/search_engine.h"
#include "platform/address_rules.h"
#include "platform/clock.h"
#include "platform/ipv4_text.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "ui/strings.h"

namespace dravenix::ui {

namespace {

// Both the Sets' destination port and the only source port an answer is accepted from.
constexpr uint16_t kSnmpPort = 161;

using Bytes = std::vector<uint8_t>;

// Both Sets carry the same four fields; SetPacketA and SetPacketB differ only in family and
// request id.
discovery::SelectorSet FullSet(const AddressSettings& s) {
  discovery::SelectorSet set;
  std::memcpy(set.ip, s.ip, 4);
  std::memcpy(set.mask, s.mask, 4);
  std::memcpy(set.gateway, s.gateway, 4);
  std::memcpy(set.mac, s.mac, 6);
  return set;
}

}  // namespace

std::vector<uint8_t> SetPacketA(const AddressSettings& s, const std::string& community) {
  return discovery::EncodeSelectorSet(FullSet(s), discovery::SelectorSet::kFamilyA, discovery::kDialogSetRequestIdA,
                                       community);
}

std::vector<uint8_t> SetPacketB(const AddressSettings& s, const std::string& community) {
  return discovery::EncodeSelectorSet(FullSet(s), discovery::SelectorSet::kFamilyB, discovery::kDialogSetRequestIdB,
                                       community);
}

std::vector<uint8_t> ProbePacket(const std::string& community) { return discovery::EncodeIdentityProbe(community); }

int ValidateDottedAddress(char* text) {
  uint32_t value = 0;
  if (!platform::ReadIpv4(text, platform::Ipv4Reading::kDialog, &value)) return 0;
  // Never longer than the text it replaces: leading zeros only go.
  const std::string normal = platform::FormatIpv4(value);
  std::memcpy(text, normal.c_str(), normal.size() + 1);
  return 1;
}

int CheckAddressTexts(AddressTexts& texts) {
  // The dialog's reading already refuses all ones (255 in the last part).
  uint32_t value = 0;
  // The first call validates and normalises the text, and the second reads the value from the
  // normalised text; a value of 0 refuses 0.0.0.0.
  if (!ValidateDottedAddress(texts.ip) || !platform::ReadIpv4(texts.ip, platform::Ipv4Reading::kDialog, &value) ||
      value == 0)
    return IDS_IP_INVALID;
  // Mask and gateway are normalised here, before their values are read below, so the rules check
  // the texts the caller sends.
  if (!ValidateDottedAddress(texts.mask)) return IDS_MASK_INVALID;
  if (!ValidateDottedAddress(texts.gateway)) return IDS_GATEWAY_INVALID;
  platform::DeviceSettings s;
  s.withMask = s.withGateway = true;
  s.address = value;
  if (!platform::ReadIpv4(texts.mask, platform::Ipv4Reading::kDialog, &s.mask)) return IDS_MASK_INVALID;
  if (!platform::ReadIpv4(texts.gateway, platform::Ipv4Reading::kDialog, &s.gateway)) return IDS_GATEWAY_INVALID;
  // The first field the address rules reject maps to that field's message key.
  switch (platform::CheckDeviceSettings(s).field) {
    case platform::AddressField::kNone: return 0;
    case platform::AddressField::kAddress: return IDS_IP_INVALID;
    case platform::AddressField::kMask: return IDS_MASK_INVALID;
    case platform::AddressField::kGateway: return IDS_GATEWAY_INVALID;
  }
  // Reached only for a field value none of the four cases names; it counts as passing.
  return 0;
}

bool AddressClassMismatch(const AddressTexts& texts) {
  uint32_t ip = 0, mask = 0;
  return platform::ReadIpv4(texts.ip, platform::Ipv4Reading::kDialog, &ip) &&
         platform::ReadIpv4(texts.mask, platform::Ipv4Reading::kDialog, &mask) && platform::ClassMismatch(ip, mask);
}

int SendAddressSettings(const char* ip, const char* mask, const char* gateway, const uint8_t mac[6],
                        MessageBoxPort& boxes, const SendTiming& timing, const std::string& onlyThrough) {
  // The texts are the dialog's normalised ones; read the same way, they are
  // what the Sets carry and where the probe goes. A text that is no address
  // sends nothing.
  AddressSettings s;
  uint32_t values[3] = {};
  const char* texts[3] = {ip, mask, gateway};
  uint8_t* octets[3] = {s.ip, s.mask, s.gateway};
  for (int i = 0; i < 3; ++i) {
    // This uses the library's reading rather than the dialog's; any text it refuses returns 0
    // before a socket is opened.
    if (!platform::ReadIpv4(texts[i], platform::Ipv4Reading::kLibrary, &values[i])) return 0;
    platform::Ipv4Octets(values[i], octets[i]);
  }
  std::memcpy(s.mac, mac, 6);
  const std::string& community = snmp::WriteCommunity();
  const Bytes a = SetPacketA(s, community);
  const Bytes b = SetPacketB(s, community);
  const Bytes probe = ProbePacket(community);

  // The device may have no address the host can route to: a broadcast through
  // each interface reaches it wherever it is, and it picks the Sets out by MAC.
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  // A limiting address must be one the host enumerates; otherwise nothing is sent.
  if (!onlyThrough.empty()) {
    if (std::find(locals.begin(), locals.end(), onlyThrough) == locals.end()) return 0;
    locals = {onlyThrough};
  }
  const platform::Ipv4Endpoint everyone{platform::kAddressNone, kSnmpPort};
  for (const std::string& local : locals) {
    // Each interface gets its own socket, bound to that local address with port 0. A failed open,
    // bind or option returns 0 even when earlier interfaces have already sent. The results of
    // SendTo are not checked.
    platform::DatagramSocket socket = platform::DatagramSocket::OpenUdp();
    if (!socket.IsOpen()) return 0;
    uint32_t from = 0;
    if (!platform::ReadIpv4(local.c_str(), platform::Ipv4Reading::kLibrary, &from) ||
        !socket.Bind(platform::Ipv4Endpoint{platform::Ipv4NetworkOrder(from), 0}))
      return 0;
    if (!socket.SetNonBlocking(true) || !socket.SetBroadcast(true)) return 0;
    socket.SendTo(a.data(), a.size(), everyone);
    socket.SendTo(b.data(), b.size(), everyone);
  }

  // The device answers the Sets from its old address, then moves.
  platform::SleepMilliseconds(timing.settleMilliseconds);

  // The probe goes to the new address (values[0]), not the old one.
  const platform::Ipv4Endpoint device{platform::Ipv4NetworkOrder(values[0]), kSnmpPort};
  // Each attempt uses a fresh socket and one probe. With the default timing the whole call takes
  // at most about 2 s + 6 × 1 s = 8 s.
  for (int attempt = 0; attempt < timing.probeAttempts; ++attempt) {
    platform::DatagramSocket socket = platform::DatagramSocket::OpenUdp();
    if (!socket.IsOpen()) {
      boxes.Show("Failed to socket()", "Error", false);
      return 0;
    }
    socket.SendTo(probe.data(), probe.size(), device);
    const int64_t deadline = platform::MonotonicMicroseconds() + timing.probeWaitMicroseconds;
    for (;;) {
      int64_t left = deadline - platform::MonotonicMicroseconds();
      // The remaining time is clamped at 0, so a wait that wakes after the deadline never receives
      // a negative time.
      if (left < 0) left = 0;
      const platform::WaitResult wait = socket.WaitReadable(left);
      if (wait == platform::WaitResult::Error) return 0;
      if (wait == platform::WaitResult::Timeout) break;
      uint8_t answer[1500];
      platform::Ipv4Endpoint from;
      const platform::ReceiveResult r = socket.ReceiveFrom(answer, sizeof answer, &from);
      // Only the device at its new address answers the probe; what its content
      // says does not matter, and anything from elsewhere is not its answer.
      const bool fromDevice = from.address == device.address && from.port == kSnmpPort;
      if (r.status == platform::ReceiveStatus::Ok && fromDevice) return 1;
      // An answer from elsewhere, or nothing to read, keeps waiting toward the same deadline
      // rather than starting a new one.
      if (r.status == platform::ReceiveStatus::Ok || r.status == platform::ReceiveStatus::WouldBlock) continue;
      // An oversized datagram from another sender is skipped. An oversized one from the device, or
      // any other receive error, ends only this attempt.
      if (r.status == platform::ReceiveStatus::TooLarge && !fromDevice) continue;
      break;  // the receive failed: this attempt is over
    }
  }
  return 0;
}

TcpipDialog::TcpipDialog(ControlsPort& controls, MessageBoxPort& boxes, const uint8_t targetMac[6], int32_t language,
                         Sender sender)
    : controls_(controls), boxes_(boxes), sender_(std::move(sender)), language_(language) {
  // The dialog keeps its own MAC, so it does not depend on the row it came from.
  std::memcpy(targetMac_, targetMac, sizeof targetMac_);
}

void TcpipDialog::OnInit() {
  for (int id : {kTcpipIpEdit, kTcpipMaskEdit, kTcpipGatewayEdit}) controls_.SetText(id, "0.0.0.0");
  controls_.SetText(kTcpipOk, LoadText(IDS_OK, language_));
  controls_.SetText(kTcpipCancel, LoadText(IDS_CANCEL, language_));
  controls_.SetText(kTcpipPrompt, LoadText(IDS_TCPIP_PROMPT, language_));
  controls_.SetText(kTcpipIpLabel, LoadText(IDS_IP_ADDRESS, language_));
  controls_.SetText(kTcpipMaskLabel, LoadText(IDS_SUBNET_MASK, language_));
  controls_.SetText(kTcpipGatewayLabel, LoadText(IDS_GATEWAY, language_));
  controls_.SetTitle(LoadText(IDS_TCPIP_TITLE, language_));
}

int TcpipDialog::OnCommand(int id) {
  // Cancel ends the dialog with kTcpipNotDone; any id other than OK or Cancel returns 0 and the
  // dialog stays open.
  if (id == kTcpipCancel) return kTcpipNotDone;
  if (id != kTcpipOk) return 0;

  const std::string caption = LoadText(IDS_ERROR_CAPTION, language_);
  AddressTexts texts;
  auto read = [this](int edit, char* out) {
    // At most 254 characters are read, and snprintf keeps each buffer zero-terminated.
    const std::string text = controls_.Text(edit, kTcpipTextCapacity - 1);
    std::snprintf(out, kTcpipTextCapacity, "%s", text.c_str());
  };
  read(kTcpipIpEdit, texts.ip);
  read(kTcpipMaskEdit, texts.mask);
  read(kTcpipGatewayEdit, texts.gateway);
  const int failed = CheckAddressTexts(texts);
  if (failed != 0) {
    // The failure key is itself the message's string key. After the box the dialog stays open for
    // correction.
    boxes_.Show(LoadText(failed, language_), caption, true);
    return 0;
  }
  // Answering No to the class question keeps the dialog open without sending.
  if (AddressClassMismatch(texts) &&
      !boxes_.Ask(LoadText(IDS_CLASS_MISMATCH, language_), LoadText(IDS_TCPIP_TITLE, language_)))
    return 0;

  uint8_t mac[6];
  std::memcpy(mac, targetMac_, sizeof mac);
  // Sending takes seconds and the dialog does not react meanwhile: show it
  // disabled before that starts.
  for (int control : {kTcpipIpEdit, kTcpipMaskEdit, kTcpipGatewayEdit, kTcpipOk, kTcpipCancel})
    controls_.Enable(control, false);
  controls_.Repaint();

  // An injected sender replaces the network step. Without one, the default timing is used and the
  // Sets go through every interface.
  const int sent = sender_ ? sender_(texts.ip, texts.mask, texts.gateway, mac)
                           : SendAddressSettings(texts.ip, texts.mask, texts.gateway, mac, boxes_);
  // The user is told how it ended, whichever way, before the dialog goes.
  boxes_.Show(LoadText(sent == 1 ? IDS_TCPIP_ANSWERED : IDS_TCPIP_NO_ANSWER, language_) + "\r\n\r\n" + texts.ip,
              LoadText(IDS_TCPIP_TITLE, language_), true);
  // Both results end the dialog, so the controls disabled above are never enabled again.
  return sent == 1 ? kTcpipAnswered : kTcpipNotDone;
}

}  // namespace dravenix::ui
