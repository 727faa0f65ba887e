#include "device_agent.h"

#include <utility>

namespace dravenix::sim {
namespace {

constexpr int32_t kTooBig = 1;

// What a device with the garbage fault sends instead of its answer: nothing
// a BER decoder can take for a message.
const uint8_t kGarbage[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF, 0x13, 0x37, 'n', 'o', 't', ' ',
                            's',  'n',  'm',  'p',  0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01};

}  // namespace

DeviceAgent::DeviceAgent(std::string readCommunity, std::string writeCommunity, std::vector<DeviceConfig> devices)
    : read_(std::move(readCommunity)), write_(std::move(writeCommunity)) {
  devices_.reserve(devices.size());
  for (DeviceConfig& config : devices) {
    byAddress_.emplace(config.ip, devices_.size());
    devices_.emplace_back(std::move(config));
  }
}

void DeviceAgent::Handle(const uint8_t* data, size_t size, uint32_t destination, std::vector<Answer>* answers,
                         std::vector<AddressMove>* moves) {
  Message request;
  if (!Message::Parse(data, size, &request) || request.version != 0) return;
  // A wrong community gets no answer; a read-write community also reads.
  const bool mayWrite = request.community == write_;
  if (!mayWrite && request.community != read_) return;
  if (request.pduTag == snmp::kPduTagResponse || (request.pduTag == snmp::kPduTagSet && !mayWrite)) return;

  // Taken before any device moves, so a device that moves is not asked twice.
  std::vector<size_t> targets;
  if (destination == kLimitedBroadcast) {
    for (size_t i = 0; i < devices_.size(); ++i) targets.push_back(i);
  } else {
    auto range = byAddress_.equal_range(destination);
    for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
  }
  for (size_t i : targets) HandleOne(i, request, answers, moves);
}

void DeviceAgent::HandleOne(size_t index, const Message& request, std::vector<Answer>* answers,
                            std::vector<AddressMove>* moves) {
  SimDevice& device = devices_[index];
  const Faults faults = device.State().faults;
  if (faults.silent) return;
  const uint32_t address = device.Address();

  Message response;
  if (request.pduTag == snmp::kPduTagSet) {
    // A Set is for this device only when its selector names one of the
    // device's hardware addresses; any other device ignores it without a word.
    if (!device.SelectedBy(request.varbinds)) return;
    if (faults.errorStatus) {
      response = request.Response(faults.errorStatus, 1, request.varbinds);
    } else {
      const SetOutcome outcome = device.ApplySet(request.varbinds);
      response = request.Response(outcome.status, outcome.index, request.varbinds);
      if (outcome.movedFrom) {
        for (auto it = byAddress_.begin(); it != byAddress_.end(); ++it) {
          if (it->second == index) {
            byAddress_.erase(it);
            break;
          }
        }
        byAddress_.emplace(device.Address(), index);
        moves->push_back({address, device.Address(), !AddressInUse(address), device.State().mac});
      }
    }
  } else if (faults.errorStatus) {
    response = request.Response(faults.errorStatus, 1, request.varbinds);
  } else {
    response = device.Answer(request);
  }

  if (faults.wrongRequestId) response.requestId += 1;

  // The answer to a Set leaves from the address the device had when the Set
  // arrived: a device sends its response before it reconfigures its stack.
  std::vector<uint8_t> bytes = response.Encode();
  if (bytes.empty()) bytes = request.Response(kTooBig, 0, request.varbinds).Encode();
  if (bytes.empty()) return;
  if (faults.garbage) bytes.assign(std::begin(kGarbage), std::end(kGarbage));
  if (faults.truncate) {
    size_t keep = faults.truncate < 0 ? bytes.size() / 2 : static_cast<size_t>(faults.truncate);
    if (keep >= bytes.size()) keep = bytes.size() - 1;
    bytes.resize(keep == 0 ? 1 : keep);
  }
  answers->push_back(
      {faults.spoofFrom.value_or(address), std::move(bytes), faults.delayMs + device.State().latencyMs,
       1 + faults.duplicates, faults.floodMs});
}

bool DeviceAgent::AddressInUse(uint32_t address) const { return byAddress_.count(address) != 0; }

}  // namespace dravenix::sim
