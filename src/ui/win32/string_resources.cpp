// Texts from the string tables in the library's own resources, read as UTF-16
// and handed on as UTF-8, so no text depends on the system's ANSI code page.
#include "platform/win32/win32_support.h"

#include "ui/strings.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {

std::string LoadText(int key, int32_t languageIndex) {
  // The library's module, never the host's: the tables live in the DLL.
  HINSTANCE module = LibraryModule();
  wchar_t buffer[kTextBufferSize] = {};
  const int length = LoadStringW(module, StringId(languageIndex, key), buffer, kTextBufferSize);
  if (length <= 0) return std::string();
  return Utf8(buffer, length);
}

std::string AnsiToUtf8(const std::string& ansi) {
  if (ansi.empty()) return std::string();
  const int size = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, &wide[0], length);
  return Utf8(wide.data(), length);
}

}  // namespace dravenix::ui
