// The TCP/IP address dialog: its three datagrams byte for byte and as
// net-snmp's library decodes them, the address check, the dialog's handlers
// over headless ports, and which datagram the probe takes for the answer.
//
// The binary runs in a network namespace with loopback only
// (in_private_netns.sh): the probe tests bind 127.0.0.1:161, and the Sets,
// which go through every non-loopback interface, have none to go through.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/search_engine.h"
#include "platform/sockets.h"
#include "snmp/community_settings.h"
#include "support/hex.h"
#include "ui/headless_ports.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"
#include "support/address_cases.h"

#if DRAVENIX_HAVE_NETSNMP
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmp_impl.h>
#endif

namespace dravenix::ui {
namespace {

using test::AddressCase;
using test::Bytes;
using test::kAddressCases;
using test::FromHex;
using test::ToHex;

// 192.168.1.10, 255.255.255.0, 192.168.1.254, 02:5A:11:22:33:44.
AddressSettings Sample() {
  // The settings every packet template and decode check below is built from.
  AddressSettings s;
  const uint8_t ip[4] = {192, 168, 1, 10}, mask[4] = {255, 255, 255, 0}, gateway[4] = {192, 168, 1, 254};
  const uint8_t mac[6] = {0x02, 0x5A, 0x11, 0x22, 0x33, 0x44};
  std::memcpy(s.ip, ip, 4);
  std::memcpy(s.mask, mask, 4);
  std::memcpy(s.gateway, gateway, 4);
  std::memcpy(s.mac, mac, 6);
  return s;
}

// The datagrams for Sample() with the write community "sandpike", one row
// per element, the fixed long-form lengths as the devices expect them.
constexpr const char* kSetPacketA =
    "30 82 00 9D "                    // message, 157
    "02 01 00 "                       // version 0
    "04 08 73 61 6E 64 70 69 6B 65 "  // "sandpike"
    "A3 81 8D "                       // SetRequest, 141
    "02 01 00 02 01 00 02 01 00 "     // request id 0, error status 0, error index 0
    "30 81 81 "                       // varbind list, 129
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 03 00 40 04 C0 A8 01 0A "
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 04 00 40 04 FF FF FF 00 "
    "30 82 00 16 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 05 00 40 04 C0 A8 01 FE "
    "30 82 00 13 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 06 00 02 01 07 "
    "30 82 00 18 06 0E 2B 06 01 04 01 9E 42 02 03 04 05 02 0C 00 04 06 02 5A 11 22 33 44";

// The same five settings under a longer OID prefix, with request id 2.
constexpr const char* kSetPacketB =
    "30 82 00 A7 "                    // message, 167
    "02 01 00 "
    "04 08 73 61 6E 64 70 69 6B 65 "
    "A3 81 97 "                       // SetRequest, 151
    "02 01 02 02 01 00 02 01 00 "     // request id 2
    "30 81 8B "                       // varbind list, 139
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 03 00 40 04 C0 A8 01 0A "
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 04 00 40 04 FF FF FF 00 "
    "30 82 00 18 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 05 00 40 04 C0 A8 01 FE "
    "30 82 00 15 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 06 00 02 01 07 "
    "30 82 00 1A 06 10 2B 06 01 04 01 A5 51 02 04 03 9E 42 05 02 0C 00 04 06 02 5A 11 22 33 44";

// A Get of one OID with a NULL value, request id 3, sent to check that the device answers.
constexpr const char* kProbePacket =
    "30 2E "                          // message, 46
    "02 01 00 "
    "04 08 73 61 6E 64 70 69 6B 65 "
    "A0 1F "                          // GetRequest, 31
    "02 01 03 02 01 00 02 01 00 "     // request id 3
    "30 14 30 12 06 0E 2B 06 01 04 01 A5 51 02 03 09 01 01 07 00 05 00";

TEST(TcpipPackets, AreTheTemplatesByteForByte) {
  const Bytes a = SetPacketA(Sample(), "sandpike");
  const Bytes b = SetPacketB(Sample(), "sandpike");
  const Bytes probe = ProbePacket("sandpike");
  // Each size is the message length from its header plus the header itself: 157 + 4 = 161, 167 + 4
  // = 171, and 46 + 2 = 48.
  EXPECT_EQ(a.size(), 161u);
  EXPECT_EQ(b.size(), 171u);
  EXPECT_EQ(probe.size(), 48u);
  EXPECT_EQ(ToHex(a), ToHex(FromHex(kSetPacketA)));
  EXPECT_EQ(ToHex(b), ToHex(FromHex(kSetPacketB)));
  EXPECT_EQ(ToHex(probe), ToHex(FromHex(kProbePacket)));
}

TEST(TcpipPackets, CarryTheConfiguredWriteCommunity) {
  // The write community is shared state, so the test saves it and restores it before the checks,
  // leaving later tests unaffected.
  const std::string saved = snmp::WriteCommunity();
  snmp::SetWriteCommunity("sandpike");
  EXPECT_EQ(ToHex(SetPacketA(Sample())), ToHex(FromHex(kSetPacketA)));
  snmp::SetWriteCommunity("other");
  const Bytes a = SetPacketA(Sample()), b = SetPacketB(Sample()), probe = ProbePacket();
  snmp::SetWriteCommunity(saved);
  for (const Bytes* p : {&a, &b, &probe})
    EXPECT_NE(ToHex(*p).find(ToHex(FromHex("04 05 6F 74 68 65 72"))), std::string::npos) << ToHex(*p);
}

#if DRAVENIX_HAVE_NETSNMP

// A message as net-snmp's library reads it: no session, no configuration.
struct Decoded {
  // The -1 defaults stay visible when the parse never reached a field.
  long version = -1;
  std::string community;
  int command = 0;
  long requestId = -1, errorStatus = -1, errorIndex = -1;
  struct Varbind {
    std::string name;
    int type;
    Bytes value;    // strings and addresses
    long integer;  // integers
  };
  std::vector<Varbind> varbinds;
  // A nonzero count means the PDU was shorter than its enclosing message.
  size_t left = 0;  // bytes after the PDU
};

bool DecodeWithNetSnmp(Bytes packet, Decoded* out) {
  size_t length = packet.size();
  u_char community[512];
  size_t communityLength = sizeof community;
  // Parses the message header, version and community, narrows length to what follows, and returns
  // where the PDU starts, or null on a malformed header.
  u_char* data = snmp_comstr_parse(packet.data(), &length, community, &communityLength, &out->version);
  if (data == nullptr) return false;
  out->community.assign(reinterpret_cast<char*>(community), communityLength);
  // calloc hands snmp_pdu_parse a zeroed PDU. snmp_free_pdu below releases it and whatever
  // varbinds were attached, whether the parse succeeded or not.
  auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
  const bool parsed = snmp_pdu_parse(pdu, data, &length) == 0;
  if (parsed) {
    out->command = pdu->command;
    out->requestId = pdu->reqid;
    out->errorStatus = pdu->errstat;
    out->errorIndex = pdu->errindex;
    // After parsing, length holds the bytes left unread past the PDU.
    out->left = length;
    for (netsnmp_variable_list* v = pdu->variables; v != nullptr; v = v->next_variable) {
      Decoded::Varbind vb{};
      // The OID is joined by dots with no leading dot, which is why ExpectSettings appends items
      // like ".3.0" to the family.
      for (size_t i = 0; i < v->name_length; ++i) vb.name += (i ? "." : "") + std::to_string(v->name[i]);
      vb.type = v->type;
      // Integers are read through the integer pointer. Strings and addresses are copied as raw
      // bytes, and NULL values leave both fields untouched.
      if (v->type == ASN_INTEGER) vb.integer = *v->val.integer;
      else if (v->type != ASN_NULL) vb.value.assign(v->val.string, v->val.string + v->val_len);
      out->varbinds.push_back(vb);
    }
  }
  snmp_free_pdu(pdu);
  return parsed;
}

// The five varbinds of a Set under `family`, as an agent must read them.
void ExpectSettings(const Decoded& d, const std::string& family) {
  // The varbinds must appear in this order, since the checks below go by position.
  ASSERT_EQ(d.varbinds.size(), 5u);
  const char* items[] = {".3.0", ".4.0", ".5.0", ".6.0", ".12.0"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(d.varbinds[i].name, family + items[i]);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.varbinds[i].type, ASN_IPADDRESS);
  EXPECT_EQ(ToHex(d.varbinds[0].value), "C0 A8 01 0A");
  EXPECT_EQ(ToHex(d.varbinds[1].value), "FF FF FF 00");
  EXPECT_EQ(ToHex(d.varbinds[2].value), "C0 A8 01 FE");
  EXPECT_EQ(d.varbinds[3].type, ASN_INTEGER);
  // The fourth varbind must be the integer 7 the templates carry at .6.0.
  EXPECT_EQ(d.varbinds[3].integer, 7);
  EXPECT_EQ(d.varbinds[4].type, ASN_OCTET_STR);
  EXPECT_EQ(ToHex(d.varbinds[4].value), "02 5A 11 22 33 44");
}

// Also with communities of other lengths, whose length fields must still fit.
TEST(TcpipPackets, DecodeAsSnmpv1MessagesInNetSnmp) {
  for (const std::string& community :
       {std::string("sandpike"), std::string(), std::string("pub"), std::string(127, 'c'), std::string(200, 'w')}) {
    SCOPED_TRACE("community of " + std::to_string(community.size()) + " bytes");
    Decoded a, b, probe;
    ASSERT_TRUE(DecodeWithNetSnmp(SetPacketA(Sample(), community), &a));
    ASSERT_TRUE(DecodeWithNetSnmp(SetPacketB(Sample(), community), &b));
    ASSERT_TRUE(DecodeWithNetSnmp(ProbePacket(community), &probe));
    for (const Decoded* d : {&a, &b, &probe}) {
      EXPECT_EQ(d->version, SNMP_VERSION_1);
      EXPECT_EQ(d->community, community);
      EXPECT_EQ(d->errorStatus, 0);
      EXPECT_EQ(d->errorIndex, 0);
      // Zero bytes left means each length field covers exactly what follows it.
      EXPECT_EQ(d->left, 0u);
    }
    EXPECT_EQ(a.command, SNMP_MSG_SET);
    EXPECT_EQ(a.requestId, 0);
    ExpectSettings(a, "1.3.6.1.4.1.3906.2.3.4.5.2");
    EXPECT_EQ(b.command, SNMP_MSG_SET);
    EXPECT_EQ(b.requestId, 2);
    ExpectSettings(b, "1.3.6.1.4.1.4817.2.4.3.3906.5.2");
    EXPECT_EQ(probe.command, SNMP_MSG_GET);
    EXPECT_EQ(probe.requestId, 3);
    ASSERT_EQ(probe.varbinds.size(), 1u);
    EXPECT_EQ(probe.varbinds[0].name, "1.3.6.1.4.1.4817.2.3.9.1.1.7.0");
    EXPECT_EQ(probe.varbinds[0].type, ASN_NULL);
  }
}

#else

TEST(TcpipPackets, DecodeAsSnmpv1MessagesInNetSnmp) {
  // Without the library the test fails rather than being skipped, so a build missing the
  // third-party check cannot pass unnoticed.
  GTEST_FAIL() << "built without net-snmp's library (Debian libsnmp-dev): the packets are not checked by a third party";
}

#endif

TEST(ValidateDottedAddress, AcceptsAndNormalisesOrRefuses) {
  struct Case {
    const char* text;
    const char* normalised;  // null: refused
  } cases[] = {
      {"192.168.001.010", "192.168.1.10"},
      {"000010.000.0.1", "10.0.0.1"},
      {"255.255.255.0", "255.255.255.0"},
      {"0.0.0.0", "0.0.0.0"},
      {"1.2.3.254", "1.2.3.254"},
      {"10.0.0.255", nullptr},       // 255 is refused in the last part
      {"255.255.255.255", nullptr},  // ... also for a mask
      {"1.2.3.0255", nullptr},
      {"256.1.1.1", nullptr},
      {"1.256.1.1", nullptr},
      {"1.2.3", nullptr},            // three parts
      {"1.2.3.", nullptr},           // trailing dot, too short
      {"10.20.30.", nullptr},        // trailing dot
      {"1..2.3", nullptr},
      {"1..2.3.4", nullptr},         // empty part
      {"10.20..30", nullptr},
      {".1.2.3.4", nullptr},         // leading dot
      {"1.2.3.4.5", nullptr},        // five parts
      {"1.2.3.4 ", nullptr},         // trailing space
      {" 1.2.3.4", nullptr},
      {"1.2.3.-4", nullptr},
      {"1.2.3.4a", nullptr},
      {"99999999999999999999.1.1.1", nullptr},
      {"1.1.1.99999999999999999999", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char text[64];
    // The validator rewrites its argument in place, so each case gets a writable copy with room
    // for the normalised form.
    std::snprintf(text, sizeof text, "%s", c.text);
    const int accepted = ValidateDottedAddress(text);
    EXPECT_EQ(accepted, c.normalised ? 1 : 0) << "'" << c.text << "'";
    // Only accepted texts are compared, since a refused one may be left in any state.
    if (c.normalised && accepted) {
      EXPECT_STREQ(text, c.normalised) << "'" << c.text << "'";
    }
  }
}

// The dialog over headless ports, with a sender that records its call.
class TcpipDialogTest : public ::testing::Test {
 protected:
  // A snapshot taken inside the sender, so tests can see which controls were disabled and how many
  // repaints had happened at the moment of sending.
  struct Sent {
    std::string ip, mask, gateway;
    Bytes mac;
    std::map<int, bool> enabledAtSend;
    int repaintsAtSend = 0;
  };

  void SetUp() override { dialog.OnInit(); }

  void Enter(const std::string& ip, const std::string& mask, const std::string& gateway) {
    controls.SetText(kTcpipIpEdit, ip);
    controls.SetText(kTcpipMaskEdit, mask);
    controls.SetText(kTcpipGatewayEdit, gateway);
  }

  HeadlessControls controls;
  HeadlessMessageBoxes boxes;
  std::vector<Sent> sent;
  // The value the fake sender returns. 1 leads to kTcpipAnswered, and 0 to kTcpipNotDone with the
  // no-answer message.
  int sendResult = 1;
  static constexpr uint8_t kTarget[6] = {0x02, 0x7C, 0x00, 0x00, 0x01, 0x92};
  // The dialog is declared last, so controls, boxes, sent and sendResult are already constructed
  // when it captures them and when its sender runs.
  TcpipDialog dialog{controls, boxes, kTarget, 0, [this](const char* ip, const char* mask, const char* gateway,
                                                const uint8_t mac[6]) {
                       // controls.enabled and controls.repaints are copied at call time. Their
                       // later values would not show the state during the send.
                       sent.push_back({ip, mask, gateway, Bytes(mac, mac + 6), controls.enabled, controls.repaints});
                       return sendResult;
                     }};
};

TEST_F(TcpipDialogTest, InitSetsTheEditsAndTheTextsOfTheCurrentLanguage) {
  EXPECT_EQ(controls.texts[kTcpipIpEdit], "0.0.0.0");
  EXPECT_EQ(controls.texts[kTcpipMaskEdit], "0.0.0.0");
  EXPECT_EQ(controls.texts[kTcpipGatewayEdit], "0.0.0.0");
  EXPECT_EQ(controls.title, "Configure TCP/IP Address");
  EXPECT_EQ(controls.texts[kTcpipOk], "OK");
  EXPECT_EQ(controls.texts[kTcpipCancel], "Cancel");
  EXPECT_EQ(controls.texts[kTcpipPrompt], LoadText(IDS_TCPIP_PROMPT, 0));
  EXPECT_EQ(controls.texts[kTcpipIpLabel], "IP Address");
  EXPECT_EQ(controls.texts[kTcpipMaskLabel], "Subnet Mask");
  EXPECT_EQ(controls.texts[kTcpipGatewayLabel], "Gateway");

  HeadlessControls japanese;
  HeadlessMessageBoxes unused;
  // A dialog built with index 10 must take its title and labels from block 10.
  TcpipDialog(japanese, unused, kTarget, 10).OnInit();
  EXPECT_EQ(japanese.title, LoadText(IDS_TCPIP_TITLE, 10));
  EXPECT_EQ(japanese.texts[kTcpipGatewayLabel], LoadText(IDS_GATEWAY, 10));
}

TEST_F(TcpipDialogTest, EachInvalidFieldShowsItsOwnMessageAndSendsNothing) {
  struct Case {
    const char* ip;
    const char* mask;
    const char* gateway;
    int key;
  } cases[] = {
      {"0.0.0.0", "255.255.255.0", "0.0.0.0", IDS_IP_INVALID},  // no address is not an address
      {"10.0.0.255", "255.255.255.0", "0.0.0.0", IDS_IP_INVALID},
      {"1.2.3", "255.255.255.0", "0.0.0.0", IDS_IP_INVALID},
      {"10.0.0.5", "255.255.255.255", "0.0.0.0", IDS_MASK_INVALID},
      {"10.0.0.5", "255.255.255.0 ", "0.0.0.0", IDS_MASK_INVALID},
      {"10.0.0.5", "255.255.255.0", "10.0.0.", IDS_GATEWAY_INVALID},
      {"10.0.0.5", "255.255.255.0", "10.0.0.255", IDS_GATEWAY_INVALID},
      // Only the first failure, in the order address, mask, gateway.
      {"x", "x", "x", IDS_IP_INVALID},
      {"10.0.0.5", "x", "x", IDS_MASK_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " / " + c.mask + " / " + c.gateway);
    boxes.shown.clear();
    Enter(c.ip, c.mask, c.gateway);
    // A return of 0 keeps the dialog open so the user can correct the field.
    EXPECT_EQ(dialog.OnCommand(kTcpipOk), 0);  // stays open
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadText(c.key, 0));
    EXPECT_EQ(boxes.shown[0].caption, "error");
    // The error box is owned by the dialog, unlike the socket failure box in SendAddressSettings.
    EXPECT_TRUE(boxes.shown[0].owned);
  }
  EXPECT_TRUE(sent.empty());
  // Controls are disabled only around a send, so failed checks never touch them.
  EXPECT_TRUE(controls.enabled.empty());
  EXPECT_EQ(controls.repaints, 0);
}

// The rules every send obeys: each field at fault shows that field's message.
TEST_F(TcpipDialogTest, TheSharedAddressRulesShowTheFieldsMessage) {
  // The shared cases name the faulty field by letter; 0 means all fields are valid.
  const std::map<char, int> keys = {{'a', IDS_IP_INVALID}, {'m', IDS_MASK_INVALID}, {'g', IDS_GATEWAY_INVALID}};
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(std::string(c.ip) + " / " + c.mask + " / " + c.gateway + ": " + c.why);
    boxes.shown.clear();
    sent.clear();
    Enter(c.ip, c.mask, c.gateway);
    const int result = dialog.OnCommand(kTcpipOk);
    // A valid case goes all the way through, so its one box is the result message, not an error.
    if (c.field == 0) {
      EXPECT_EQ(result, kTcpipAnswered);
      EXPECT_EQ(sent.size(), 1u);
      ASSERT_EQ(boxes.shown.size(), 1u) << "the result";
      EXPECT_EQ(boxes.shown[0].text.find(LoadText(IDS_TCPIP_ANSWERED, 0)), 0u);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, LoadText(keys.at(c.field), 0));
  }
  // None of the shared cases may trigger the class-mismatch question.
  EXPECT_TRUE(boxes.asked.empty());
}

// A mask shorter than the address's class may still work: the dialog asks,
// and sends only on Yes.
TEST_F(TcpipDialogTest, ClassMismatchIsAskedAndSentOnlyOnYes) {
  Enter("192.168.1.10", "255.255.0.0", "192.168.0.1");
  EXPECT_EQ(dialog.OnCommand(kTcpipOk), 0);
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, LoadText(IDS_CLASS_MISMATCH, 0));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(controls.enabled.empty()) << "still editable";

  boxes.answer = true;
  // The question is asked again on each OK, and a Yes continues straight to the send.
  EXPECT_EQ(dialog.OnCommand(kTcpipOk), kTcpipAnswered);
  EXPECT_EQ(boxes.asked.size(), 2u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].mask, "255.255.0.0");
}

TEST_F(TcpipDialogTest, OkSendsTheNormalisedTextsWithTheControlsDisabled) {
  // A mask or gateway of all zeros is accepted; only the address refuses 0.0.0.0.
  Enter("192.168.001.010", "0.0.0.0", "000.0.0.0");
  EXPECT_EQ(dialog.OnCommand(kTcpipOk), kTcpipAnswered);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ip, "192.168.1.10");
  EXPECT_EQ(sent[0].mask, "0.0.0.0");
  EXPECT_EQ(sent[0].gateway, "0.0.0.0");
  EXPECT_EQ(ToHex(sent[0].mac), "02 7C 00 00 01 92");
  for (int id : {kTcpipIpEdit, kTcpipMaskEdit, kTcpipGatewayEdit, kTcpipOk, kTcpipCancel})
    EXPECT_FALSE(sent[0].enabledAtSend[id]) << "control " << id << " enabled while sending";
  // One repaint before the send makes the disabled controls visible while the sender blocks.
  EXPECT_EQ(sent[0].repaintsAtSend, 1);
  EXPECT_EQ(controls.texts[kTcpipIpEdit], "192.168.001.010");  // the edit keeps what was typed
  // It ends saying so, with the address it sent.
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The result text is the language's message, a blank line and the normalised address that was
  // sent.
  EXPECT_EQ(boxes.shown[0].text, LoadText(IDS_TCPIP_ANSWERED, 0) + "\r\n\r\n192.168.1.10");
  EXPECT_EQ(boxes.shown[0].caption, LoadText(IDS_TCPIP_TITLE, 0));
  EXPECT_TRUE(boxes.shown[0].owned);
}

TEST_F(TcpipDialogTest, ResultsOfSendingAndCancel) {
  Enter("10.0.0.5", "255.0.0.0", "10.0.0.1");
  // A sender returning 0 means the device did not answer at its new address.
  sendResult = 0;
  EXPECT_EQ(dialog.OnCommand(kTcpipOk), kTcpipNotDone);
  // A silent device is not passed over without a word: what to try next.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, LoadText(IDS_TCPIP_NO_ANSWER, 0) + "\r\n\r\n10.0.0.5");
  // Cancel returns the same code as an unanswered send, so callers cannot tell the two apart by
  // result.
  EXPECT_EQ(dialog.OnCommand(kTcpipCancel), kTcpipNotDone);
  EXPECT_EQ(dialog.OnCommand(kTcpipIpEdit), 0);  // an edit's notification is not the dialog's business
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TcpipDialogTest, EditsAreReadUpTo254Characters) {
  // 254 characters make 1.2.3.4; the 255th would make the last part 49.
  Enter(std::string(247, '0') + "1.2.3.4" + "9", "0.0.0.0", "0.0.0.0");
  EXPECT_EQ(dialog.OnCommand(kTcpipOk), kTcpipAnswered);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ip, "1.2.3.4");
}

// ---- SendAddressSettings on loopback ----

// The Sets go through every local interface: these tests run only where there
// is none but loopback, so they can never send anywhere.
void RequireLoopbackOnly() {
  std::vector<std::string> locals;
  // The list must stay empty: any other interface would give the Sets a way out of the namespace.
  discovery::EnumLocalAddresses(locals);
  ASSERT_TRUE(locals.empty()) << "this namespace has interfaces besides loopback: run this test through ctest";
}

// A short timing so the test whose probes all go unanswered finishes in about attempts times wait.
const SendTiming kQuick{0, 3, 300000};
const uint8_t kMac[6] = {0x02, 0x7C, 0x00, 0x00, 0x00, 0x01};

TEST(SendAddressSettings, WithoutAProbeSocketSaysSoWithoutOwner) {
  RequireLoopbackOnly();
  // No start is outstanding, so the probe socket cannot open and the function must fail before
  // sending.
  ASSERT_FALSE(platform::SocketsStarted());  // so every socket call fails
  HeadlessMessageBoxes boxes;
  EXPECT_EQ(SendAddressSettings("127.0.0.1", "255.0.0.0", "0.0.0.0", kMac, boxes, kQuick), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Failed to socket()");
  EXPECT_EQ(boxes.shown[0].caption, "Error");
  // This failure box has no owner and uses a fixed English caption, not a language text.
  EXPECT_FALSE(boxes.shown[0].owned);
}

// An agent on 127.0.0.1:161 that answers each probe from the sockets of its plan.
class FakeAgent {
 public:
  enum From { WrongPort, WrongAddress, Itself };

  explicit FakeAgent(std::vector<From> plan) : plan_(std::move(plan)) {
    agent_ = platform::DatagramSocket::OpenUdp();
    wrongPort_ = platform::DatagramSocket::OpenUdp();
    wrongAddress_ = platform::DatagramSocket::OpenUdp();
    const uint32_t one = platform::InetAddr("127.0.0.1"), two = platform::InetAddr("127.0.0.2");
    // All three binds must succeed, in this order; bound tells the test whether the agent can
    // serve.
    bound = agent_.Bind(platform::Ipv4Endpoint{one, 161}) && wrongPort_.Bind(platform::Ipv4Endpoint{one, 1161}) &&
            wrongAddress_.Bind(platform::Ipv4Endpoint{two, 161});
    // The serving thread starts only once every socket is bound, since Serve sends from all three.
    if (bound) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeAgent() {
    // Serve checks stop_ after each wait of at most 50 ms, so the join returns soon after. Joining
    // in the body keeps the sockets alive until Serve has finished.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  bool bound = false;
  std::atomic<int> probes{0};
  Bytes LastProbe() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastProbe_;
  }

 private:
  void Serve() {
    while (!stop_) {
      // Polling with a timeout rather than blocking lets the loop notice stop_.
      if (agent_.WaitReadable(50000) != platform::WaitResult::Ready) continue;
      uint8_t buffer[1500];
      platform::Ipv4Endpoint from;
      const platform::ReceiveResult r = agent_.ReceiveFrom(buffer, sizeof buffer, &from);
      if (r.status != platform::ReceiveStatus::Ok) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The probe is stored under the mutex because LastProbe reads it from the test thread.
        lastProbe_.assign(buffer, buffer + r.bytes);
      }
      // The counter is raised before answering, so a test that has received its answer sees the
      // probe already counted.
      ++probes;
      // The reply is two bytes: the tests judge the probe by where the reply comes from.
      const uint8_t answer[] = {0x30, 0x00};
      // Replies go out in plan order, so in the first probe test the two foreign replies come
      // before the agent's own.
      for (From f : plan_) {
        platform::DatagramSocket& s = f == WrongPort ? wrongPort_ : f == WrongAddress ? wrongAddress_ : agent_;
        s.SendTo(answer, sizeof answer, from);
      }
    }
  }

  std::vector<From> plan_;
  std::mutex mutex_;
  Bytes lastProbe_;
  platform::DatagramSocket agent_, wrongPort_, wrongAddress_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class SendAddressSettingsProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    RequireLoopbackOnly();
    // Each start here is balanced by the stop in TearDown, so the counted facility is back to
    // unstarted for the next test.
    platform::SocketsStart();
  }
  void TearDown() override { platform::SocketsStop(); }
  HeadlessMessageBoxes boxes;
};

TEST_F(SendAddressSettingsProbe, OnlyTheNewAddressPort161Answers) {
  FakeAgent agent({FakeAgent::WrongPort, FakeAgent::WrongAddress, FakeAgent::Itself});
  ASSERT_TRUE(agent.bound);
  EXPECT_EQ(SendAddressSettings("127.0.0.1", "255.0.0.0", "0.0.0.0", kMac, boxes, kQuick), 1);
  // The first attempt gets its answer, so exactly one probe goes out even though two foreign
  // replies arrive first.
  EXPECT_EQ(agent.probes, 1);
  // The probe must be the default-community ProbePacket, byte for byte.
  EXPECT_EQ(ToHex(agent.LastProbe()), ToHex(ProbePacket()));
  // Success shows no box; the dialog shows the result itself.
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SendAddressSettingsProbe, DatagramsFromElsewhereDoNotEndAnAttempt) {
  FakeAgent agent({FakeAgent::WrongPort, FakeAgent::WrongAddress});
  ASSERT_TRUE(agent.bound);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendAddressSettings("127.0.0.1", "255.0.0.0", "0.0.0.0", kMac, boxes, kQuick), 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Each attempt sends one probe, and none is cut short by a foreign reply, so the agent sees
  // every attempt.
  EXPECT_EQ(agent.probes, kQuick.probeAttempts);
  // Each attempt waited its whole time despite the datagrams that came.
  EXPECT_GE(elapsed, std::chrono::microseconds(kQuick.probeWaitMicroseconds * kQuick.probeAttempts));
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace dravenix::ui
