/*
 * Checks the UI string table and its language helpers from several sides. Each language block must
 * hold every key, and each text must fit the 255-byte buffer both as UTF-8 and in the block's ANSI
 * code page. English and some translated texts must match exactly. kBlockLanguages ties each
 * language index to a resource language and code page, in the same order as kStringBlocks, and
 * drives most loops. Other tests cover how language values are accepted or mapped to an index, how
 * device texts become displayable, and which dialog template and font each language gets. The last
 * test compiles the resource script with windres, parses the .res bytes itself, and requires every
 * text to come back under its block's language.
 */
#include "ui/strings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ui/string_table.h"

namespace dravenix::ui {
namespace {

// One byte of the buffer is kept for the terminating NUL, so a text may use at most
// kTextBufferSize - 1 bytes.
constexpr size_t kTextLimit = kTextBufferSize - 1;

// Per language index: the resource language its block is stored under and the
// ANSI code page a Windows process of that language loads the texts in.
struct BlockLanguage {
  int32_t index;
  uint16_t resourceLanguage;
  const char* codePage;
};
// Index 14 has no entry and the list ends at 24, matching the indexes that IdsWithoutTextGiveEmpty
// and AcceptLanguageIndex treat as having no block. The first test requires the rows to follow
// kStringBlocks one to one.
constexpr BlockLanguage kBlockLanguages[] = {
    {0, 0x0409, "CP1252"},  {1, 0x0409, "CP1252"},  {2, 0x0409, "CP1252"},  {3, 0x0409, "CP1252"},
    {4, 0x0409, "CP1252"},  {5, 0x0409, "CP1252"},  {6, 0x0409, "CP1252"},  {7, 0x0409, "CP1252"},
    {8, 0x0409, "CP1252"},  {9, 0x0419, "CP1251"},  {10, 0x0411, "CP932"},  {11, 0x0804, "CP936"},
    {12, 0x0409, "CP1252"}, {13, 0x0409, "CP1252"}, {15, 0x040E, "CP1250"}, {16, 0x0415, "CP1250"},
    {17, 0x0405, "CP1250"}, {18, 0x0418, "CP1250"}, {19, 0x0402, "CP1251"}, {20, 0x041B, "CP1250"},
    {21, 0x0409, "CP1252"}, {22, 0x0404, "CP950"},  {23, 0x041F, "CP1254"}, {24, 0x0412, "CP949"},
};

// The text in a code page, or false when a character has no place there.
bool Encode(const std::string& utf8, const char* codePage, std::string* out) {
  iconv_t cd = iconv_open(codePage, "UTF-8");
  // An unknown code page name makes iconv_open fail, and the caller then reports the text as not
  // encodable.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // iconv takes non-const char pointers, so it works on a copy of the input.
  std::string in = utf8;
  // The buffer allows four output bytes per input byte plus slack, so one call is meant to consume
  // all input. A stop before the end still shows in srcLeft below.
  std::vector<char> buffer(in.size() * 4 + 4);
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // Both a reported error (an unmappable or invalid character) and leftover input count as
  // failure.
  if (rc == static_cast<size_t>(-1) || srcLeft != 0) return false;
  // The converted length is the buffer size less the room iconv left unused.
  out->assign(buffer.data(), buffer.size() - dstLeft);
  return true;
}

TEST(StringTable, EveryBlockHoldsEveryKeyInItsLanguage) {
  // The table and the compiled blocks must have the same count, or the index-by-index comparison
  // below would pair the wrong blocks.
  ASSERT_EQ(std::size(kBlockLanguages), static_cast<size_t>(kLanguageBlockCount));
  for (size_t i = 0; i < std::size(kBlockLanguages); ++i) {
    const BlockLanguage& lang = kBlockLanguages[i];
    SCOPED_TRACE("language " + std::to_string(lang.index));
    EXPECT_EQ(kStringBlocks[i].languageIndex, lang.index);
    EXPECT_EQ(kStringBlocks[i].resourceLanguage, lang.resourceLanguage);
    // Keys are numbered from 1 to kStringKeyCount with no gaps; 0 and kStringKeyCount + 1 hold no
    // text.
    for (int k = 1; k <= kStringKeyCount; ++k) {
      SCOPED_TRACE("key " + std::to_string(k));
      const std::string text = LoadText(k, lang.index);
      ASSERT_FALSE(text.empty());
      // Linux hands the UTF-8 text on; Windows loads it through the ANSI code
      // page into a buffer of 255: it must fit both ways.
      EXPECT_LE(text.size(), kTextLimit);
      std::string ansi;
      // Encoding the UTF-8 text into the block's code page both proves every character exists
      // there and gives the byte count the Windows build would load.
      ASSERT_TRUE(Encode(text, lang.codePage, &ansi)) << text << " is not in " << lang.codePage;
      EXPECT_LE(ansi.size(), kTextLimit);
    }
  }
}

TEST(StringTable, EnglishTextsAreExact) {
  const std::map<int, std::string> english = {
      {IDS_IP_INVALID, "This IP is invalid."},
      {IDS_MASK_INVALID, "This Subnet Mask is invalid."},
      {IDS_GATEWAY_INVALID, "This Gateway is invalid."},
      {IDS_ERROR_CAPTION, "error"},
      {IDS_TCPIP_PROMPT, "Enter the TCP/IP configration for\r\nthis Print Server"},
      {IDS_TCPIP_TITLE, "Configure TCP/IP Address"},
      {IDS_IP_ADDRESS, "IP Address"},
      {IDS_SUBNET_MASK, "Subnet Mask"},
      {IDS_GATEWAY, "Gateway"},
      {IDS_OK, "OK"},
      {IDS_CANCEL, "Cancel"},
      {IDS_SEARCH_TITLE, "Search for Devices"},
      {IDS_SEARCHING, "now searching..."},
      {IDS_UNCONFIGURED, "Unconfigured Device"},
      {IDS_NODE_NAME, "Node Name"},
      {IDS_MODEL_NAME, "Model Name"},
      {IDS_LOCATION, "Location"},
      {IDS_NODE_TYPE, "Node Type"},
      {IDS_MAC_ADDRESS, "MAC Address"},
      {IDS_REFRESH, "Refresh"},
      {IDS_MANUAL, "Manual"},
      {IDS_CLASS_MISMATCH,
       "There is a mismatch between the IP address and the Subnet Mask class, if you continue with "
       "these?settings this PC may not be able to connect to the device.\n\nDo you wish to continue?"},
      {IDS_NO_DEVICES, "No devices found"},
      {IDS_TCPIP_ANSWERED, "The device answers at its new address."},
      {IDS_TCPIP_NO_ANSWER,
       "The device did not answer at its new address. Check that the address suits this network and that the "
       "device is on and connected, then search again: it may still be at its old address."},
  };
  // The map must name every key once, so a key added to the table without an English text here
  // fails the count.
  ASSERT_EQ(english.size(), static_cast<size_t>(kStringKeyCount));
  // Language index 0 is the English block.
  for (const auto& [key, text] : english) EXPECT_EQ(LoadText(key, 0), text) << "key " << key;
}

TEST(StringTable, FixedTranslations) {
  // Two blocks are pinned to exact UTF-8 bytes, so re-encoding the tables would show up here.
  EXPECT_EQ(LoadText(IDS_SEARCH_TITLE, 1), "Recherche des \xC3\xA9l\xC3\xA9ments");
  // Half-width katakana, as the Japanese block has always had it.
  EXPECT_EQ(LoadText(IDS_SEARCH_TITLE, 10),
            "\xEF\xBE\x83\xEF\xBE\x9E\xEF\xBE\x8A\xEF\xBE\x9E\xEF\xBD\xB2\xEF\xBD\xBD"
            "\xE3\x81\xAE\xE6\xA4\x9C\xE7\xB4\xA2");
}

// The dialogs tell an unconfigured row from a configured one by this label
// alone, next to "APIPA" and dotted addresses.
TEST(StringTable, UnconfiguredLabelIsNeverApipaOrAnAddress) {
  for (const BlockLanguage& lang : kBlockLanguages) {
    const std::string label = LoadText(IDS_UNCONFIGURED, lang.index);
    EXPECT_NE(label, "APIPA") << lang.index;
    // The label must not parse as an address for the C library either, not just fail the test's
    // own reading.
    EXPECT_EQ(inet_addr(label.c_str()), INADDR_NONE) << lang.index;
    // At least one character outside digits and dots is required, so no label can look like a
    // dotted address.
    EXPECT_NE(label.find_first_not_of("0123456789."), std::string::npos) << lang.index;
  }
}

TEST(StringTable, IdsWithoutTextGiveEmpty) {
  EXPECT_EQ(LoadText(0, 0), "");
  EXPECT_EQ(LoadText(kStringKeyCount + 1, 0), "");
  EXPECT_EQ(LoadText(-1, 1), "");
  // Blocks 14 and 25 do not exist, so every key there gives empty text instead of falling back.
  for (int k = 1; k <= kStringKeyCount; ++k) {
    EXPECT_EQ(LoadText(k, 14), "") << k;
    EXPECT_EQ(LoadText(k, 25), "") << k;
  }
  // The id alone counts: key 1001 of block 0 is key 1 of block 1.
  EXPECT_EQ(LoadText(1001, 0), LoadText(IDS_IP_INVALID, 1));
}

TEST(LanguageIndex, AcceptKeepsOnlyExistingBlocks) {
  for (int32_t value = 0; value <= 24; ++value) {
    // Index 14 lies inside the range but has no block, so it is replaced by English (0) like
    // values outside it.
    const int32_t expected = value == 14 ? 0 : value;
    EXPECT_EQ(AcceptLanguageIndex(value), expected) << value;
  }
  // (1 << 29) + 14 times 1000 wraps in 32 bits to 14000, the id base of the missing block 14, so
  // it is rejected like 14 itself.
  for (int32_t value : {25, -1, 1000, 14000, INT32_MAX, (1 << 29) + 14}) {
    EXPECT_EQ(AcceptLanguageIndex(value), 0) << value;
  }
}

TEST(LanguageIndex, RejectedLanguageShowsEnglish) {
  for (int32_t value : {14, 25}) {
    const int32_t language = AcceptLanguageIndex(value);
    EXPECT_EQ(LoadText(IDS_SEARCH_TITLE, language), "Search for Devices");
    EXPECT_EQ(LoadText(IDS_UNCONFIGURED, language), "Unconfigured Device");
    // The rejected value falls back to 0, so the dialog gets the template for languages other than
    // Japanese and Chinese (112, as in DialogTemplates).
    EXPECT_EQ(DialogTemplate(Window::ModalList, language), 112);
  }
}

TEST(LanguageIndex, AcceptedIndexesNameTheirBlock) {
  // Index 2 is kept and names its own block, so its Cancel text differs from the English one.
  EXPECT_NE(LoadText(IDS_CANCEL, AcceptLanguageIndex(2)), LoadText(IDS_CANCEL, 0));
  // value * 1000 is a 32-bit id base: 2^29 + 10 lands on the Japanese block
  // and INT32_MIN on the English one, for the acceptance test and the texts
  // alike.
  EXPECT_EQ(AcceptLanguageIndex((1 << 29) + 10), (1 << 29) + 10);
  EXPECT_EQ(LoadText(IDS_SEARCH_TITLE, (1 << 29) + 10), LoadText(IDS_SEARCH_TITLE, 10));
  EXPECT_EQ(AcceptLanguageIndex(INT32_MIN), INT32_MIN);
  EXPECT_EQ(LoadText(IDS_SEARCH_TITLE, INT32_MIN), "Search for Devices");
}

TEST(MapLanguageId, WholeValueFirstMatchThenPrimaryLanguage) {
  const std::vector<std::pair<uint32_t, int32_t>> cases = {
      // The fixed table, whole values.
      {0x0409, 0},  {0x0809, 0},  {0xFC09, 0},  {0xF809, 0},  {0xF409, 0},  {0x040C, 1},
      {0x0C0C, 1},  {0x07, 2},    {0x13, 3},    {0x14, 4},    {0x1D, 5},    {0x10, 6},
      {0x0A, 7},    {0x06, 8},    {0x19, 9},    {0x11, 10},   {0x0804, 11}, {0x0B, 12},
      {0x0816, 13}, {0x0E, 15},   {0x15, 16},   {0x05, 17},   {0x18, 18},   {0x02, 19},
      {0x1B, 20},   {0x0416, 21}, {0x0404, 22}, {0x1F, 23},   {0x12, 24},
      // LANGIDs as a Windows program passes them: by primary language.
      {0x0407, 2},  {0x0807, 2},  {0x0C07, 2},  {0x080C, 1},  {0x100C, 1},  {0x0413, 3},
      {0x0813, 3},  {0x0414, 4},  {0x0814, 4},  {0x041D, 5},  {0x0410, 6},  {0x0C0A, 7},
      {0x080A, 7},  {0x0406, 8},  {0x0419, 9},  {0x0411, 10}, {0x040B, 12}, {0x040E, 15},
      {0x0415, 16}, {0x0405, 17}, {0x0418, 18}, {0x0402, 19}, {0x041B, 20}, {0x041F, 23},
      {0x0412, 24}, {0x0C09, 0},  {0x1009, 0},
      // Chinese by script: zh-Hans, PRC, Singapore simplified; Taiwan, Hong Kong, Macau, zh-Hant traditional.
      {0x04, 11},   {0x1004, 11}, {0x0C04, 22}, {0x1404, 22}, {0x7C04, 22},
      // Bare primary languages without an entry of their own.
      {0x09, 0},    {0x0C, 1},    {0x16, 21},
      // Languages without texts, neutral values and anything beyond a LANGID: English.
      {0x0425, 0},  {0x0401, 0},  {0x0400, 0},  {0, 0}, {0x00010409, 0}, {0x00010407, 0}, {0xFFFFFFFF, 0},
  };
  // Cases are checked in any order: each value alone determines its index.
  for (const auto& [value, index] : cases) EXPECT_EQ(MapLanguageId(value), index) << std::hex << value;
}

TEST(DeviceTexts, Utf8WhenValidElseTheAnsiCodePage) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"PRN-1", true},
      {"B\xc3\xbcro-Drucker", true},         // Büro, UTF-8
      {"\xe3\x83\x97\xe3\x83\xaa", true},  // Japanese, UTF-8
      {"\xf0\x9f\x96\xa8", true},            // U+1F5A8
      {"B\xfcro", false},                     // Latin-1
      {"\xc0\xaf", false},                   // overlong "/"
      {"\xe0\x80\xaf", false},              // overlong, three bytes
      {"\xed\xa0\x80", false},              // a surrogate
      {"\xf4\x90\x80\x80", false},         // above U+10FFFF
      {"\xc3", false},                        // cut short
      {"\x80", false},                        // a lone continuation byte
  };
  // The cases show the checks: overlong forms, surrogates, values above U+10FFFF, cut-short
  // sequences and stray continuation bytes are all rejected.
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
  // Valid UTF-8 passes through unchanged.
  EXPECT_EQ(DisplayText("B\xc3\xbcro"), "B\xc3\xbcro");
  // Linux has no ANSI code page: Latin-1 stands for it.
  EXPECT_EQ(DisplayText("B\xfcro"), "B\xc3\xbcro");
}

TEST(DialogTemplates, ByLanguage) {
  struct Row {
    Window window;
    int japanese, simplified, traditional, other;
  };
  const Row rows[] = {
      {Window::ModalList, 114, 112, 112, 112},
      {Window::ListPanel, 10101, 116, 117, 101},
      {Window::Progress, 115, 113, 113, 113},
      {Window::Tcpip, 10103, 103, 103, 103},
  };
  for (const Row& r : rows) {
    for (int32_t index = -1; index <= 25; ++index) {
      // Only indexes 10, 11 and 22 have their own templates. Every other index, including -1 and
      // 25, which have no block, gets the last column.
      const int expected = index == 10 ? r.japanese : index == 11 ? r.simplified : index == 22 ? r.traditional : r.other;
      EXPECT_EQ(DialogTemplate(r.window, index), expected) << static_cast<int>(r.window) << " " << index;
    }
  }
  // Each template id carries its own font face and point size, checked for a sample of ids.
  EXPECT_STREQ(DialogFont(114).face, "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
  EXPECT_EQ(DialogFont(10103).points, 9);
  EXPECT_STREQ(DialogFont(116).face, "\xE5\xAE\x8B\xE4\xBD\x93");
  EXPECT_STREQ(DialogFont(117).face, "\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94");
  EXPECT_EQ(DialogFont(117).points, 10);
  EXPECT_STREQ(DialogFont(112).face, "MS Sans Serif");
  EXPECT_EQ(DialogFont(101).points, 8);
}

// --- The Windows build's string tables, compiled by windres ----------------

uint32_t Le32(const std::string& b, size_t at) {
  // Reads four little-endian bytes starting at at; the caller must ensure they lie inside b.
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  // The casts to uint8_t keep a negative char from sign-extending into the high byte.
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Converts UTF-16 to UTF-8 for comparison with LoadText, which returns UTF-8.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by another unit is joined into one code point. For example D83D
    // DDA8 gives 0x10000 + (0x3D << 10) + 0x1A8 = 0x1F5A8.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00u);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The language of the resource entry a string came from, beside its text converted to UTF-8.
struct ResourceString {
  uint16_t language;
  std::string text;
};

// Every RT_STRING entry of a .res file, by string id.
std::map<uint32_t, ResourceString> ReadStringResources(const std::string& res) {
  std::map<uint32_t, ResourceString> out;
  size_t pos = 0;
  // 32 bytes is the smallest header, with ordinal type and name; anything shorter at the end is
  // ignored.
  while (pos + 32 <= res.size()) {
    const uint32_t dataSize = Le32(res, pos);
    const uint32_t headerSize = Le32(res, pos + 4);
    // TYPE and NAME are ordinals here (0xFFFF, value); names as strings are
    // not used by string tables.
    const bool ordinals = Le16(res, pos + 8) == 0xFFFF && Le16(res, pos + 12) == 0xFFFF;
    const uint16_t type = Le16(res, pos + 10);
    const uint16_t name = Le16(res, pos + 14);
    // The header ends with data version, memory flags, language, version and characteristics.
    // Counting back from its end finds the language at headerSize - 10 whatever the type and name
    // fields hold.
    const uint16_t language = Le16(res, pos + headerSize - 10);
    size_t data = pos + headerSize;
    // Type 6 is RT_STRING. Other resources are skipped by their sizes alone.
    if (ordinals && type == 6 && dataSize > 0) {
      const size_t end = data + dataSize;
      // A string block holds 16 slots, each a 16-bit length followed by that many UTF-16 units. An
      // empty slot is just a zero length.
      for (uint32_t slot = 0; slot < 16 && data + 2 <= end; ++slot) {
        const uint16_t length = Le16(res, data);
        data += 2;
        if (length == 0) continue;
        std::u16string text;
        for (uint16_t c = 0; c < length; ++c) text += static_cast<char16_t>(Le16(res, data + 2u * c));
        data += 2u * length;
        // Block name n holds ids (n - 1) * 16 to (n - 1) * 16 + 15, so name 64, slot 9 is id 63 *
        // 16 + 9 = 1017.
        out[(name - 1u) * 16u + slot] = {language, Utf8(text)};
      }
    }
    // Entries start on 4-byte boundaries. With pos 0, a 32-byte header and 22 data bytes, (54 + 3)
    // & ~3 gives 56.
    pos = (pos + headerSize + dataSize + 3) & ~size_t{3};
  }
  return out;
}

TEST(StringResources, WindresKeepsEveryTextUnderItsBlockLanguage) {
  const std::string res = std::string(DRAVENIX_BINARY_DIR) + "/tests/unit/strings_test.res";
  const std::string command = std::string(DRAVENIX_WINDRES) + " -O res -i \"" + DRAVENIX_STRINGS_RC + "\" -o \"" + res + "\"";
  // The resource script is compiled fresh on each run, so the check follows the current script and
  // windres rather than a stored file.
  ASSERT_EQ(std::system(command.c_str()), 0)
      << command << "\n(windres comes with g++-mingw-w64-i686, see scripts/install-deps.sh)";
  std::ifstream in(res, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary .res is removed as soon as it is read, before any check can end the test.
  std::remove(res.c_str());
  const std::map<uint32_t, ResourceString> strings = ReadStringResources(bytes);

  // The count forbids extra strings as well as missing ones: exactly one per key per block.
  EXPECT_EQ(strings.size(), static_cast<size_t>(kLanguageBlockCount * kStringKeyCount));
  for (const BlockLanguage& lang : kBlockLanguages) {
    for (int k = 1; k <= kStringKeyCount; ++k) {
      const uint32_t id = StringId(lang.index, k);
      SCOPED_TRACE("id " + std::to_string(id));
      const auto it = strings.find(id);
      ASSERT_NE(it, strings.end());
      // Each text must carry its block's resource language, which a Windows process uses to pick
      // the block.
      EXPECT_EQ(it->second.language, lang.resourceLanguage);
      EXPECT_EQ(it->second.text, LoadText(k, lang.index));
    }
  }
}

}  // namespace
}  // namespace dravenix::ui
