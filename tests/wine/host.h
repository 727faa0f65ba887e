/* Shared pieces of the Win32 test host for Dravenix.dll: checks, the
 * exports by name, the host window and its notifications, finding the
 * library's windows, and screenshots taken by the runner outside Wine. */
#ifndef DRAVENIX_WINE_HOST_H
#define DRAVENIX_WINE_HOST_H

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>

#include "dravenix.h"

/* The scenario's devices (tests/wine/scenario.json). */
#define DEVICE_A_ADDRESS "10.61.0.21"
#define DEVICE_A_NAME "WINE-A"
#define DEVICE_A_MAC "02:61:00:00:00:21"
#define DEVICE_B_ADDRESS "10.61.0.22"
#define DEVICE_B_NAME "WINE-B"
#define DEVICE_B_MAC "02:61:00:00:00:22"
#define FACTORY_NAME "WINE-FACTORY" /* at 192.0.0.192 until the TCP/IP dialog moves it */
#define FACTORY_NEW_ADDRESS "10.61.0.30"
#define LINKLOCAL_NAME "WINE-LINKLOCAL" /* 169.254.61.7: the host has no link-local address */
#define FREE_ADDRESS "10.61.0.99"       /* nothing answers there */
#define DEVICE_COUNT 4                  /* answering the broadcast */

/* One line per check: "PASS ..." or "FAIL ...". Thread-safe. */
void Check(int ok, const char* format, ...);
int FailedChecks(void);
int PassedChecks(void);

/* The panel exports' names: stdcall decorated on x86; x86-64 has one
 * calling convention and no decoration. */
#if defined(_WIN64)
#define PANEL_EXPORT "CreateModelessDlg"
#define PANEL2_EXPORT "CreateModelessDlg2"
#else
#define PANEL_EXPORT "_CreateModelessDlg@12"
#define PANEL2_EXPORT "_CreateModelessDlg2@16"
#endif

/* Looks up every export by its exported name; 1 when all were found. */
int FindExports(HMODULE dll);
FARPROC Export(const char* name);
/* Casts through a generic function pointer: FARPROC and the export types differ. */
#define EXPORT_AS(type, name) ((type)(void (*)(void))Export(name))

/* ---- The host window: a top-level window that records the WM_COMMAND
 * notifications the library posts to it. */
HWND CreateHostWindow(const char* title, int width, int height);
void ResetNotifications(void);
/* The latest notification's code, cookie and the host window it reached; 0
 * when there is none. */
int LastNotification(UINT* code, LPARAM* cookie, HWND* window);
/* How many notifications with `code` (and `cookie`) arrived since the reset. */
int CountNotifications(UINT code, LPARAM cookie);
/* Dispatches this thread's messages until a notification with `code`
 * arrives (1) or `milliseconds` pass (0). */
int PumpUntilNotification(UINT code, DWORD milliseconds);
/* Dispatches this thread's messages for `milliseconds`. */
void PumpFor(DWORD milliseconds);

/* ---- The library's windows, found from another thread. */
typedef int (*WindowTest)(HWND window);
int IsModalList(HWND window);     /* has Refresh (1009) */
int IsProgressWindow(HWND window); /* has the text 1005 and no OK */
int IsTcpipDialog(HWND window);   /* has the IP edit (1003) */
/* A visible top-level dialog of this process passing `test`, waited for up to
 * `milliseconds`; null when none came. */
HWND WaitForWindow(WindowTest test, DWORD milliseconds);
/* Waits until no visible window passes `test`: 1, or 0 on the time limit. */
int WaitForNoWindow(WindowTest test, DWORD milliseconds);
/* A message box whose caption is `caption`, waited for; null when none. */
HWND WaitForMessageBox(const char* caption, DWORD milliseconds);
/* Waits until `window` is gone: 1, or 0 on the time limit. */
int WaitForDestroyed(HWND window, DWORD milliseconds);
/* The texts of a window's children, joined by "|", into `text`. */
void ChildTexts(HWND window, char* text, size_t size);
/* Waits until control `id` of `dialog` is enabled (1) or disabled (0). */
int WaitForEnabled(HWND dialog, int id, int enabled, DWORD milliseconds);

/* ---- The device list (control 1000). */
int RowCount(HWND list);
void CellText(HWND list, int row, int column, char* text, size_t size);
/* The row whose column 0 is `name`, or -1. */
int FindRow(HWND list, const char* name);
/* Column 0 of every row, joined by ",". */
void RowNames(HWND list, char* text, size_t size);
void SelectRow(HWND list, int row);
/* The selected row, or -1. */
int SelectedRow(HWND list);

/* ---- Screenshots: asks the runner (run_in_lab.sh) to save the screen area
 * of `window` as NAME.png, and waits for it, dispatching this thread's
 * messages. Without DRAVENIX_WINE_SHOTS (no runner) nothing is taken. */
void Screenshot(const char* name, HWND window);

/* ---- The runs (host_dialogs.c). */
void ModalLists(HWND host);
void ListPanel(HWND host);
void KindFilteredPanel(HWND host);
void EndPanelDuringSearch(HWND host);
void JapaneseModalList(HWND host);
void ChinesePanel(HWND host);
/* host_ui.c: every window in four languages at this run's DPI. */
void UiTour(HWND host, const char* shotSuffix);

#endif
