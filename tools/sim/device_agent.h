// The agents of all devices one simulator serves: decides, for one received
// datagram, which devices answer, with what, from which address, and which
// devices change their address. No sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenario.h"
#include "sim_device.h"

namespace dravenix::sim {

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

struct Answer {
  uint32_t source = 0;  // address the answer leaves from
  std::vector<uint8_t> bytes;
  int delayMs = 0;
  int copies = 1;
  int floodMs = 0;  // then sent again and again for this long
};

struct AddressMove {
  uint32_t from = 0;
  uint32_t to = 0;
  bool releaseFrom = false;  // no other device of this simulator still uses `from`
  Mac mac{};
};

class DeviceAgent {
 public:
  DeviceAgent(std::string readCommunity, std::string writeCommunity, std::vector<DeviceConfig> devices);

  // One datagram that arrived for `destination` (host order; kLimitedBroadcast
  // for 255.255.255.255). Appends what is to be sent and the address changes.
  void Handle(const uint8_t* data, size_t size, uint32_t destination, std::vector<Answer>* answers,
              std::vector<AddressMove>* moves);

  const std::vector<SimDevice>& Devices() const { return devices_; }

 private:
  void HandleOne(size_t index, const Message& request, std::vector<Answer>* answers,
                 std::vector<AddressMove>* moves);
  bool AddressInUse(uint32_t address) const;

  std::string read_;
  std::string write_;
  std::vector<SimDevice> devices_;
  std::unordered_multimap<uint32_t, size_t> byAddress_;
};

}  // namespace dravenix::sim
