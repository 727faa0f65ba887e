// What the devices are asked for and what they are told: the identifiers of
// the search, the diagnosis and the settings, the product codes, the
// interface kinds, and the Set that selects a device by its MAC. Every other
// file names these through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravenix::discovery {

// --- Identifiers -----------------------------------------------------------

namespace oid {
// MIB-II.
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kIfPhysAddress1 = "1.3.6.1.2.1.2.2.1.6.1";  // the device's MAC
constexpr const char* kIfPhysAddress2 = "1.3.6.1.2.1.2.2.1.6.2";  // the MAC of its second interface
constexpr const char* kHrDeviceDescr1 = "1.3.6.1.2.1.25.3.2.1.3.1";
// The vendor's objects.
constexpr const char* kDeviceId = "1.3.6.1.4.1.4817.2.3.9.1.1.7.0";  // IEEE 1284 identification string
constexpr const char* kProductCode = "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0";
constexpr const char* kInterfaceKind = "1.3.6.1.4.1.4817.2.4.4.3906.1.2.0";
constexpr const char* kNodeType = "1.3.6.1.4.1.3906.2.3.4.5.2.6.0";
constexpr const char* kOption0 = "1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0";
constexpr const char* kOption1 = "1.3.6.1.4.1.4817.2.3.9.2.101.2.11.2.0";
constexpr const char* kOption2 = "1.3.6.1.4.1.4817.2.3.9.2.101.3.12.2.0";
constexpr const char* kExtraKey = "1.3.6.1.4.1.4817.2.3.9.4.2.1.5.5.1.0";
// The address settings (family B below), read by the diagnosis and set by MAC.
constexpr const char* kAddress = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.3.0";
constexpr const char* kMask = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.4.0";
constexpr const char* kGateway = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.5.0";
constexpr const char* kMethod = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.6.0";
constexpr const char* kSelector = "1.3.6.1.4.1.4817.2.4.3.3906.5.2.12.0";
}  // namespace oid

// What every search asks, in answer order.
constexpr const char* kSearchOids[7] = {oid::kDeviceId,  oid::kSysName,     oid::kIfPhysAddress1, oid::kProductCode,
                                        oid::kSysDescr, oid::kSysLocation, oid::kNodeType};
// Bit 0, 1 and 2 of a search's extra mask each add one of these.
constexpr const char* kOptionOids[3] = {oid::kOption0, oid::kOption1, oid::kOption2};

// --- Product codes and interface kinds --------------------------------------

constexpr int32_t kProductCodeBase = 4352;  // 0x1100
constexpr int32_t kProductCodeAlt = 2196;   // 0x894

// The interface kind a device reports.
enum InterfaceKind : int32_t {
  kInterfaceWireless = 1,
  kInterfaceWired = 2,
  kInterfaceBoth = 3,
};
// Bits of a search's kind mask.
constexpr uint32_t kKindMaskWired = 1;
constexpr uint32_t kKindMaskWireless = 2;

// The address a device has before anyone configured it.
constexpr const char* kFactoryAddress = "192.0.0.192";

// The address method a device is told to use with a recommended address.
constexpr uint32_t kMethodRecommended = 7;

// --- Request ids --------------------------------------------------------------
// Kept at the values devices have always been sent, so packets stay
// byte-identical to the ones deployed devices were built and tested against.

// The reads of the search, the attribute query and the diagnosis. A
// broadcast carries this id as it is; a unicast request adds one before each
// send (201, 202, ...), so a late answer to an earlier question of the same
// request is dropped by its id. The search and the diagnosis share it: their
// answers never meet, each exchange owns its own socket.
constexpr int32_t kReadRequestId = 200;
constexpr int32_t kSearchRequestId = kReadRequestId;
constexpr int32_t kDiagnosisRequestId = kReadRequestId;
// The address dialog's two Sets, one per object family: different ids tell
// the two apart in a capture (the devices answer either with its own id).
constexpr uint8_t kDialogSetRequestIdA = 0;
constexpr uint8_t kDialogSetRequestIdB = 2;
// The dialog's probe of the new address: an id neither Set uses, so an answer
// to a Set is never taken for the probe's.
constexpr uint8_t kIdentityProbeRequestId = 3;
// The diagnosis's settings Set (family B). Its answers are not read; 0 is
// what the dialog's first Set carries too.
constexpr uint8_t kSettingsSetRequestId = 0;

// --- The Set that selects a device by its MAC -------------------------------

// Every device on the segment receives the broadcast; only the one whose MAC
// equals the selector applies the other values.
struct SelectorSet {
  enum Family { kFamilyA, kFamilyB };  // the two object families devices accept settings under
  // Which of the address settings are sent, in this order, the selector last.
  bool withAddress = true, withMask = true, withGateway = true, withMethod = true;
  uint8_t ip[4] = {};
  uint8_t mask[4] = {};
  uint8_t gateway[4] = {};
  uint8_t method = static_cast<uint8_t>(kMethodRecommended);
  uint8_t mac[6] = {};
};

// The datagram in the layout the devices were built against: the message
// length always in the form 82 HH LL, the PDU and varbind-list lengths 81 LL,
// each varbind's 82 00 LL; the community's length in its shortest form
// (cut to 255 bytes).
std::vector<uint8_t> EncodeSelectorSet(const SelectorSet& set, SelectorSet::Family family, uint8_t requestId,
                                       const std::string& community);

// A GetRequest for the device-identification string (kIdentityProbeRequestId, the value
// NULL), in the shortest length forms; the community is cut to 255 bytes.
// What the address dialog sends to see whether a device answers.
std::vector<uint8_t> EncodeIdentityProbe(const std::string& community);

// --- Hardware addresses ------------------------------------------------------

// "%02x:%02x:%02x:%02x:%02x:%02x": how a MAC is written everywhere.
std::string FormatMac(const uint8_t mac[6]);
// The same into a buffer of 18 bytes.
void FormatMac(const uint8_t mac[6], char out[18]);

}  // namespace dravenix::discovery
