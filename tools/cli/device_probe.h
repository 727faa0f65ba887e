// What the tool asks the network before and after it moves a device: is an
// address taken, and where does the device with a given MAC answer now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravenix::cli {

// Who, if anyone, answers at an address.
struct AddressProbe {
  bool echo = false;      // an ICMP echo reply came back
  bool snmp = false;      // an SNMP agent answered
  std::string mac;        // its first MAC, when it told one ("" otherwise)
  std::string nodeName;   // its sysName, when it told one
  std::string refusal;    // why nothing could be sent there (no route), else ""
  bool Taken() const { return echo || snmp; }
};
AddressProbe ProbeAddress(const std::string& address, const std::string& community);

// One answer of the device with the MAC to a broadcast from one host address.
struct MacSighting {
  std::string ipAddress;     // the address it answered from
  std::string localAddress;  // the host address whose broadcast it answered
  std::string mask, gateway; // its settings, "" when it did not tell
  int32_t method = -1;
};
// Broadcasts from every host address for `seconds` and returns where the
// device with `mac` (lowercase, ':') answered, in host-address order.
std::vector<MacSighting> FindByMac(const std::string& mac, const std::string& community, int seconds);

// Refuses (throws InUse) when a device other than `mac` or a host answers at `address`.
struct InUse {
  std::string message;
};
void RequireFree(const std::string& address, const std::string& mac, const std::string& community);

// The host subnet (address and mask, host order) that holds `address`; mask 0 when none.
struct HostSubnet {
  uint32_t address = 0, mask = 0;
  std::string gateway;  // the adapter's gateway, "" when none
};
HostSubnet HostSubnetOf(uint32_t address);
// Refuses (UsageError, exit 2) an address outside every subnet of this host:
// the host could not reach the device there to see that it took it.
void RequireHostCanReach(const std::string& address, const char* what);
// --interface: one of the host addresses the tool broadcasts from (UsageError otherwise).
void RequireInterface(const std::string& address);

// Before a send: who answers with the MAC. More than one device (answers from
// different addresses) is refused (throws Ambiguous) naming each address and
// the host interface it answered through, unless `onlyThrough` (a host
// address, "" for all) leaves exactly one.
struct Ambiguous {
  std::string message;
};
std::vector<MacSighting> RequireOneDevice(const std::string& mac, const std::string& community,
                                          const std::string& onlyThrough);

// The checks before giving `ip` to `mac`, under the caller's SendLock: one
// device carries the MAC (RequireOneDevice) and, unless `force`, nothing else
// answers at `ip` (RequireFree). Throws Ambiguous or InUse.
std::vector<MacSighting> CheckBeforeSend(const std::string& mac, const std::string& ip, const std::string& community,
                                         const std::string& onlyThrough, bool force);
// Where the device answered before a send: "a" or "a or b".
std::string AddressesBefore(const std::vector<MacSighting>& before);

// After a move: waits up to `rounds` broadcasts of 1 s (a pause of 1 s between
// them) for the device with `mac` to answer from `address`; then it must
// answer there by unicast, with that MAC, for the move to count as verified.
struct MoveCheck {
  bool verified = false;     // seen there by broadcast and reached there by unicast
  bool broadcastOnly = false;  // seen there by broadcast, not reached by unicast
  std::vector<MacSighting> seen;  // the last round's sightings
  std::vector<std::string> alsoThrough;  // other host interfaces it answered at `address` through
};
MoveCheck VerifyMove(const std::string& mac, const std::string& address, const std::string& community, int rounds);
// The sentence that says what VerifyMove found.
std::string MoveText(const MoveCheck& check, const std::string& mac, const std::string& address);

}  // namespace dravenix::cli
