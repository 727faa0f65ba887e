// The library's entry point: the module handle is all it keeps. The string
// tables and dialog templates are found through it.
#include "platform/win32/win32_support.h"
#include "ui/win32/dialog_windows.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dravenix::ui::SetLibraryModule(instance);
  return TRUE;
}
