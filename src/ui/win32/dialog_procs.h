// The dialog procedures of the library's windows and where they open.
#pragma once

#include "platform/win32/win32_support.h"

#include <cstdint>

namespace dravenix::ui {

// Modal device list (templates 112, 114).
INT_PTR CALLBACK ListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Modeless list panel (101, 10101, 116, 117) and its list view's procedure.
INT_PTR CALLBACK ListPanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListViewSubclassProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
// TCP/IP address dialog (103, 10103); its opener hands a TcpipDialogStart.
INT_PTR CALLBACK TcpipDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What the TCP/IP dialog is opened with, owned by the opener while it runs.
struct TcpipDialogStart {
  const uint8_t* mac;  // six bytes
  int32_t language;
  bool hasRow = false;  // then the chosen row's place on the screen, to leave visible
  RECT row{};
};

// Centres `window` on its owner (on the owner's screen when it has none),
// inside that screen's work area. With `avoid` (screen coordinates), puts it
// below that rectangle, or above, where it fits without covering it.
void PlaceOnOwner(HWND window, const RECT* avoid);

}  // namespace dravenix::ui
