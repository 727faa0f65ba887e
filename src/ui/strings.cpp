#include "ui/strings.h"

namespace dravenix::ui {

namespace {

struct LanguageMapping {
  uint32_t value;
  int32_t index;
};

// Full identifiers and bare primary languages side by side, in the order they
// are tried: a full identifier whose primary language only has a bare entry
// (0x0407) matches nothing.
constexpr LanguageMapping kLanguageMap[] = {
    {0x0409, 0},  {0x0809, 0},  {0xFC09, 0},  {0xF809, 0},  {0xF409, 0},
    {0x040C, 1},  {0x0C0C, 1},  {0x07, 2},    {0x13, 3},    {0x14, 4},
    {0x1D, 5},    {0x10, 6},    {0x0A, 7},    {0x06, 8},    {0x19, 9},
    {0x11, 10},   {0x0804, 11}, {0x0B, 12},   {0x0816, 13}, {0x0E, 15},
    {0x15, 16},   {0x05, 17},   {0x18, 18},   {0x02, 19},   {0x1B, 20},
    {0x0416, 21}, {0x0404, 22}, {0x1F, 23},   {0x12, 24},
};

constexpr int32_t kJapanese = 10;
constexpr int32_t kChineseSimplified = 11;
constexpr int32_t kChineseTraditional = 22;

}  // namespace

int32_t AcceptLanguageIndex(int32_t value) {
  // Compared as resource-id bases, in the same 32-bit arithmetic as the ids
  // themselves: a value accepted here always names a block that exists.
  const uint32_t base = StringId(value, 0);
  bool known = false;
  for (uint32_t block = 0; block <= 24; ++block) {
    if (block != 14 && base == block * 1000u) known = true;
  }
  return known ? value : 0;
}

int32_t MapLanguageId(uint32_t languageValue) {
  for (const LanguageMapping& m : kLanguageMap) {
    if (m.value == languageValue) return m.index;
  }
  // A LANGID a Windows program would pass (MAKELANGID, GetUserDefaultUILanguage):
  // its primary language picks the block, Chinese by script.
  if (languageValue > 0xFFFFu) return 0;
  const uint32_t primary = languageValue & 0x3FFu;
  const uint32_t sublanguage = languageValue >> 10;
  switch (primary) {
    case 0x09: return 0;   // English
    case 0x0C: return 1;   // French
    case 0x16: return sublanguage == 2 ? 13 : 21;  // Portuguese: Portugal, else Brazil
    case 0x04:  // Chinese: zh-Hans, PRC and Singapore simplified; the others traditional
      return sublanguage == 0 || sublanguage == 2 || sublanguage == 4 ? kChineseSimplified : kChineseTraditional;
    default: break;
  }
  for (const LanguageMapping& m : kLanguageMap) {
    if (m.value <= 0x3FFu && m.value == primary) return m.index;
  }
  return 0;
}

bool IsValidUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    size_t extra = 0;
    uint32_t value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      value = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      value = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      value = c & 0x07u;
    } else {
      return false;  // a continuation byte, C0/C1 (overlong) or above F4
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0u) != 0x80u) return false;
      value = value << 6 | (p[i + k] & 0x3Fu);
    }
    if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) return false;
    if (value >= 0xD800 && value <= 0xDFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::string DisplayText(const std::string& deviceBytes) {
  return IsValidUtf8(deviceBytes) ? deviceBytes : AnsiToUtf8(deviceBytes);
}

int DialogTemplate(Window window, int32_t languageIndex) {
  const bool japanese = languageIndex == kJapanese;
  switch (window) {
    case Window::ModalList:
      return japanese ? 114 : 112;
    case Window::ListPanel:
      if (japanese) return 10101;
      if (languageIndex == kChineseSimplified) return 116;
      if (languageIndex == kChineseTraditional) return 117;
      return 101;
    case Window::Progress:
      return japanese ? 115 : 113;
    case Window::Tcpip:
      return japanese ? 10103 : 103;
  }
  return 0;
}

TemplateFont DialogFont(int templateId) {
  switch (templateId) {
    case 114:
    case 115:
    case 10101:
    case 10103:
      return {"ＭＳ Ｐゴシック", 9};
    case 116:
      return {"宋体", 10};
    case 117:
      return {"細明體", 10};
    default:
      return {"MS Sans Serif", 8};
  }
}

}  // namespace dravenix::ui
