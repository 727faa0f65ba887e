// The sockets facility: counted start and stop, and address text.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sockets.h"

namespace dravenix::platform {
namespace {

// Opening a UDP socket is how these tests see whether the facility is up: it fails before any
// start and after the last stop.
bool CanOpen() { return DatagramSocket::OpenUdp().IsOpen(); }

TEST(SocketsTest, StartsAndStopsAreCounted) {
  ASSERT_FALSE(SocketsStarted());
  EXPECT_FALSE(CanOpen());
  EXPECT_EQ(SocketsStop(), -1);

  // Both starts return 1 and the inner stop returns 0, so the return values report success, not
  // the count. The count shows only in CanOpen staying true until the second stop.
  EXPECT_EQ(SocketsStart(), 1);
  EXPECT_EQ(SocketsStart(), 1);
  EXPECT_TRUE(CanOpen());
  EXPECT_EQ(SocketsStop(), 0);
  EXPECT_TRUE(CanOpen());  // the outer start still holds
  EXPECT_EQ(SocketsStop(), 0);
  EXPECT_FALSE(CanOpen());
  EXPECT_EQ(SocketsStop(), -1);
  EXPECT_FALSE(SocketsStarted());
}

TEST(SocketsTest, InetAddr) {
  const struct {
    const char* text;
    uint8_t bytes[4];
  } cases[] = {
      {"10.0.0.1", {10, 0, 0, 1}},
      {"255.255.255.255", {255, 255, 255, 255}},
      // The classic forms: the last part fills the remaining bytes.
      {"1.2.3", {1, 2, 0, 3}},
      {"1.258", {1, 0, 1, 2}},
      {"0x7f.1", {127, 0, 0, 1}},
      {"010.0.0.1", {8, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    // The address comes back in network byte order, so its bytes in memory read as written. For
    // "1.258" the last part, 258 = 0x0102, fills the remaining three bytes as 0, 1, 2.
    const uint32_t address = InetAddr(c.text);
    uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);  // network byte order
    EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << c.text;
  }
  for (const char* bad : {"x", "", "1.2.3.4.5", "256.0.0.1", "10.0.0.1x"})
    EXPECT_EQ(InetAddr(bad), kAddressNone) << bad;
  EXPECT_EQ(InetAddr(nullptr), kAddressNone);
}

TEST(SocketsTest, InetNtoa) {
  EXPECT_EQ(InetNtoa(InetAddr("10.0.0.1")), "10.0.0.1");
  EXPECT_EQ(InetNtoa(InetAddr("192.168.100.254")), "192.168.100.254");
  EXPECT_EQ(InetNtoa(0), "0.0.0.0");
  EXPECT_EQ(InetNtoa(kAddressNone), "255.255.255.255");
}

}  // namespace
}  // namespace dravenix::platform
