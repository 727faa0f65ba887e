// Texts from the built-in table, looked up by resource id as the Windows
// build's LoadStringA does, so both builds agree on every id.
#include "ui/string_table.h"
#include "ui/strings.h"

namespace dravenix::ui {

std::string LoadText(int key, int32_t languageIndex) {
  // Resource ids are 16-bit: the loader uses the low word of the id.
  const uint32_t id = StringId(languageIndex, key) & 0xFFFFu;
  const uint32_t block = id / 1000u;
  const uint32_t k = id % 1000u;
  if (k < 1 || k > static_cast<uint32_t>(kStringKeyCount)) return std::string();
  for (const StringBlock& b : kStringBlocks) {
    if (static_cast<uint32_t>(b.languageIndex) == block) return b.texts[k - 1];
  }
  return std::string();
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (const char ch : ansi) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace dravenix::ui
