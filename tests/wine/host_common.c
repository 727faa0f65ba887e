/* Checks, exports, the host window, window finding and screenshots for the
 * Win32 test host (host.h). */
#include "host.h"

#include <commctrl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* ---- Checks ------------------------------------------------------------ */

static volatile LONG checkLock;
static int passed;
static int failed;

static void Lock(void) {
  while (InterlockedCompareExchange(&checkLock, 1, 0) != 0) Sleep(0);
}
static void Unlock(void) { InterlockedExchange(&checkLock, 0); }

void Check(int ok, const char* format, ...) {
  va_list args;
  Lock();
  va_start(args, format);
  printf("%s ", ok ? "PASS" : "FAIL");
  vprintf(format, args);
  printf("\n");
  va_end(args);
  if (ok)
    ++passed;
  else
    ++failed;
  Unlock();
}

int FailedChecks(void) { return failed; }
int PassedChecks(void) { return passed; }

/* ---- Exports ----------------------------------------------------------- */

static const char* const kExportNames[] = {
    "WinsockStart",
    "WinsockClose",
    "GetNumOfDevice",
    "GetNumOfDeviceEx",
    "GetNumOfDeviceMac",
    "GetNumOfDeviceSpecifiedIF",
    "GetDeviceAttribute",
    "GetIPByName",
    "PrinterSearch",
    "CreateModalDlg",
    "CreateModalDlg2",
    "CreateModalDlgEx",
    "CreateModalDlgEx2",
    PANEL_EXPORT,
    PANEL2_EXPORT,
    "EndListDlg",
    "InitDiagnosis",
    "QuitDiagnosis",
    "CheckNameResolution",
    "DoDiagnosis",
    "DoDiagnosisIdentify",
    "GetRecommendedIPSettings",
    "GetExRecommendedIPSettings",
    "SendRecommendedIPSettings",
    "SendRecommendedSMSettings",
    "SendExRecommendedIPSettings",
    "RestoreSettings",
    "SearchRanges",
    "SetCommunities",
};
#define EXPORT_COUNT ((int)(sizeof kExportNames / sizeof kExportNames[0]))

static FARPROC exports[EXPORT_COUNT];

FARPROC Export(const char* name) {
  int i;
  for (i = 0; i < EXPORT_COUNT; ++i) {
    if (strcmp(kExportNames[i], name) == 0) return exports[i];
  }
  return NULL;
}

int FindExports(HMODULE dll) {
  int found = 0;
  int i;
  for (i = 0; i < EXPORT_COUNT; ++i) {
    exports[i] = GetProcAddress(dll, kExportNames[i]);
    Check(exports[i] != NULL, "GetProcAddress \"%s\"", kExportNames[i]);
    if (exports[i] != NULL) ++found;
  }
  /* The two panel exports exist under the one name of their platform only. */
#if defined(_WIN64)
  Check(GetProcAddress(dll, "_CreateModelessDlg@12") == NULL && GetProcAddress(dll, "_CreateModelessDlg2@16") == NULL,
        "no decorated _CreateModelessDlg@12/_CreateModelessDlg2@16");
#else
  Check(GetProcAddress(dll, "CreateModelessDlg") == NULL && GetProcAddress(dll, "CreateModelessDlg2") == NULL,
        "no undecorated CreateModelessDlg/CreateModelessDlg2");
#endif
  return found == EXPORT_COUNT;
}

/* ---- The host window --------------------------------------------------- */

#define MAX_NOTIFICATIONS 256
static UINT notifiedCodes[MAX_NOTIFICATIONS];
static LPARAM notifiedCookies[MAX_NOTIFICATIONS];
static HWND notifiedWindows[MAX_NOTIFICATIONS];
static int notifiedCount;

static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam >= DRAVENIX_NOTIFY_NEEDS_ADDRESS && wParam <= DRAVENIX_NOTIFY_LIST_FILLED) {
    Lock();
    if (notifiedCount < MAX_NOTIFICATIONS) {
      notifiedCodes[notifiedCount] = (UINT)wParam;
      notifiedCookies[notifiedCount] = lParam;
      notifiedWindows[notifiedCount] = window;
      ++notifiedCount;
    }
    Unlock();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateHostWindow(const char* title, int width, int height) {
  static ATOM atom;
  if (atom == 0) {
    WNDCLASSA c;
    memset(&c, 0, sizeof c);
    c.lpfnWndProc = HostProc;
    c.hInstance = GetModuleHandleA(NULL);
    c.hCursor = LoadCursorA(NULL, IDC_ARROW);
    c.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    c.lpszClassName = "DravenixTestHost";
    atom = RegisterClassA(&c);
  }
  return CreateWindowExA(0, "DravenixTestHost", title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 16, 16,
                         width, height, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

void ResetNotifications(void) {
  Lock();
  notifiedCount = 0;
  Unlock();
}

int LastNotification(UINT* code, LPARAM* cookie, HWND* window) {
  int any;
  Lock();
  any = notifiedCount > 0;
  *code = any ? notifiedCodes[notifiedCount - 1] : 0;
  *cookie = any ? notifiedCookies[notifiedCount - 1] : 0;
  *window = any ? notifiedWindows[notifiedCount - 1] : NULL;
  Unlock();
  return any;
}

int CountNotifications(UINT code, LPARAM cookie) {
  int i, n = 0;
  Lock();
  for (i = 0; i < notifiedCount; ++i) {
    if (notifiedCodes[i] == code && notifiedCookies[i] == cookie) ++n;
  }
  Unlock();
  return n;
}

static void DispatchPending(void) {
  MSG m;
  while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void PumpFor(DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    DispatchPending();
    MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
  }
  DispatchPending();
}

static int HasNotification(UINT code) {
  int i, found = 0;
  Lock();
  for (i = 0; i < notifiedCount && !found; ++i) found = notifiedCodes[i] == code;
  Unlock();
  return found;
}

int PumpUntilNotification(UINT code, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (!HasNotification(code)) {
    if (GetTickCount() - start >= milliseconds) return 0;
    DispatchPending();
    MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
  }
  DispatchPending();
  return 1;
}

/* ---- Finding the library's windows -------------------------------------- */

static int IsDialogOfThisProcess(HWND window) {
  /* Only visible windows of this process whose class is the standard dialog class "#32770" count;
     dialogs of other processes and hidden ones are skipped. A class name longer than the 16-byte
     buffer is cut short, so it never equals "#32770". */
  char className[16];
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return 0;
  return GetClassNameA(window, className, sizeof className) > 0 && strcmp(className, "#32770") == 0;
}

/* The library's windows are told apart only by the control ids they hold; the id values come from
   the dialogs' own resources. */
int IsModalList(HWND window) { return GetDlgItem(window, 1009) != NULL; }
/* The TCP/IP dialog also has a control 1005 (its gateway field), so the missing OK button is what
   keeps it from passing as a progress window. */
int IsProgressWindow(HWND window) { return GetDlgItem(window, 1005) != NULL && GetDlgItem(window, IDOK) == NULL; }
int IsTcpipDialog(HWND window) { return GetDlgItem(window, 1003) != NULL; }

/* Carries the filter into FindProc and the match back out; found stays null when nothing matches. */
struct Search {
  WindowTest test;
  const char* caption;
  HWND found;
};

/* Returning FALSE stops EnumWindows at the first match. A null test or a null caption skips that
   filter. Captions longer than 127 characters are cut short and never match. */
static BOOL CALLBACK FindProc(HWND window, LPARAM arg) {
  struct Search* s = (struct Search*)arg;
  char caption[128];
  if (!IsDialogOfThisProcess(window)) return TRUE;
  if (s->test != NULL && !s->test(window)) return TRUE;
  if (s->caption != NULL) {
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(caption, s->caption) != 0) return TRUE;
  }
  s->found = window;
  return FALSE;
}

/* EnumWindows goes through top-level windows from the top of the z-order down, so when several
   match, the topmost one is returned. */
static HWND Find(WindowTest test, const char* caption) {
  struct Search s;
  s.test = test;
  s.caption = caption;
  s.found = NULL;
  EnumWindows(FindProc, (LPARAM)&s);
  return s.found;
}

/* Polls every 20 ms with Sleep, not a message pump, so it suits driver threads whose dialogs
   belong to another thread. With 0 ms it looks exactly once. */
static HWND WaitForFound(WindowTest test, const char* caption, DWORD milliseconds) {
  DWORD start = GetTickCount();
  HWND w;
  while ((w = Find(test, caption)) == NULL && GetTickCount() - start < milliseconds) Sleep(20);
  return w;
}

HWND WaitForWindow(WindowTest test, DWORD milliseconds) { return WaitForFound(test, NULL, milliseconds); }

/* Returns 1 as soon as no matching dialog is left, and 0 once the time is used up. With 0 ms it
   checks once. */
int WaitForNoWindow(WindowTest test, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (Find(test, NULL) != NULL) {
    if (GetTickCount() - start >= milliseconds) return 0;
    Sleep(20);
  }
  return 1;
}

/* A message box holds none of the three marker controls, so it passes this test; the caption then
   picks it out. */
static int IsNoneOfOurs(HWND window) {
  return !IsModalList(window) && !IsProgressWindow(window) && !IsTcpipDialog(window);
}

HWND WaitForMessageBox(const char* caption, DWORD milliseconds) {
  return WaitForFound(IsNoneOfOurs, caption, milliseconds);
}

int WaitForDestroyed(HWND window, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start >= milliseconds) return 0;
    Sleep(20);
  }
  return 1;
}

/* Destination of ChildTexts: the buffer and its full size in bytes, terminator included. */
struct Texts {
  char* text;
  size_t size;
};

/* Joins the texts of all descendants with "|", skipping empty ones and any piece that would not
   fit with its separator and terminator. Example: size 512, 500 bytes used and a 10-byte piece
   give 512, which is not below 512, so that piece is dropped. */
static BOOL CALLBACK TextProc(HWND child, LPARAM arg) {
  struct Texts* t = (struct Texts*)arg;
  char piece[256];
  size_t used = strlen(t->text);
  if (GetWindowTextA(child, piece, sizeof piece) > 0 && used + strlen(piece) + 2 < t->size) {
    if (used > 0) strcat(t->text, "|");
    strcat(t->text, piece);
  }
  return TRUE;
}

/* Clears the buffer first, so a window with no text-bearing children yields an empty string. */
void ChildTexts(HWND window, char* text, size_t size) {
  struct Texts t;
  text[0] = '\0';
  t.text = text;
  t.size = size;
  EnumChildWindows(window, TextProc, (LPARAM)&t);
}

/* IsWindowEnabled's BOOL is folded to 0 or 1, so enabled must be exactly 0 or 1. Returns 0 on
   timeout or once the control no longer exists. */
int WaitForEnabled(HWND dialog, int id, int enabled, DWORD milliseconds) {
  DWORD start = GetTickCount();
  HWND control = GetDlgItem(dialog, id);
  while ((IsWindowEnabled(control) ? 1 : 0) != enabled) {
    if (!IsWindow(control) || GetTickCount() - start >= milliseconds) return 0;
    Sleep(20);
  }
  return 1;
}

/* ---- The device list ---------------------------------------------------- */

int RowCount(HWND list) { return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); }

/* The buffer is emptied first, so it holds a string even when the list writes nothing into it. The
   size is passed as the character limit. */
void CellText(HWND list, int row, int column, char* text, size_t size) {
  LVITEMA item;
  memset(&item, 0, sizeof item);
  text[0] = '\0';
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = (int)size;
  SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

/* Compares whole column-0 texts and returns the first matching row, or -1. Names longer than 127
   characters are cut short and never match. */
int FindRow(HWND list, const char* name) {
  char text[128];
  int row, count = RowCount(list);
  for (row = 0; row < count; ++row) {
    CellText(list, row, 0, text, sizeof text);
    if (strcmp(text, name) == 0) return row;
  }
  return -1;
}

/* Comma-separated column-0 names. It stops at the first name that would not fit, so a small buffer
   gets a leading prefix of the rows. */
void RowNames(HWND list, char* text, size_t size) {
  char name[128];
  int row, count = RowCount(list);
  text[0] = '\0';
  for (row = 0; row < count; ++row) {
    CellText(list, row, 0, name, sizeof name);
    if (strlen(text) + strlen(name) + 2 >= size) break;
    if (row > 0) strcat(text, ",");
    strcat(text, name);
  }
}

/* Sets both the selected and the focused state on that row; other rows' states are left to the
   list. */
void SelectRow(HWND list, int row) {
  LVITEMA item;
  memset(&item, 0, sizeof item);
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
}

/* A start index of -1 searches from before the first item, so this gives the lowest selected row,
   or -1 when none is selected. */
int SelectedRow(HWND list) {
  return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, MAKELPARAM(LVNI_SELECTED, 0));
}

/* ---- Screenshots -------------------------------------------------------- */

static int Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

/* Runs only when DRAVENIX_WINE_SHOTS names a folder. It writes a request line, renames it into
   place and waits up to 20 s for an outside runner to create name.done or name.fail. Only .done
   passes the check; a missing window or an unwritable request fails it at once. */
void Screenshot(const char* name, HWND window) {
  char dir[MAX_PATH], temp[MAX_PATH + 64], request[MAX_PATH + 64], done[MAX_PATH + 64], fail[MAX_PATH + 64];
  RECT r;
  FILE* f;
  DWORD start;
  DWORD n = GetEnvironmentVariableA("DRAVENIX_WINE_SHOTS", dir, sizeof dir);
  /* A result at or above the buffer size is the length the value would need, so a value too long
     to fit is treated like an unset one. */
  if (n == 0 || n >= sizeof dir) return;
  if (!GetWindowRect(window, &r)) {
    Check(0, "screenshot %s: no window", name);
    return;
  }
  /* Time for the window's own thread to paint what changed (the progress
   * window's thread never paints again: nothing may invalidate it). */
  PumpFor(300);
  /* With dir C:\shots and name panel-en, the request is C:\shots\panel-en.req and the answer
     C:\shots\panel-en.done. */
  snprintf(temp, sizeof temp, "%s\\%s.tmp", dir, name);
  snprintf(request, sizeof request, "%s\\%s.req", dir, name);
  snprintf(done, sizeof done, "%s\\%s.done", dir, name);
  snprintf(fail, sizeof fail, "%s\\%s.fail", dir, name);
  f = fopen(temp, "w");
  if (f == NULL) {
    Check(0, "screenshot %s: cannot write the request", name);
    return;
  }
  /* One line: name, then left, top, width and height in screen coordinates, taken from
     GetWindowRect. */
  fprintf(f, "%s %ld %ld %ld %ld\n", name, (long)r.left, (long)r.top, (long)(r.right - r.left),
          (long)(r.bottom - r.top));
  fclose(f);
  /* Renamed whole, so the runner never reads half a request. */
  MoveFileA(temp, request);
  start = GetTickCount();
  while (!Exists(done) && !Exists(fail) && GetTickCount() - start < 20000) PumpFor(50);
  Check(Exists(done), "screenshot %s.png (%ldx%ld)", name, (long)(r.right - r.left), (long)(r.bottom - r.top));
}
