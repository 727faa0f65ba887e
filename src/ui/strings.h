// The texts every window of the library shows, in 24 languages. A text is
// found by its resource id languageIndex * 1000 + key alone, never by the
// thread's or the system's user-interface language; each dialog keeps the
// language it was opened with (dialog_session.h).
//
// The key numbers below are also read by the generator that builds the string
// tables (src/ui/strings/gen_strings.py): keep one "IDS_NAME = number," a line.
#pragma once

#include <cstdint>
#include <string>

namespace dravenix::ui {

enum StringKey : int {
  IDS_IP_INVALID = 1,
  IDS_MASK_INVALID = 2,
  IDS_GATEWAY_INVALID = 3,
  IDS_ERROR_CAPTION = 4,
  IDS_TCPIP_PROMPT = 5,
  IDS_TCPIP_TITLE = 6,
  IDS_IP_ADDRESS = 7,
  IDS_SUBNET_MASK = 8,
  IDS_GATEWAY = 9,
  IDS_OK = 10,
  IDS_CANCEL = 11,
  IDS_SEARCH_TITLE = 12,
  IDS_SEARCHING = 13,
  IDS_UNCONFIGURED = 14,
  IDS_NODE_NAME = 15,
  IDS_MODEL_NAME = 16,
  IDS_LOCATION = 17,
  IDS_NODE_TYPE = 18,
  IDS_MAC_ADDRESS = 19,
  IDS_REFRESH = 20,
  IDS_MANUAL = 21,
  IDS_CLASS_MISMATCH = 22,
  // Shown in a list that a search left empty.
  IDS_NO_DEVICES = 23,
  // The TCP/IP dialog's last word: the device answers at its new address, or not.
  IDS_TCPIP_ANSWERED = 24,
  IDS_TCPIP_NO_ANSWER = 25,
};

constexpr int kStringKeyCount = 25;

// Texts are loaded into a buffer of this many characters, the terminating
// zero included.
constexpr int kTextBufferSize = 255;

// `value` when value * 1000 (in 32 bits, as the resource ids are computed) is
// one of 0, 1000, ..., 13000, 15000, ..., 24000; anything else, 14 included,
// gives 0 (English).
int32_t AcceptLanguageIndex(int32_t value);

// The language index for a Windows language value: the whole 32-bit value is
// compared with a fixed table that mixes full language identifiers and bare
// primary languages; the first match wins. A language identifier (LANGID,
// up to 0xFFFF) that matches nothing there is then mapped by its primary
// language (0x0407 German, 0x080C French, 0x0C04 Chinese Traditional, ...).
// Anything else, languages without texts included, gives 0 (English).
int32_t MapLanguageId(uint32_t languageValue);

// The text of `key` in `languageIndex`, UTF-8. An id with no text gives an
// empty string. Linux: from the built-in table. Windows: LoadStringW from the
// library's own module (so no text depends on the system's ANSI code page),
// at most kTextBufferSize - 1 UTF-16 units.
std::string LoadText(int key, int32_t languageIndex);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

// Text from the system's ANSI code page as UTF-8. Windows: the process's
// code page; Linux, which has none: Latin-1.
std::string AnsiToUtf8(const std::string& ansi);

// A device-supplied text as the windows show it (UTF-8): as it is when it is
// valid UTF-8, else read in the system's ANSI code page.
std::string DisplayText(const std::string& deviceBytes);

// The resource id of a text: languageIndex * 1000 + key, as a 32-bit
// unsigned value (it wraps like the Windows build's arithmetic).
constexpr uint32_t StringId(int32_t languageIndex, int key) {
  return static_cast<uint32_t>(languageIndex) * 1000u + static_cast<uint32_t>(key);
}

// The windows whose dialog template depends on the language.
enum class Window { ModalList, ListPanel, Progress, Tcpip };

// The dialog template id for a window in a language.
int DialogTemplate(Window window, int32_t languageIndex);

// The font of a dialog template: face name (UTF-8) and point size.
struct TemplateFont {
  const char* face;
  int points;
};
TemplateFont DialogFont(int templateId);

}  // namespace dravenix::ui
