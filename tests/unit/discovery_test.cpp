// Device record helpers, the model-list split and the list's de-duplication.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_list.h"
#include "discovery/device_record.h"
#include "discovery/headless_search.h"
#include "discovery/search_engine.h"
#include "platform/sockets.h"

namespace dravenix::discovery {
namespace {

TEST(ExtractModelName, TakesTheTextAfterMdlUpToTheSemicolon) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"MFG:X;CMD:Y;MDL:ABC 123;CLS:PRINTER;", "ABC 123"},
      {"MDL:ABC", "ABC"},
      {"no model here", "no model here"},
      {"MFG:X;MDL:;", ""},
      {"MDL:A;MDL:B;", "A"},
      {" MDL: spaced ;", " spaced "},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    ExtractModelName(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(FormatMacText, LowerCaseWithColons) {
  platform::SocketsStart();
  DeviceRecord r;
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAB, 0xCD, 0xEF};
  std::memcpy(r.macAddress, mac, 6);
  EXPECT_EQ(FormatMacText(r), "00:11:22:ab:cd:ef");
  platform::SocketsStop();
}

TEST(IsLinkLocalMismatch, DeviceLinkLocalBehindAnInterfaceThatIsNot) {
  const struct {
    const char* device;
    uint32_t local;
    int expected;
  } cases[] = {
      {"169.254.10.20", 0xC0A80005u, 1},  // behind 192.168.0.5
      {"169.254.10.20", 0xA9FE0304u, 0},  // behind 169.254.3.4
      {"169.254.0.1", 0x0A000001u, 1},    // first address of the range
      {"169.254.255.254", 0x0A000001u, 1},
      {"169.254.0.0", 0x0A000001u, 0},    // outside the range
      {"169.254.255.255", 0x0A000001u, 0},
      {"10.0.0.5", 0x0A000001u, 0},
      {"garbage", 0x0A000001u, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLinkLocalMismatch(c.device, c.local), c.expected) << c.device;
}

TEST(SplitModelList, LimitsSeparatorsAndTheRest) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    char separator;
    int32_t limit;
    V entries;
  } cases[] = {
      {"ABC DEF", ' ', 2, {"ABC", "DEF"}},
      {"ABC DEF", ' ', 0, {}},
      {"ABC DEF", ' ', -1, {}},
      {"", ' ', 5, {}},
      {"A B C", ' ', 1, {"A", "B", "C"}},
      {"A B C D", ' ', 1, {"A", "B", "C D"}},  // the rest keeps its separator
      {"A  B", ' ', 5, {"A", "", "B"}},        // two separators in a row
      {"A,B C", ',', 5, {"A", "B C"}},
      {"A B", '\0', 5, {"A B"}},               // separator zero: one entry
      {"A B ", ' ', 5, {"A", "B", ""}},        // a trailing separator gives an empty entry
      {"ONE", ' ', 1, {"ONE"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitModelList(c.text, c.separator, c.limit), c.entries)
        << "'" << c.text << "' limit " << c.limit;
}

TEST(DeviceList, OneRecordPerMacTheFirstAnswerDecides) {
  platform::SocketsStart();
  DeviceList list;
  DeviceRecord first;
  first.ipAddress = "10.11.0.30";
  first.localAddress = 0x0A0B0001u;
  std::memcpy(first.macAddress, "\x02\xd7\x3a\x30\x00\x30", 6);
  DeviceRecord again = first;
  again.ipAddress = "10.22.0.30";
  again.localAddress = 0x0A160001u;
  DeviceRecord other = first;
  other.macAddress[5] = 0x31;

  EXPECT_TRUE(list.AddUnlessListed(first));
  EXPECT_FALSE(list.AddUnlessListed(again));
  EXPECT_TRUE(list.AddUnlessListed(other));
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0).ipAddress, "10.11.0.30");
  EXPECT_EQ(list.At(0).localAddress, 0x0A0B0001u);
  EXPECT_THROW(list.At(2), std::out_of_range);

  list.Clear();  // a new search: the MACs of the last one are forgotten too
  EXPECT_TRUE(list.AddUnlessListed(again));
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.At(0).ipAddress, "10.22.0.30");
  platform::SocketsStop();
}

}  // namespace
}  // namespace dravenix::discovery
