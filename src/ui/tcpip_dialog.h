// The TCP/IP address dialog: gives a device that still has its factory or a
// link-local address an address, mask and gateway without a route to it.
// Two hand-assembled broadcast Sets select the device by its hardware
// address; a Get to the new address then tells whether it took them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "snmp/community_settings.h"
#include "ui/ports.h"

namespace dravenix::ui {

// Control ids of dialog template 103 (10103).
constexpr int kTcpipOk = 1;
constexpr int kTcpipCancel = 2;
constexpr int kTcpipPrompt = 10;
constexpr int kTcpipIpLabel = 11;
constexpr int kTcpipMaskLabel = 12;
constexpr int kTcpipGatewayLabel = 13;
constexpr int kTcpipIpEdit = 1003;
constexpr int kTcpipMaskEdit = 1004;
constexpr int kTcpipGatewayEdit = 1005;

// Dialog results.
constexpr int kTcpipAnswered = 1;  // the device answered at its new address
constexpr int kTcpipNotDone = 2;   // Cancel, or sending failed, or the device stayed silent

// Edits are read into buffers of this size: at most 254 characters.
constexpr size_t kTcpipTextCapacity = 255;

// What the two Sets carry; addresses as four octets in the order of the dotted text.
struct AddressSettings {
  uint8_t ip[4] = {};
  uint8_t mask[4] = {};
  uint8_t gateway[4] = {};
  uint8_t mac[6] = {};
};

// The three datagrams. With the default write community they are 161, 171
// and 48 bytes, with the fixed (partly non-minimal) length encodings the
// devices were built against. Another community keeps the same layout: the
// community's own length is encoded in the shortest form, the message length
// of the Sets stays in the three-byte form 82 HH LL, and the probe's message
// length uses the short form up to 127 and 81 LL above. Communities longer than
// 255 bytes are cut to 255, as the request object does.
std::vector<uint8_t> SetPacketA(const AddressSettings& s, const std::string& community = snmp::WriteCommunity());
std::vector<uint8_t> SetPacketB(const AddressSettings& s, const std::string& community = snmp::WriteCommunity());
std::vector<uint8_t> ProbePacket(const std::string& community = snmp::WriteCommunity());

// 1 when `text` (writable, zero-terminated) is an address in the dialog's
// reading (platform::Ipv4Reading::kDialog: four decimal parts of 0 to 255,
// the last one at most 254, digits and dots only); the text is then
// rewritten in place in the one form, without leading zeros. 0 otherwise,
// and the text is unchanged.
int ValidateDottedAddress(char* text);

// The three edit texts of the dialog, read with at most 254 characters.
struct AddressTexts {
  char ip[kTcpipTextCapacity] = {};
  char mask[kTcpipTextCapacity] = {};
  char gateway[kTcpipTextCapacity] = {};
};

// The dialog's checks in their order: the address (also refused when it is
// 0.0.0.0 or all ones), then the mask, then the gateway (both of which may be
// 0.0.0.0). Returns 0 with the three texts normalised in place, or the string
// key of the first failure's message (IDS_IP_INVALID, IDS_MASK_INVALID or
// IDS_GATEWAY_INVALID).
// After the texts pass, the address rules every send obeys: an address no
// device can use (or the subnet's network or broadcast address) is the IP's
// failure, a mask that is not contiguous or leaves no hosts the mask's, a
// gateway that is the address, unusable or outside the subnet the gateway's.
int CheckAddressTexts(AddressTexts& texts);

// Whether the mask is shorter than the address's class would have it: a
// setting that may still work, so the dialog asks before it sends. For texts
// that passed CheckAddressTexts.
bool AddressClassMismatch(const AddressTexts& texts);

// The waits of SendAddressSettings; tests shorten them.
struct SendTiming {
  uint32_t settleMilliseconds = 2000;     // after the Sets, before the first probe
  int probeAttempts = 6;
  int64_t probeWaitMicroseconds = 1000000;  // per attempt
};

// Broadcasts SetPacketA then SetPacketB to 255.255.255.255:161 through every
// local IPv4 address, waits, then probes the new address. The three texts are
// read as the library reads addresses (nothing is sent when one is not an
// address), so the probe goes where the Sets said. Returns 1 when a
// datagram came back from the new address, port 161; 0 when a socket could
// not be set up for the Sets, when no socket could be opened for a probe
// ("Failed to socket()" shown without owner), when a wait failed, or after the
// last silent attempt. Datagrams from anywhere else are ignored and the
// attempt's wait goes on. `onlyThrough` (a local address) limits the Sets to
// that interface; one the host lacks sends nothing.
int SendAddressSettings(const char* ip, const char* mask, const char* gateway, const uint8_t mac[6],
                        MessageBoxPort& boxes, const SendTiming& timing = SendTiming(),
                        const std::string& onlyThrough = "");

// The dialog procedure's handlers. OnCommand returns the result to end the
// dialog with (1 or 2), or 0 when it stays open.
class TcpipDialog {
 public:
  using Sender = std::function<int(const char* ip, const char* mask, const char* gateway, const uint8_t mac[6])>;

  // `targetMac` is the device the dialog configures, copied: the row it came
  // from may go while the dialog is open. Its texts are in `language`, its
  // opener's. Without a sender the dialog calls SendAddressSettings with `boxes`.
  TcpipDialog(ControlsPort& controls, MessageBoxPort& boxes, const uint8_t targetMac[6], int32_t language,
              Sender sender = nullptr);

  void OnInit();
  int OnCommand(int id);

 private:
  ControlsPort& controls_;
  MessageBoxPort& boxes_;
  Sender sender_;
  uint8_t targetMac_[6] = {};
  int32_t language_ = 0;
};

}  // namespace dravenix::ui
