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
  return 0;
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
