/* What a person sees of the windows, per language, at the DPI this run's
 * prefix was given: texts read back through the wide API against the strings
 * source, column widths against the text widths the list itself reports, the
 * panel's list after a host resize, and a screenshot of each window. */
#include "host.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "wine_texts.h"

/* Drives the library's device dialogs in each of four languages, checking what they show against
   kSourceTexts and saving a screenshot of each. UiTour reads the screen DPI, then for each
   language runs ModalList, EmptyModalList and Panel in that order on one host window. The modal
   exports block until their dialog closes, so each is paired with a driver thread, started just
   before the call. The thread waits for the dialog, checks it and posts Cancel to release the
   call. The g_ globals carry the language, DPI, screenshot suffix and panel row to those threads,
   so they are set before each thread starts. */
typedef int32_t(DRAVENIX_CALL* CreateModalDlgFn)(DravenixHWND, int32_t, char*, char*, uint32_t*, const char* const*,
                                                 int32_t);
/* The Ex form takes two arguments after the model list and its count; EmptyModalList passes 0 and
   NULL for them. */
typedef int32_t(DRAVENIX_CALL* CreateModalDlgExFn)(DravenixHWND, int32_t, char*, char*, uint32_t*,
                                                   const char* const*, int32_t, int32_t, const char*);
/* Unlike the other exports this one uses the stdcall convention and returns the panel's window
   rather than a result code. */
typedef DravenixHWND(DRAVENIX_STDCALL* CreateModelessDlgFn)(DravenixHWND, int32_t, uint32_t);
typedef int32_t(DRAVENIX_CALL* EndListDlgFn)(void);
/* The export receives a pointer to a word, then a string list and its count. */
typedef void(DRAVENIX_CALL* PrinterSearchFn)(const uint32_t*, const char* const*, int32_t);

/* String keys (src/ui/strings.h). */
enum { KEY_TCPIP_TITLE = 6, KEY_IP_ADDRESS = 7, KEY_CANCEL = 11, KEY_SEARCH_TITLE = 12, KEY_UNCONFIGURED = 14,
       KEY_NODE_NAME = 15, KEY_MODEL_NAME = 16, KEY_LOCATION = 17, KEY_MAC_ADDRESS = 19, KEY_NO_DEVICES = 23 };
/* Header keys in column order; ExpectColumnsAt reads kHeaderKeys[column] for columns 0 to 4, so
   this order must match the list's columns. */
static const int kHeaderKeys[5] = {KEY_NODE_NAME, KEY_IP_ADDRESS, KEY_MODEL_NAME, KEY_LOCATION, KEY_MAC_ADDRESS};

/* Passed unchanged as the third argument when the panel is created. */
#define UI_COOKIE 0x0DD1A106u

struct Language {
  int index;
  const char* tag;
};
/* The index is both the language number passed to the exports and the first index into
   kSourceTexts, so the numbers are not consecutive. The tag only labels messages and screenshots.
   Later checks single out index 0 (en) and 9 (ru). */
static const struct Language kLanguages[] = {{0, "en"}, {2, "de"}, {10, "ja"}, {9, "ru"}};

/* This run's language and DPI, for the driver threads. */
static int g_language;
static const char* g_tag;
static int g_dpi;
/* Starts empty so screenshot names have no suffix until UiTour sets one. */
static const char* g_suffix = "";
/* The panel's list and the row the TCP/IP dialog is opened for. */
static HWND g_panelList;
/* Both are written by Panel before DriveTcpipThread is created, which is what makes them visible
   to that thread. */
static int g_configuredRow;

/* `window` centred on its owner, or pushed inside the screen where it is too big. */
static void ExpectCentredOnOwner(HWND window, HWND owner, const char* what) {
  RECT a, b;
  long dx, dy;
  GetWindowRect(window, &a);
  GetWindowRect(owner, &b);
  /* Centres are compared in integer screen pixels with 2 px of tolerance. A window wider than the
     screen is instead accepted when pushed to x = 0. Example: a 400 px window at left 100 over an
     800 px owner at 0 has centres 300 and 400, so dx = -100 and the check fails. */
  dx = (a.left + a.right) / 2 - (b.left + b.right) / 2;
  dy = (a.top + a.bottom) / 2 - (b.top + b.bottom) / 2;
  Check((labs(dx) <= 2 || a.left == 0) && (labs(dy) <= 2 || a.top == 0),
        "[%s %d dpi] %s centred on its owner (off by %ld, %ld; at %ld,%ld)", g_tag, g_dpi, what, dx, dy,
        (long)a.left, (long)a.top);
}

static void Utf8Of(const wchar_t* text, char* out, int size) {
  out[0] = 0;
  /* A NULL text leaves an empty string. Length -1 converts up to and including the terminator. */
  if (text != NULL) WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, NULL, NULL);
}

static void ExpectSource(const wchar_t* shown, int key, const char* what) {
  /* kSourceTexts is indexed by language number and then string key. A NULL entry fails the check
     rather than being compared. */
  const wchar_t* expected = kSourceTexts[g_language][key];
  char a[512];
  Utf8Of(shown, a, sizeof a);
  Check(expected != NULL && wcscmp(shown, expected) == 0, "[%s %d dpi] %s: \"%s\"", g_tag, g_dpi, what, a);
}

/* The control that has the keyboard focus in `window`'s thread. */
static HWND FocusOf(HWND window) {
  GUITHREADINFO info;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  /* Focus is per thread, so it is read through the dialog's own thread. NULL is returned if that
     thread's state can't be read. */
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return NULL;
  return info.hwndFocus;
}

/* The ids Tab visits from `from`, joined by ",". */
static void TabOrder(HWND dialog, HWND from, int steps, char* out, size_t size) {
  HWND at = from;
  int i;
  out[0] = 0;
  /* The starting control counts as the first step, so with steps one more than the tab stops the
     last id repeats the first and shows the order wraps. Example: 5 steps from the list give
     "1000,1009,1,2,1000". A NULL control ends the walk early. */
  for (i = 0; i < steps && at != NULL; ++i) {
    char id[16];
    snprintf(id, sizeof id, "%s%d", i == 0 ? "" : ",", GetDlgCtrlID(at));
    /* The bound keeps the joined ids within `size`, so a long order is cut rather than
       overflowing. */
    strncat(out, id, size - strlen(out) - 1);
    at = GetNextDlgTabItem(dialog, at, FALSE);
  }
}

/* A label's text without its access-key marks. */
static void WithoutAccessKeys(wchar_t* text) {
  wchar_t* out = text;
  for (; *text; ++text) {
    /* Each '&' drops out and the character after it is kept as it stands. So "&IP address" becomes
       "IP address" and "A&&B" becomes "A&B". A lone '&' at the very end is kept. */
    if (*text == L'&' && text[1] != 0) ++text;
    *out++ = *text;
  }
  *out = 0;
}

static int StringWidth(HWND list, const wchar_t* text) {
  /* LVM_GETSTRINGWIDTHW measures the text in pixels in the list's own font, the same font its
     cells are drawn with. */
  return (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)text);
}

/* Every header reads its source text; every column is at least as wide as the
 * widest of its header and cells as the list measures them, plus a margin, and
 * not much wider. */
static void ExpectColumnsAt(HWND list, const char* what, int dpi) {
  /* Both bounds scale with DPI. At 96 dpi a column passes with 8 to 64 px beyond its widest text.
     At 144 dpi that range is 12 to 96 px. */
  const int margin = MulDiv(8, dpi, 96);
  const int slack = MulDiv(64, dpi, 96);
  int column, row, rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (column = 0; column < 5; ++column) {
    wchar_t text[256];
    LVCOLUMNW c;
    LVITEMW item;
    int widest, width, w;
    char name[64];
    memset(&c, 0, sizeof c);
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 256;
    /* One buffer serves the header and then every cell of the column, so it is cleared before each
       read. */
    text[0] = 0;
    SendMessageW(list, LVM_GETCOLUMNW, (WPARAM)column, (LPARAM)&c);
    snprintf(name, sizeof name, "%s column %d header", what, column);
    ExpectSource(text, kHeaderKeys[column], name);
    /* The widest text starts as the header's, so a column with no rows is measured against its
       header alone. */
    widest = StringWidth(list, text);
    for (row = 0; row < rows; ++row) {
      memset(&item, 0, sizeof item);
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = 256;
      text[0] = 0;
      SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
      w = StringWidth(list, text);
      if (w > widest) widest = w;
    }
    /* LVM_GETCOLUMNWIDTH returns the width directly, in pixels. */
    width = (int)SendMessageW(list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
    Check(width >= widest + margin && width <= widest + slack,
          "[%s %d dpi] %s column %d: %d px for a widest text of %d px", g_tag, dpi, what, column, width, widest);
  }
}

static void ExpectColumns(HWND list, const char* what) { ExpectColumnsAt(list, what, g_dpi); }

/* Every shown button of `ids` is wider than its caption drawn in its own font,
 * with room for its frame: no caption is cut. */
static void ExpectCaptionsFit(HWND dialog, const int* ids, int count, int dpi, const char* what) {
  int i;
  for (i = 0; i < count; ++i) {
    HWND button = GetDlgItem(dialog, ids[i]);
    wchar_t text[128];
    RECT r, area;
    HDC dc;
    HGDIOBJ previous;
    int length;
    char shown[256];
    if (button == NULL || !IsWindowVisible(button)) continue;
    length = GetWindowTextW(button, text, 128);
    dc = GetDC(button);
    previous = SelectObject(dc, (HFONT)SendMessageW(button, WM_GETFONT, 0, 0));
    SetRect(&r, 0, 0, 0, 0);
    DrawTextW(dc, text, length, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, previous);
    ReleaseDC(button, dc);
    GetWindowRect(button, &area);
    Utf8Of(text, shown, sizeof shown);
    Check(area.right - area.left >= r.right + MulDiv(8, dpi, 96),
          "[%s %d dpi] %s: \"%s\" (%ld px) whole on its %ld px button", g_tag, dpi, what, shown, (long)r.right,
          (long)(area.right - area.left));
  }
}

/* The point size of the font `window` draws with, at `dpi`. */
static int FontPoints(HWND window, int dpi) {
  LOGFONTW face;
  HFONT font = (HFONT)SendMessageW(window, WM_GETFONT, 0, 0);
  memset(&face, 0, sizeof face);
  if (font == NULL || GetObjectW(font, sizeof face, &face) == 0) return 0;
  /* The absolute value covers both signs of lfHeight. Example: a height of 12 px at 96 dpi gives 9
     pt, and 18 px at 144 dpi also gives 9 pt. */
  return MulDiv(face.lfHeight < 0 ? -face.lfHeight : face.lfHeight, 72, dpi);
}

/* A per-monitor aware host's window moved to a screen of another DPI: the
 * list's font, its columns and the buttons follow the new DPI. Wine gives no
 * window a DPI of its own, so the message comes from here. */
static void ExpectDpiChange(HWND dialog, const int* buttons, int count) {
  /* One and a half times the current DPI: 96 becomes 144 and 120 becomes 180. */
  const int to = g_dpi * 3 / 2;
  const int points = FontPoints(GetDlgItem(dialog, 1000), g_dpi);
  HWND ok = GetDlgItem(dialog, IDOK);
  RECT before, after, frame;
  char what[64];
  GetWindowRect(ok, &before);
  GetWindowRect(dialog, &frame);
  /* The suggested frame keeps its top-left corner and scales its size by to/g_dpi, as the system
     would suggest for the new screen. */
  frame.right = frame.left + MulDiv(frame.right - frame.left, to, g_dpi);
  frame.bottom = frame.top + MulDiv(frame.bottom - frame.top, to, g_dpi);
  /* SendMessageW to another thread's window returns only after that thread has handled the
     message. So the measurements below see the relaid-out dialog. */
  SendMessageW(dialog, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(to, to), (LPARAM)&frame);
  GetWindowRect(ok, &after);
  /* Equal point sizes at the old and new DPI mean the font's pixel height grew in proportion. */
  Check(points > 0 && FontPoints(GetDlgItem(dialog, 1000), to) == points && FontPoints(ok, to) == points,
        "[%s %d dpi] to %d dpi: the list and OK keep %d pt at the new DPI (list %d pt)", g_tag, g_dpi, to, points,
        FontPoints(GetDlgItem(dialog, 1000), to));
  /* The 1 px allowance absorbs MulDiv rounding. Example: a 75x23 OK at 96 dpi should reach 113x35
     at 144 dpi, and 112x34 still passes. */
  Check(after.bottom - after.top >= MulDiv(before.bottom - before.top, to, g_dpi) - 1 &&
            after.right - after.left >= MulDiv(before.right - before.left, to, g_dpi) - 1,
        "[%s %d dpi] to %d dpi: OK grows from %ldx%ld to %ldx%ld", g_tag, g_dpi, to, (long)(before.right - before.left),
        (long)(before.bottom - before.top), (long)(after.right - after.left), (long)(after.bottom - after.top));
  snprintf(what, sizeof what, "modal list at %d dpi", to);
  ExpectColumnsAt(GetDlgItem(dialog, 1000), what, to);
  ExpectCaptionsFit(dialog, buttons, count, to, what);
}

/* ---- The modal list ------------------------------------------------------ */

static void DriveModal(void) {
  char what[64], shot[64];
  wchar_t text[256];
  HWND dialog, list;
  snprintf(what, sizeof what, "modal list");
  /* This runs on the driver thread while the host thread is blocked inside the modal export. */
  dialog = WaitForWindow(IsModalList, 10000);
  Check(dialog != NULL, "[%s %d dpi] the modal list opens", g_tag, g_dpi);
  if (dialog == NULL) return;
  /* The two waits, first for control 1009 to reach state 0 and then state 1, bracket the search
     the dialog starts on opening. */
  Check(WaitForEnabled(dialog, 1009, 0, 5000) && WaitForEnabled(dialog, 1009, 1, 20000),
        "[%s %d dpi] the modal list's search ends", g_tag, g_dpi);
  list = GetDlgItem(dialog, 1000);
  GetWindowTextW(dialog, text, 256);
  ExpectSource(text, KEY_SEARCH_TITLE, "modal list title");
  ExpectCentredOnOwner(dialog, GetWindow(dialog, GW_OWNER), "modal list");
  GetDlgItemTextW(dialog, IDCANCEL, text, 256);
  ExpectSource(text, KEY_CANCEL, "modal list Cancel");
  ExpectColumns(list, what);
  /* Device A is selected before the Tab walk and the sort, so the header click can check that the
     selection survives reordering. */
  SelectRow(list, FindRow(list, DEVICE_A_NAME));
  {
    char order[64];
    TabOrder(dialog, list, 5, order, sizeof order);
    Check(strcmp(order, "1000,1009,1,2,1000") == 0, "[%s %d dpi] modal list Tab order %s (list, Refresh, OK, Cancel)",
          g_tag, g_dpi, order);
  }
  /* Sorting and F5 are checked once, in English only, since they don't depend on the texts. */
  if (g_language == 0) {
    /* Sorted by name with an arrow up; the first click on that header turns
     * the order round and the arrow down, the chosen row still in view. */
    HWND header = (HWND)SendMessageW(list, LVM_GETHEADER, 0, 0);
    HDITEMW item;
    NMLISTVIEW click;
    char names[128];
    memset(&item, 0, sizeof item);
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, 0, (LPARAM)&item);
    Check((item.fmt & HDF_SORTUP) != 0, "[%s %d dpi] the name header shows an arrow up", g_tag, g_dpi);
    memset(&click, 0, sizeof click);
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = 1000;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = 0;
    /* The notification goes to the dialog as the list's parent would receive it. iItem -1 and
       iSubItem 0 make it a click on the name column's header. */
    SendMessageW(dialog, WM_NOTIFY, 1000, (LPARAM)&click);
    RowNames(list, names, sizeof names);
    memset(&item, 0, sizeof item);
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, 0, (LPARAM)&item);
    /* After the click, device B comes before device A in the row names, and device A is still the
       selected row. */
    Check(strcmp(names, DEVICE_B_NAME "," DEVICE_A_NAME) == 0 && (item.fmt & HDF_SORTDOWN) != 0 &&
              SelectedRow(list) == FindRow(list, DEVICE_A_NAME),
          "[%s %d dpi] first click on the name header: %s, arrow down, the chosen row kept", g_tag, g_dpi, names);
    /* F5 in the list searches again. */
    PostMessageW(list, WM_KEYDOWN, VK_F5, 0);
    Check(WaitForEnabled(dialog, 1009, 0, 3000) && WaitForEnabled(dialog, 1009, 1, 20000),
          "[%s %d dpi] F5 in the list searches again", g_tag, g_dpi);
    /* Device A is selected again after the second search, before the screenshot and the button
       checks. */
    SelectRow(list, FindRow(list, DEVICE_A_NAME));
  }
  snprintf(shot, sizeof shot, "modal-list-%s-%d%s", g_tag, g_dpi, g_suffix);
  Screenshot(shot, dialog);
  {
    static const int kButtons[] = {1009, 1010, IDOK, IDCANCEL};
    ExpectCaptionsFit(dialog, kButtons, 4, g_dpi, "modal list button");
    /* The DPI change is tried only for English and Russian. ExpectDpiChange re-checks columns and
       captions at the new DPI. */
    if (g_language == 0 || g_language == 9) ExpectDpiChange(dialog, kButtons, 4);
  }
  /* Posting Cancel ends the modal loop, so the export returns in ModalList with 2, the value of
     IDCANCEL. */
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

static DWORD WINAPI DriveModalThread(LPVOID unused) {
  (void)unused;
  DriveModal();
  return 0;
}

static void ModalList(HWND host) {
  CreateModalDlgFn modal = EXPORT_AS(CreateModalDlgFn, "CreateModalDlg");
  char address[32] = "", name[160] = "";
  uint32_t features = 0;
  /* The driver must start before the modal call, because that call does not return until the
     dialog closes. */
  HANDLE driver = CreateThread(NULL, 0, DriveModalThread, NULL, 0, NULL);
  int32_t r = modal(host, g_language, address, name, &features, NULL, 0);
  /* Both conditions are checked together: the driver finished within 60 s and the dialog ended
     with Cancel. */
  Check(WaitForSingleObject(driver, 60000) == WAIT_OBJECT_0 && r == 2, "[%s %d dpi] modal list: Cancel, result %d",
        g_tag, g_dpi, (int)r);
  CloseHandle(driver);
}

/* A search that finds nothing: the list says so, OK stays off. */
static void DriveEmpty(void) {
  wchar_t text[256];
  char shot[64];
  HWND dialog = WaitForWindow(IsModalList, 10000), list;
  if (dialog == NULL) {
    Check(0, "[%s %d dpi] the empty modal list opens", g_tag, g_dpi);
    return;
  }
  Check(WaitForEnabled(dialog, 1009, 0, 5000) && WaitForEnabled(dialog, 1009, 1, 20000),
        "[%s %d dpi] the empty modal list's search ends", g_tag, g_dpi);
  list = GetDlgItem(dialog, 1000);
  /* With no devices, the message is read as the list window's own text, not from a row. */
  GetWindowTextW(list, text, 256);
  ExpectSource(text, KEY_NO_DEVICES, "empty list");
  Check(RowCount(list) == 0 && !IsWindowEnabled(GetDlgItem(dialog, IDOK)),
        "[%s %d dpi] empty list: no rows, OK off", g_tag, g_dpi);
  if (g_language == 0) {
    snprintf(shot, sizeof shot, "modal-list-empty-%s-%d%s", g_tag, g_dpi, g_suffix);
    Screenshot(shot, dialog);
  }
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

static DWORD WINAPI DriveEmptyThread(LPVOID unused) {
  (void)unused;
  DriveEmpty();
  return 0;
}

static void EmptyModalList(HWND host) {
  CreateModalDlgExFn modalEx = EXPORT_AS(CreateModalDlgExFn, "CreateModalDlgEx");
  /* A model filter that no device matches, so the search ends with an empty list. */
  static const char* const kNoSuchModel[] = {"NO-SUCH-MODEL"};
  char address[32] = "", name[160] = "";
  uint32_t features = 0;
  HANDLE driver;
  int32_t r;
  /* Notifications are cleared first, so the counts below cover only this dialog. */
  ResetNotifications();
  driver = CreateThread(NULL, 0, DriveEmptyThread, NULL, 0, NULL);
  r = modalEx(host, g_language, address, name, &features, kNoSuchModel, 1, 0, NULL);
  Check(WaitForSingleObject(driver, 60000) == WAIT_OBJECT_0 && r == 2, "[%s %d dpi] empty list: Cancel, result %d",
        g_tag, g_dpi, (int)r);
  CloseHandle(driver);
  /* The pause lets notifications still queued reach the host before they are counted. */
  PumpFor(100);
  Check(CountNotifications(DRAVENIX_NOTIFY_CONFIGURED_SELECTED, 0) == 0 &&
            CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, 0) == 0,
        "[%s %d dpi] empty list: no row reported to the host", g_tag, g_dpi);
}

/* ---- The panel and the TCP/IP dialog -------------------------------------- */

static void DriveTcpip(void) {
  wchar_t text[256];
  char shot[64];
  HWND dialog = WaitForWindow(IsTcpipDialog, 10000);
  Check(dialog != NULL, "[%s %d dpi] the configure action opens the TCP/IP dialog", g_tag, g_dpi);
  if (dialog == NULL) return;
  GetWindowTextW(dialog, text, 256);
  ExpectSource(text, KEY_TCPIP_TITLE, "TCP/IP dialog title");
  {
    RECT row, placed, overlap;
    /* LVM_GETITEMRECT reads which rectangle to return from the rect's left field, so LVIR_BOUNDS
       must be stored there before the call. */
    row.left = LVIR_BOUNDS;
    SendMessageW(g_panelList, LVM_GETITEMRECT, (WPARAM)g_configuredRow, (LPARAM)&row);
    /* The row's two corners are mapped from list coordinates to screen coordinates to match
       GetWindowRect. */
    MapWindowPoints(g_panelList, NULL, (POINT*)&row, 2);
    GetWindowRect(dialog, &placed);
    Check(!IntersectRect(&overlap, &row, &placed), "[%s %d dpi] TCP/IP dialog leaves the chosen row visible", g_tag,
          g_dpi);
  }
  GetDlgItemTextW(dialog, 11, text, 256);
  /* The '&' is required before stripping, so a label without an access key fails here even if its
     text matches. */
  Check(wcschr(text, L'&') != NULL, "[%s %d dpi] TCP/IP dialog: the IP label has an access key", g_tag, g_dpi);
  WithoutAccessKeys(text);
  ExpectSource(text, KEY_IP_ADDRESS, "TCP/IP dialog IP label");
  {
    char order[64];
    /* The driver runs on another thread, so focus is read through FocusOf rather than GetFocus. */
    HWND focus = FocusOf(dialog);
    TabOrder(dialog, focus, 6, order, sizeof order);
    Check(focus == GetDlgItem(dialog, 1003) && strcmp(order, "1003,1004,1005,1,2,1003") == 0,
          "[%s %d dpi] TCP/IP dialog: focus in the IP field, Tab order %s", g_tag, g_dpi, order);
  }
  {
    static const int kButtons[] = {IDOK, IDCANCEL};
    wchar_t promptText[256];
    HWND prompt = GetDlgItem(dialog, 10);
    RECT area, lines;
    HDC dc = GetDC(prompt);
    HGDIOBJ previous = SelectObject(dc, (HFONT)SendMessageW(prompt, WM_GETFONT, 0, 0));
    ExpectCaptionsFit(dialog, kButtons, 2, g_dpi, "TCP/IP dialog button");
    /* The prompt's lines, wrapped as the label wraps them, all inside it. */
    GetClientRect(prompt, &area);
    lines = area;
    GetWindowTextW(prompt, promptText, 256);
    /* With DT_CALCRECT and DT_WORDBREAK, DrawTextW keeps the label's width and sets the bottom to
       the height the wrapped lines need. */
    DrawTextW(dc, promptText, -1, &lines, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, previous);
    ReleaseDC(prompt, dc);
    Check(lines.bottom <= area.bottom, "[%s %d dpi] TCP/IP dialog: the prompt's %ld px of lines in its %ld px",
          g_tag, g_dpi, (long)lines.bottom, (long)area.bottom);
  }
  snprintf(shot, sizeof shot, "tcpip-%s-%d%s", g_tag, g_dpi, g_suffix);
  Screenshot(shot, dialog);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  /* Cancel is posted, so the dialog is given up to 5 s to be destroyed. */
  Check(WaitForDestroyed(dialog, 5000), "[%s %d dpi] TCP/IP dialog: Cancel closes it", g_tag, g_dpi);
}

static DWORD WINAPI DriveTcpipThread(LPVOID unused) {
  (void)unused;
  DriveTcpip();
  return 0;
}

static int SearchPanelOnce(void) {
  PrinterSearchFn search = EXPORT_AS(PrinterSearchFn, "PrinterSearch");
  /* The word is passed by pointer with value 0, and the string list is NULL with count 0. */
  const uint32_t word = 0;
  ResetNotifications();
  search(&word, NULL, 0);
  /* Success needs the needs-address notification within 20 s and then the progress window gone
     within 5 s. */
  return PumpUntilNotification(DRAVENIX_NOTIFY_NEEDS_ADDRESS, 20000) && WaitForNoWindow(IsProgressWindow, 5000);
}

static void Panel(HWND host) {
  CreateModelessDlgFn create = EXPORT_AS(CreateModelessDlgFn, PANEL_EXPORT);
  EndListDlgFn end = EXPORT_AS(EndListDlgFn, "EndListDlg");
  HWND panel, list, driver;
  HANDLE thread;
  RECT client, listRect, before;
  wchar_t text[256];
  char shot[64];
  int factory;
  (void)driver;

  Check(create != NULL, "[%s %d dpi] the panel export %s", g_tag, g_dpi, PANEL_EXPORT);
  if (create == NULL) return;
  /* The panel is modeless and belongs to this thread, so it only works while this thread pumps
     messages. */
  panel = (HWND)create(host, g_language, UI_COOKIE);
  Check(panel != NULL, "[%s %d dpi] the panel", g_tag, g_dpi);
  if (panel == NULL) return;
  list = GetDlgItem(panel, 1000);

  /* The host gives the panel its whole client area; the list follows. */
  GetWindowRect(list, &before);
  GetClientRect(host, &client);
  /* The host gives the panel its whole client area. */
  SetWindowPos(panel, NULL, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_SHOWWINDOW);
  GetClientRect(panel, &client);
  GetWindowRect(list, &listRect);
  MapWindowPoints(NULL, panel, (POINT*)&listRect, 2);
  /* The list must have equal positive margins on left and right and on top and bottom, and a left
     margin under 20 px scaled to the DPI, under 30 at 144 dpi. */
  Check(listRect.left > 0 && listRect.top > 0 && listRect.left == client.right - listRect.right &&
            listRect.top == client.bottom - listRect.bottom && listRect.left < MulDiv(20, g_dpi, 96),
        "[%s %d dpi] panel resized to %ldx%ld: its list fills it at %ld,%ld-%ld,%ld (was %ldx%ld)", g_tag, g_dpi,
        (long)client.right, (long)client.bottom, (long)listRect.left, (long)listRect.top, (long)listRect.right,
        (long)listRect.bottom, (long)(before.right - before.left), (long)(before.bottom - before.top));

  if (SearchPanelOnce()) {
    /* The search's bar has gone: the list has the panel to itself again. */
    GetWindowRect(list, &listRect);
    MapWindowPoints(NULL, panel, (POINT*)&listRect, 2);
    /* Control 1011 must be hidden and the bottom margin must equal the top again, which means the
       list reclaimed the bar's space. */
    Check(!IsWindowVisible(GetDlgItem(panel, 1011)) && listRect.top == client.bottom - listRect.bottom,
          "[%s %d dpi] after the search the panel's bar goes, its list fills the panel", g_tag, g_dpi);
    /* FindRow's result is used unchecked below. If the factory device is missing, the text stays
       empty and the source check fails. */
    factory = FindRow(list, FACTORY_NAME);
    text[0] = 0;
    if (factory >= 0) {
      LVITEMW item;
      memset(&item, 0, sizeof item);
      item.iSubItem = 1;
      item.pszText = text;
      item.cchTextMax = 256;
      /* Sub-item 1 is the IP address column, whose source text for a factory device is the
         unconfigured string. */
      SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)factory, (LPARAM)&item);
    }
    ExpectSource(text, KEY_UNCONFIGURED, "panel: the factory device's row");
    ExpectColumns(list, "panel");
    snprintf(shot, sizeof shot, "panel-%s-%d%s", g_tag, g_dpi, g_suffix);
    /* The host is captured rather than the panel, so the shot shows the panel as the host displays
       it. */
    Screenshot(shot, host);

    /* Enter on the factory row: the configure action opens the TCP/IP
     * dialog, cancelled; the panel searches again. */
    SelectRow(list, factory);
    g_panelList = list;
    g_configuredRow = factory;
    ResetNotifications();
    thread = CreateThread(NULL, 0, DriveTcpipThread, NULL, 0, NULL);
    /* The key is posted, so the list handles it only once this thread reads messages again during
       the wait below. That same wait keeps the TCP/IP dialog running for the driver. */
    PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    Check(PumpUntilNotification(DRAVENIX_NOTIFY_NEEDS_ADDRESS, 30000),
          "[%s %d dpi] after the TCP/IP dialog the panel searches again", g_tag, g_dpi);
    Check(WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0, "[%s %d dpi] TCP/IP driver done", g_tag, g_dpi);
    CloseHandle(thread);
  } else {
    Check(0, "[%s %d dpi] PrinterSearch fills the panel", g_tag, g_dpi);
  }
  /* The panel is ended on each pass, so the next language creates a fresh one. */
  Check(end() != 0, "[%s %d dpi] EndListDlg", g_tag, g_dpi);
}

void UiTour(HWND mainHost, const char* shotSuffix) {
  HDC screen = GetDC(NULL);
  /* A host of a size that leaves the panel room at 144 dpi too. */
  HWND host = CreateHostWindow("Dravenix host", 800, 340);
  size_t i;
  (void)mainHost;
  g_suffix = shotSuffix;
  /* LOGPIXELSY of the screen gives the DPI that every check and screenshot name for this run uses. */
  g_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(NULL, screen);
  printf("UI tour at %d dpi, ANSI code page %u\n", g_dpi, GetACP());

  /* The globals are set before each language's three steps, which start their driver threads. */
  for (i = 0; i < sizeof kLanguages / sizeof kLanguages[0]; ++i) {
    g_language = kLanguages[i].index;
    g_tag = kLanguages[i].tag;
    ModalList(host);
    EmptyModalList(host);
    Panel(host);
  }
  DestroyWindow(host);
}
