// Texts from the string tables in the library's own resources, in the
// process's ANSI code page.
#include "platform/win32/win32_support.h"

#include "ui/strings.h"
#include "ui/win32/win32_ports.h"

namespace dravenix::ui {

std::string LoadText(int key, int32_t languageIndex) {
  // The library's module, never the host's: the tables live in the DLL.
  HINSTANCE module = LibraryModule();
  char buffer[kTextBufferSize] = {};
  const int length = LoadStringA(module, StringId(languageIndex, key), buffer, kTextBufferSize);
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace dravenix::ui
