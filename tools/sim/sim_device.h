// One simulated device: its current settings and the objects its agent serves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scenario.h"
#include "snmp/message.h"

namespace dravenix::sim {

using snmp::Message;
using snmp::MessageVarbind;

struct MibValue {
  uint8_t tag = 0x05;
  std::string bytes;  // content octets as they go on the wire
};

// Outcome of a SetRequest that selected this device.
struct SetOutcome {
  int32_t status = 0;  // 0, or the SNMPv1 error status
  int32_t index = 0;   // 1-based varbind that caused it
  std::optional<uint32_t> movedFrom;  // the address before, when the Set changed it
};

class SimDevice {
 public:
  explicit SimDevice(DeviceConfig config);

  const DeviceConfig& State() const { return state_; }
  uint32_t Address() const { return state_.ip; }

  // The answer to a Get or GetNext: the values in the order asked, or
  // noSuchName (2) with the index of the first object it cannot answer.
  Message Answer(const Message& request) const;
  // True when one of the varbinds is a 6-byte selector equal to one of the
  // device's hardware addresses.
  bool SelectedBy(const std::vector<MessageVarbind>& varbinds) const;
  // Checks every varbind, then applies them all or none.
  SetOutcome ApplySet(const std::vector<MessageVarbind>& varbinds);

 private:
  void Rebuild();

  DeviceConfig state_;
  std::map<Oid, MibValue> mib_;
};

}  // namespace dravenix::sim
