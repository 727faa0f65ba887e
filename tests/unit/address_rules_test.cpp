// The address rules every send obeys, over the shared table of cases.
#include "platform/address_rules.h"

#include <gtest/gtest.h>

#include "address_cases.h"
#include "platform/ipv4_text.h"

namespace dravenix::test {
namespace {

using platform::AddressField;

uint32_t A(const char* text) {
  uint32_t v = 0;
  EXPECT_TRUE(platform::ReadIpv4(text, platform::Ipv4Reading::kLibrary, &v)) << text;
  return v;
}

char FieldLetter(AddressField f) {
  switch (f) {
    case AddressField::kAddress: return 'a';
    case AddressField::kMask: return 'm';
    case AddressField::kGateway: return 'g';
    case AddressField::kNone: break;
  }
  return 0;
}

TEST(AddressRules, TheSharedCases) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(std::string(c.ip) + " " + c.mask + " " + c.gateway + ": " + c.why);
    platform::DeviceSettings s;
    s.address = A(c.ip);
    s.withMask = s.withGateway = true;
    s.mask = A(c.mask);
    s.gateway = A(c.gateway);
    const platform::AddressVerdict v = platform::CheckDeviceSettings(s);
    EXPECT_EQ(FieldLetter(v.field), c.field);
    EXPECT_EQ(v.ok(), c.field == 0);
  }
}

// A mask alone, for a device that keeps its address: one that makes the
// address the subnet's network or broadcast address is the mask's fault.
TEST(AddressRules, AMaskAloneIsJudgedAgainstTheDevicesAddress) {
  platform::DeviceSettings s;
  s.withAddress = false;
  s.withMask = true;
  s.address = A("10.20.1.0");
  s.mask = A("255.255.255.0");
  EXPECT_EQ(platform::CheckDeviceSettings(s).field, AddressField::kMask);
  s.mask = A("255.255.0.0");
  EXPECT_TRUE(platform::CheckDeviceSettings(s).ok());
  s.mask = 0;
  s.zeroMaskAllowed = false;
  EXPECT_EQ(platform::CheckDeviceSettings(s).field, AddressField::kMask);
}

TEST(AddressRules, ClassMismatchIsAMaskShorterThanTheClass) {
  EXPECT_TRUE(platform::ClassMismatch(A("192.168.1.10"), A("255.255.0.0")));
  EXPECT_TRUE(platform::ClassMismatch(A("172.16.1.10"), A("255.0.0.0")));
  EXPECT_FALSE(platform::ClassMismatch(A("10.1.2.3"), A("255.255.0.0")));  // longer is subnetting
  EXPECT_FALSE(platform::ClassMismatch(A("192.168.1.10"), A("255.255.255.0")));
  EXPECT_FALSE(platform::ClassMismatch(A("192.168.1.10"), 0));
}

}  // namespace
}  // namespace dravenix::test
