// One discovered device, and the text and address routines that go with it.
#pragma once

#include <cstdint>
#include <string>

namespace dravenix::discovery {

class DeviceRecord {
 public:
  // Empty texts and options; localAddress is the host's first IPv4 address
  // (host order), 0 when there is none.
  DeviceRecord();
  virtual ~DeviceRecord() = default;
  DeviceRecord(const DeviceRecord&) = default;
  DeviceRecord& operator=(const DeviceRecord&) = default;
  // A growing list moves its records rather than copying every text.
  DeviceRecord(DeviceRecord&&) noexcept = default;
  DeviceRecord& operator=(DeviceRecord&&) noexcept = default;

  std::string nodeName;
  std::string ipAddress;
  std::string modelName;
  std::string location;
  std::string description;
  int32_t productCode = 0;
  uint32_t localAddress = 0;  // the interface the answer came through, host order
  int32_t nodeType = 0;
  uint8_t macAddress[6] = {};
  int32_t option2Value = 0;
  int32_t option0Value = 0;
  int32_t option1Value = 0;
  // The texts an answer cut (a value longer than an answer keeps, 255
  // bytes): kCut* bits. Texts keep every byte up to there, NULs included.
  uint8_t cutTexts = 0;
};

enum CutText : uint8_t { kCutNodeName = 1, kCutModelName = 2, kCutLocation = 4, kCutDescription = 8 };

// The record's MAC as FormatMac writes it.
std::string FormatMacText(const DeviceRecord& record);

// Reduces an IEEE 1284 device identification string to its model name, in
// place: what follows the first "MDL:" up to the next ";". Without "MDL:"
// the text stays as it is.
void ExtractModelName(std::string& text);

}  // namespace dravenix::discovery
