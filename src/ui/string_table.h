// The texts of every language block as the Linux build holds them (UTF-8),
// generated from strings/strings.txt. The Windows build keeps the same texts
// in its string-table resources instead.
#pragma once

#include <cstdint>

#include "ui/strings.h"

namespace dravenix::ui {

constexpr int kLanguageBlockCount = 24;

struct StringBlock {
  int32_t languageIndex;
  // The language the block is stored under in the Windows resources.
  uint16_t resourceLanguage;
  // texts[k - 1] is key k.
  const char* texts[kStringKeyCount];
};

// In language-index order: 0 to 13, then 15 to 24.
extern const StringBlock kStringBlocks[kLanguageBlockCount];

}  // namespace dravenix::ui
