/*
 * Simulates the management agent of one device: a DeviceConfig is its state, and Rebuild turns it
 * into a table from object identifier to tagged value from which every read is served. Answer
 * handles get and get-next requests against that table. A Set is matched to this device through
 * SelectedBy, which looks for a selector value equal to one of its hardware addresses; ApplySet
 * then checks every varbind on a copy of the state and commits only if all pass. Any change to the
 * state must be followed by Rebuild, or reads keep returning old values.
 */
#include "sim_device.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace dravenix::sim {
namespace {

// SNMP value tags: INTEGER, OCTET STRING, OBJECT IDENTIFIER and the application tag IpAddress.
constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagOctets = 0x04;
constexpr uint8_t kTagOid = 0x06;
constexpr uint8_t kTagIpAddress = 0x40;

// SNMPv1 error-status codes noSuchName and badValue.
constexpr int32_t kNoSuchName = 2;
constexpr int32_t kBadValue = 3;

Oid Make(std::initializer_list<uint32_t> prefix, std::initializer_list<uint32_t> tail = {}) {
  Oid oid(prefix);
  oid.insert(oid.end(), tail);
  return oid;
}

// The two families of the address settings: the vendor's current tree and
// the older one. Each ends in .3.0 address, .4.0 mask, .5.0 gateway, .6.0
// method (the older tree's .6.0 is the node type) and .12.0 selector.
const Oid kSettingsCurrent = Make({1, 3, 6, 1, 4, 1, 4817, 2, 4, 3, 3906, 5, 2});
const Oid kSettingsOlder = Make({1, 3, 6, 1, 4, 1, 3906, 2, 3, 4, 5, 2});

enum class Setting { None, Address, Mask, Gateway, Method, NodeType, Selector };

// A name is a setting only if it is a tree base followed by exactly one leaf and a final 0;
// kSettingsOlder plus .6.0 gives NodeType, the same leaf under kSettingsCurrent gives Method, and
// an unknown leaf or a name without the trailing 0 gives None.
Setting SettingOf(const Oid& name) {
  for (const Oid* base : {&kSettingsCurrent, &kSettingsOlder}) {
    if (name.size() != base->size() + 2 || name.back() != 0) continue;
    if (!std::equal(base->begin(), base->end(), name.begin())) continue;
    switch (name[base->size()]) {
      case 3: return Setting::Address;
      case 4: return Setting::Mask;
      case 5: return Setting::Gateway;
      case 6: return base == &kSettingsCurrent ? Setting::Method : Setting::NodeType;
      case 12: return Setting::Selector;
      default: return Setting::None;
    }
  }
  return Setting::None;
}

MibValue Text(const std::string& s) { return {kTagOctets, s}; }

// Takes the encoded value bytes from MessageVarbind::Integer so stored integers match the way the
// message code writes them.
MibValue Integer(int32_t v) {
  const MessageVarbind vb = MessageVarbind::Integer({}, v);
  return {kTagInteger, vb.value};
}

// Most significant byte first, the wire order of an IpAddress; AddressFrom reverses it for four
// bytes.
MibValue IpValue(uint32_t a) {
  std::string bytes{static_cast<char>(a >> 24), static_cast<char>(a >> 16), static_cast<char>(a >> 8),
                    static_cast<char>(a)};
  return {kTagIpAddress, bytes};
}

MibValue MacValue(const Mac& mac) { return {kTagOctets, std::string(mac.begin(), mac.end())}; }

uint32_t AddressFrom(const std::string& bytes) {
  uint32_t a = 0;
  for (unsigned char c : bytes) a = (a << 8) | c;
  return a;
}

bool UsableAddress(uint32_t a) {
  const uint32_t first = a >> 24;
  return a != 0 && a != 0xFFFFFFFFu && first != 127 && first < 224;
}

}  // namespace

// The table is built at once, so Answer works right after construction.
SimDevice::SimDevice(DeviceConfig config) : state_(std::move(config)) { Rebuild(); }

void SimDevice::Rebuild() {
  const DeviceConfig& s = state_;
  // Rebuilt from scratch on every call, so the table mirrors state_ exactly.
  mib_.clear();
  mib_[Make({1, 3, 6, 1, 2, 1, 1, 1, 0})] = Text(s.description);
  mib_[Make({1, 3, 6, 1, 2, 1, 1, 5, 0})] = Text(s.sysName);
  mib_[Make({1, 3, 6, 1, 2, 1, 1, 6, 0})] = Text(s.location);
  mib_[Make({1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1})] = MacValue(s.mac);
  if (s.mac2) mib_[Make({1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 2})] = MacValue(*s.mac2);
  // hrDeviceType hrDevicePrinter: what generic printer discovery asks first.
  mib_[Make({1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 2, 1})] = {kTagOid, std::string("\x2b\x06\x01\x02\x01\x19\x03\x01\x05", 9)};
  mib_[Make({1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 3, 1})] = Text(s.model);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 3, 9, 1, 1, 7, 0})] = Text(s.deviceId);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 3, 9, 2, 101, 3, 11, 2, 0})] = Integer(s.options[0]);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 3, 9, 2, 101, 2, 11, 2, 0})] = Integer(s.options[1]);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 3, 9, 2, 101, 3, 12, 2, 0})] = Integer(s.options[2]);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 3, 9, 4, 2, 1, 5, 5, 1, 0})] = Text(s.extra);
  mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 4, 3, 3906, 1, 3, 0})] = Integer(s.productCode);
  if (s.interfaceKind) mib_[Make({1, 3, 6, 1, 4, 1, 4817, 2, 4, 4, 3906, 1, 2, 0})] = Integer(*s.interfaceKind);
  // The address settings appear under both trees with the same values, except leaf 6, which
  // carries method in the current tree and nodeType in the older; the selector leaf reports the
  // first hardware address.
  for (const Oid* base : {&kSettingsCurrent, &kSettingsOlder}) {
    auto at = [base](uint32_t leaf) {
      Oid o = *base;
      o.push_back(leaf);
      o.push_back(0);
      return o;
    };
    mib_[at(3)] = IpValue(s.ip);
    mib_[at(4)] = IpValue(s.mask);
    mib_[at(5)] = IpValue(s.gateway);
    mib_[at(6)] = Integer(base == &kSettingsCurrent ? s.method : s.nodeType);
    mib_[at(12)] = MacValue(s.mac);
  }
  // Absent objects are removed last, so they hide any entry above, fixed ones included; names not
  // in the table are ignored.
  for (const Oid& gone : s.absent) mib_.erase(gone);
}

// Each name is looked up exactly, or for get-next as the first entry after it in table order; any
// other PDU type is treated as a get. The first name that misses ends the request with noSuchName,
// its 1-based position as error index and the request's varbinds echoed unchanged.
Message SimDevice::Answer(const Message& request) const {
  std::vector<MessageVarbind> list;
  for (size_t i = 0; i < request.varbinds.size(); ++i) {
    const Oid& name = request.varbinds[i].name;
    auto it = request.pduTag == snmp::kPduTagGetNext ? mib_.upper_bound(name) : mib_.find(name);
    if (it == mib_.end())
      return request.Response(kNoSuchName, static_cast<int32_t>(i + 1), request.varbinds);
    list.push_back(MessageVarbind::Octets(it->first, it->second.tag, it->second.bytes));
  }
  return request.Response(0, 0, std::move(list));
}

// True if any varbind is the selector with exactly six octets equal to mac or mac2; malformed
// selectors are skipped here and refused by ApplySet.
bool SimDevice::SelectedBy(const std::vector<MessageVarbind>& varbinds) const {
  for (const MessageVarbind& vb : varbinds) {
    if (SettingOf(vb.name) != Setting::Selector || vb.valueTag != kTagOctets || vb.value.size() != 6) continue;
    const std::string mac(state_.mac.begin(), state_.mac.end());
    if (vb.value == mac) return true;
    if (state_.mac2 && vb.value == std::string(state_.mac2->begin(), state_.mac2->end())) return true;
  }
  return false;
}

// All or nothing: changes go into a copy, and the first varbind that fails returns its error with
// a 1-based index, leaving state_ and the table untouched. When several varbinds set the same
// value, the last one wins.
SetOutcome SimDevice::ApplySet(const std::vector<MessageVarbind>& varbinds) {
  SetOutcome out;
  DeviceConfig next = state_;
  for (size_t i = 0; i < varbinds.size(); ++i) {
    const MessageVarbind& vb = varbinds[i];
    const auto index = static_cast<int32_t>(i + 1);
    const Setting setting = SettingOf(vb.name);
    const bool ipValue = vb.valueTag == kTagIpAddress && vb.value.size() == 4;
    int32_t number = 0;
    switch (setting) {
      case Setting::None:
        // SNMPv1 agents answer noSuchName for anything they cannot write.
        return {kNoSuchName, index, {}};
      case Setting::Address:
        // Only the address is checked for usability; mask and gateway accept any four bytes.
        if (!ipValue || !UsableAddress(AddressFrom(vb.value))) return {kBadValue, index, {}};
        next.ip = AddressFrom(vb.value);
        break;
      case Setting::Mask:
        if (!ipValue) return {kBadValue, index, {}};
        next.mask = AddressFrom(vb.value);
        break;
      case Setting::Gateway:
        if (!ipValue) return {kBadValue, index, {}};
        next.gateway = AddressFrom(vb.value);
        break;
      case Setting::Method:
      case Setting::NodeType:
        if (!vb.ReadInteger(&number)) return {kBadValue, index, {}};
        (setting == Setting::Method ? next.method : next.nodeType) = number;
        break;
      case Setting::Selector:
        // The selector is checked for shape but changes nothing.
        if (vb.valueTag != kTagOctets || vb.value.size() != 6) return {kBadValue, index, {}};
        break;
    }
  }
  // movedFrom reports the old address only when the address actually changed.
  if (next.ip != state_.ip) out.movedFrom = state_.ip;
  state_ = std::move(next);
  Rebuild();
  return out;
}

}  // namespace dravenix::sim
