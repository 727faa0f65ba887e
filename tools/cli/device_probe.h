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

// After a move: waits up to `rounds` broadcasts of 1 s (a pause of 1 s between
// them) for the device with `mac` to answer from `address`.
struct MoveCheck {
  bool verified = false;
  std::vector<MacSighting> seen;  // the last round's sightings
};
MoveCheck VerifyMove(const std::string& mac, const std::string& address, const std::string& community, int rounds);
// The sentence that says what VerifyMove found.
std::string MoveText(const MoveCheck& check, const std::string& mac, const std::string& address);

}  // namespace dravenix::cli
