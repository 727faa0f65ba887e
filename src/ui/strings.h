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
  IDS_TCPIP_ANSWERED = 23,
  IDS_TCPIP_NO_ANSWER = 24,
};

constexpr int kStringKeyCount = 24;

// Texts are loaded into a buffer of this many characters, the terminating
// zero included.
constexpr int kTextBufferSize = 255;

// `value` when value * 1000 (in 32 bits, as the resource ids are computed) is
// one of 0, 1000, ..., 13000, 15000, ..., 24000; anything else, 14 included,
// gives 0 (English).
int32_t AcceptLanguageIndex(int32_t value);

// The language index for a Windows language value: the whole 32-bit value is
// compared with a fixed table that mixes full language identifiers and bare
// primary languages; the first match wins, no match gives 0 (English).
int32_t MapLanguageId(uint32_t languageValue);

// The text of `key` in `languageIndex`. An id with no text gives an empty
// string. Linux: UTF-8 from the built-in table. Windows: LoadStringA from the
// library's own module, in the process's ANSI code page, at most
// kTextBufferSize - 1 characters.
std::string LoadText(int key, int32_t languageIndex);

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
