/* The library's windows driven as a user would: the modal device list through
 * its four exports, the list panel in a host window with PrinterSearch, the
 * configure action and the TCP/IP dialog. A modal export blocks the calling
 * thread, so a driver thread finds the dialog, waits for its search, reads the
 * rows and presses the buttons by posting what a click would send. */
#include "host.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Pointer types for the modal exports: parent window, language value, address buffer, name buffer,
   feature word and a model filter list with its count; the Ex form adds an options value and a
   title. */
typedef int32_t(DRAVENIX_CALL* CreateModalDlgFn)(DravenixHWND, int32_t, char*, char*, uint32_t*, const char* const*,
                                                 int32_t);
typedef int32_t(DRAVENIX_CALL* CreateModalDlgExFn)(DravenixHWND, int32_t, char*, char*, uint32_t*,
                                                   const char* const*, int32_t, int32_t, const char*);
/* Panel creators: parent window, language value and 32-bit words. For CreateModelessDlgFn the last
   word is the cookie that comes back in lParam; CreateModelessDlg2Fn takes the kind mask before
   it. */
typedef DravenixHWND(DRAVENIX_STDCALL* CreateModelessDlgFn)(DravenixHWND, int32_t, uint32_t);
typedef DravenixHWND(DRAVENIX_STDCALL* CreateModelessDlg2Fn)(DravenixHWND, int32_t, uint32_t, uint32_t);
typedef int32_t(DRAVENIX_CALL* EndListDlgFn)(void);
typedef void(DRAVENIX_CALL* PrinterSearchFn)(const uint32_t*, const char* const*, int32_t);

#define UNCONFIGURED_EN "Unconfigured Device"
#define SEARCH_TITLE_EN "Search for Devices"
/* The top bit set: a 64-bit host must get the cookie zero-extended in
 * lParam, as a uint32_t, not sign-extended. */
#define PANEL_COOKIE 0xC0DE5EA1u

/* ---- Driver threads ----------------------------------------------------- */

typedef void (*Driver)(void);

/* A driver routine handed to its thread through object pointers only. */
struct DriverStart {
  Driver routine;
};

/* Runs the routine stored in the start record; the thread's exit code is always 0. */
static DWORD WINAPI DriverThread(LPVOID start) {
  ((const struct DriverStart*)start)->routine();
  return 0;
}

/* One driver runs at a time, so one start record serves them all. */
static HANDLE StartDriver(Driver driver) {
  /* Static, so the record the new thread reads is still valid after StartDriver returns. */
  static struct DriverStart start;
  start.routine = driver;
  return CreateThread(NULL, 0, DriverThread, &start, 0, NULL);
}

/* Waits up to 60 s. A timeout fails the check, but the handle is closed either way. */
static void JoinDriver(HANDLE thread, const char* what) {
  DWORD r = WaitForSingleObject(thread, 60000);
  Check(r == WAIT_OBJECT_0, "%s: the driver thread finished", what);
  CloseHandle(thread);
}

/* The modal list found and its first search over; null when either failed. */
static HWND WaitForModalListSearched(const char* what) {
  HWND dialog = WaitForWindow(IsModalList, 10000);
  Check(dialog != NULL, "%s: the device list opens", what);
  /* With no dialog there is nothing to drive; the modal call on the main thread is then left to
     end by itself. */
  if (dialog == NULL) return NULL;
  /* Refresh is off from the search's start to its end. */
  Check(WaitForEnabled(dialog, 1009, 0, 5000) && WaitForEnabled(dialog, 1009, 1, 20000) &&
            WaitForNoWindow(IsProgressWindow, 5000),
        "%s: the search runs and ends, progress window gone", what);
  /* The dialog is returned even when the search checks failed, so the caller can still close it
     and the blocked modal export returns. */
  return dialog;
}

/* Captions longer than 255 bytes are cut short before the compare. */
static void ExpectText(HWND window, const char* expected, const char* what) {
  char text[256];
  GetWindowTextA(window, text, sizeof text);
  Check(strcmp(text, expected) == 0, "%s: \"%s\"", what, text);
}

static void ExpectWideText(const wchar_t* text, const wchar_t* expected, const char* what) {
  char shown[256];
  /* Converted to UTF-8 only for the printed line; the comparison itself is done on the wide text. */
  WideCharToMultiByte(CP_UTF8, 0, text, -1, shown, sizeof shown, NULL, NULL);
  Check(wcscmp(text, expected) == 0, "%s: \"%s\" (UTF-8)", what, shown);
}

/* Wide form of CellText, so non-English cells are read as Unicode whatever the process code page
   is. size counts characters, not bytes. */
static void CellTextW(HWND list, int row, int column, wchar_t* text, int size) {
  LVITEMW item;
  memset(&item, 0, sizeof item);
  text[0] = 0;
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = size;
  SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
}

/* Asks only for the header text (LVCF_TEXT) of one column. */
static void HeaderTextW(HWND list, int column, wchar_t* text, int size) {
  LVCOLUMNW c;
  memset(&c, 0, sizeof c);
  text[0] = 0;
  c.mask = LVCF_TEXT;
  c.pszText = text;
  c.cchTextMax = size;
  SendMessageW(list, LVM_GETCOLUMNW, (WPARAM)column, (LPARAM)&c);
}

/* The modal list shows the configured devices only: the factory device and
 * the unreachable link-local one are left out. */
static void ExpectConfiguredRowsOnly(HWND list, const char* what) {
  /* Column 1 holds the address, 2 the model and 4 the MAC, as the check below reads them. */
  char address[64], model[64], mac[64], names[256];
  int a = FindRow(list, DEVICE_A_NAME);
  int b = FindRow(list, DEVICE_B_NAME);
  RowNames(list, names, sizeof names);
  Check(RowCount(list) == 2 && a >= 0 && b >= 0 && FindRow(list, FACTORY_NAME) < 0 &&
            FindRow(list, LINKLOCAL_NAME) < 0,
        "%s: rows %s (the configured devices only)", what, names);
  /* Only a missing WINE-A row stops the cell checks; a missing WINE-B row has already failed the
     check above. */
  if (a < 0) return;
  CellText(list, a, 1, address, sizeof address);
  CellText(list, a, 2, model, sizeof model);
  CellText(list, a, 4, mac, sizeof mac);
  Check(strcmp(address, DEVICE_A_ADDRESS) == 0 && strstr(model, "WX-100") != NULL && strcmp(mac, DEVICE_A_MAC) == 0,
        "%s: row %s shows \"%s\", \"%s\", \"%s\"", what, DEVICE_A_NAME, address, model, mac);
}

/* ---- Modal device list ---------------------------------------------------- */

static void DriveModalOk(void) {
  /* Checks the search while it runs, then the finished list, then Refresh and an OK with nothing
     selected, and last picks WINE-A and presses OK. That last OK ends the blocked CreateModalDlg
     call in ModalLists. */
  const char* what = "CreateModalDlg";
  wchar_t title[64], text[64];
  HWND dialog, progress, list;
  LVITEMA none;

  dialog = WaitForWindow(IsModalList, 10000);
  Check(dialog != NULL, "%s: the device list opens", what);
  if (dialog == NULL) return;
  /* The search shows inside the dialog: its bar moves, the list says it is
   * searching; no window of its own. */
  progress = GetDlgItem(dialog, 1011);
  /* Refresh (1009) going off marks the search's start; control 1011 is the bar inside the dialog. */
  Check(WaitForEnabled(dialog, 1009, 0, 5000) && progress != NULL, "%s: the search starts, with a progress bar", what);
  if (progress != NULL) {
    int first, later;
    /* Two bar readings 500 ms apart; a bar that does not advance gives later <= first and fails
       the check. */
    Sleep(300);
    first = (int)SendMessageW(progress, PBM_GETPOS, 0, 0);
    Sleep(500);
    later = (int)SendMessageW(progress, PBM_GETPOS, 0, 0);
    GetWindowTextW(GetDlgItem(dialog, 1000), text, 64);
    ExpectWideText(text, L"now searching...", "the list during the search");
    /* WaitForWindow with 0 ms looks once for a separate progress window, which must not exist. */
    Check(IsWindowVisible(progress) && later > first && WaitForWindow(IsProgressWindow, 0) == NULL,
          "%s: the bar inside the dialog moves (%d, then %d); no progress window", what, first, later);
    /* The devices answer at once: their rows are there before the search's wait ends. */
    Check(RowCount(GetDlgItem(dialog, 1000)) == 2 && !IsWindowEnabled(GetDlgItem(dialog, 1009)),
          "%s: rows appear while the search runs (%d)", what, RowCount(GetDlgItem(dialog, 1000)));
    /* Choosing a row first shows that OK stays off because of the search, not for lack of a
       selection. */
    SelectRow(GetDlgItem(dialog, 1000), 0);
    Check(!IsWindowEnabled(GetDlgItem(dialog, IDOK)) && IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) &&
              !IsWindowEnabled(GetDlgItem(dialog, 1009)),
          "%s: OK (a row chosen) and Refresh are off during the search, Cancel stays on", what);
    Screenshot("modal-list-searching", dialog);
  }
  (void)title;
  /* Refresh coming back within 20 s marks the end of the search; the bar must then be hidden. */
  Check(WaitForEnabled(dialog, 1009, 1, 20000) && (progress == NULL || !IsWindowVisible(progress)),
        "%s: the search ends, the bar goes, the buttons come back", what);
  list = GetDlgItem(dialog, 1000);
  ExpectText(dialog, SEARCH_TITLE_EN, "modal list title");
  Check(!IsWindowVisible(GetDlgItem(dialog, 1010)), "%s: no Manual button without option 1", what);
  ExpectConfiguredRowsOnly(list, what);
  Check(SelectedRow(list) == 0, "%s: the first row is selected after the search", what);

  /* A button click reaches its dialog as WM_COMMAND with the control id in wParam and BN_CLICKED
     (0) in the high word, so this posting counts as clicking Refresh. */
  PostMessageA(dialog, WM_COMMAND, 1009, 0);
  Check(WaitForEnabled(dialog, 1009, 0, 5000) && WaitForEnabled(dialog, 1009, 1, 20000),
        "%s: Refresh searches again", what);
  ExpectConfiguredRowsOnly(list, "after Refresh");
  Check(SelectedRow(list) == 0, "after Refresh: the first row is selected");

  /* OK with no row selected does nothing. */
  memset(&none, 0, sizeof none);
  /* With index -1, LVM_SETITEMSTATE applies to every row; state 0 under the selected mask clears
     all selections. */
  none.stateMask = LVIS_SELECTED;
  SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  /* Gives the dialog half a second to act on OK, if it were going to. */
  Sleep(500);
  Check(IsWindow(dialog) && IsWindowVisible(dialog) && SelectedRow(list) < 0,
        "%s: OK without a selected row leaves the dialog open", what);

  /* The chosen row decides what OK returns: ModalLists expects WINE-A's address and name in its
     buffers. */
  SelectRow(list, FindRow(list, DEVICE_A_NAME));
  Screenshot("modal-list-en", dialog);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

static void DriveModalManual(void) {
  const char* what = "CreateModalDlgEx options 1";
  /* Options 1 shows the Manual button (1010), and the single model WX-200 leaves only WINE-B.
     Clicking Manual ends the call with 1010 and leaves the buffers untouched. */
  HWND dialog = WaitForModalListSearched(what);
  HWND list;
  char text[64], names[256];
  if (dialog == NULL) return;
  list = GetDlgItem(dialog, 1000);
  RowNames(list, names, sizeof names);
  ExpectText(dialog, "Pick a print server", "CreateModalDlgEx title");
  GetDlgItemTextA(dialog, 1010, text, sizeof text);
  Check(IsWindowVisible(GetDlgItem(dialog, 1010)) && strcmp(text, "Manual") == 0, "%s: the Manual button shows: \"%s\"",
        what, text);
  Check(RowCount(list) == 1 && FindRow(list, DEVICE_B_NAME) == 0, "%s, model WX-200: rows %s", what, names);
  PostMessageA(dialog, WM_COMMAND, 1010, 0);
}

static void DriveModalCancel(void) {
  /* Cancel ends the modal call with result 2. */
  HWND dialog = WaitForModalListSearched("CreateModalDlg2 0x0409");
  if (dialog == NULL) return;
  ExpectText(dialog, SEARCH_TITLE_EN, "CreateModalDlg2 0x0409 title");
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

static void DriveModalClose(void) {
  const char* what = "CreateModalDlgEx2 0x07";
  HWND dialog = WaitForModalListSearched(what);
  char text[64];
  DWORD start;
  int gone;
  if (dialog == NULL) return;
  /* German, language value 0x07, in code page 1252. */
  ExpectText(dialog, "Ger\xe4te suchen", "CreateModalDlgEx2 0x07 title (German, empty title given)");
  /* The button captions follow the dialog's language too. */
  GetDlgItemTextA(dialog, IDCANCEL, text, sizeof text);
  Check(strcmp(text, "Abbrechen") == 0, "%s: Cancel reads \"%s\"", what, text);
  /* Esc during a search (Refresh) stops it and ends the dialog at once. */
  PostMessageA(dialog, WM_COMMAND, 1009, 0);
  Check(WaitForEnabled(dialog, 1009, 0, 5000), "%s: Refresh searches again", what);
  /* A short pause so the Refresh search is under way before Esc arrives. */
  Sleep(200);
  start = GetTickCount();
  /* The key goes to the list control, where a real keypress would land while the list has the
     focus. */
  PostMessageA(GetDlgItem(dialog, 1000), WM_KEYDOWN, VK_ESCAPE, 0);
  gone = WaitForDestroyed(dialog, 5000);
  /* Passes only when the dialog is destroyed within 5 s and less than 1 s after the key was
     posted. */
  Check(gone && GetTickCount() - start < 1000, "%s: Esc during the search ends the dialog in %lu ms", what,
        (unsigned long)(GetTickCount() - start));
}

/* Each modal export blocks this thread until its driver ends the dialog, so the driver is started
   first. The buffers are preset to "untouched" so the checks show which results write them. */
void ModalLists(HWND host) {
  CreateModalDlgFn modal = EXPORT_AS(CreateModalDlgFn, "CreateModalDlg");
  CreateModalDlgFn modal2 = EXPORT_AS(CreateModalDlgFn, "CreateModalDlg2");
  CreateModalDlgExFn modalEx = EXPORT_AS(CreateModalDlgExFn, "CreateModalDlgEx");
  CreateModalDlgExFn modalEx2 = EXPORT_AS(CreateModalDlgExFn, "CreateModalDlgEx2");
  static const char* const kModels[] = {"WX-200"};
  char address[32], name[160];
  uint32_t features;
  int32_t r;
  HANDLE driver;

  ResetNotifications();
  strcpy(address, "untouched");
  strcpy(name, "untouched");
  features = 0;
  driver = StartDriver(DriveModalOk);
  /* Language 0 and no model filter; OK on WINE-A must return 1 with its address and name. */
  r = modal(host, 0, address, name, &features, NULL, 0);
  JoinDriver(driver, "CreateModalDlg");
  Check(r == 1 && strcmp(address, DEVICE_A_ADDRESS) == 0 && strcmp(name, DEVICE_A_NAME) == 0,
        "CreateModalDlg OK on %s: result %d, address \"%s\", name \"%s\"", DEVICE_A_NAME, (int)r, address, name);
  /* The device's features asked after OK: options 0 and 2. */
  Check(features == (DRAVENIX_FEATURE_OPTION0 | DRAVENIX_FEATURE_OPTION2), "CreateModalDlg feature word: %u",
        (unsigned)features);
  /* Handles any notifications still queued for the host window before counting them. Two
     list-filled notifications with cookie 0 are expected: one for the first search and one for
     Refresh. */
  PumpFor(100);
  Check(CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, 0) == 2,
        "CreateModalDlg: the host window got NOTIFY_LIST_FILLED for each of the two searches (%d)",
        CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, 0));

  strcpy(address, "untouched");
  strcpy(name, "untouched");
  features = 0;
  driver = StartDriver(DriveModalManual);
  /* Options 1, one model and a caption of its own. */
  r = modalEx(host, 0, address, name, &features, kModels, 1, 1, "Pick a print server");
  JoinDriver(driver, "CreateModalDlgEx");
  Check(r == 1010 && strcmp(address, "untouched") == 0 && strcmp(name, "untouched") == 0 && features == 0,
        "CreateModalDlgEx Manual: result %d, buffers \"%s\", \"%s\" untouched", (int)r, address, name);

  driver = StartDriver(DriveModalCancel);
  /* 0x0409 selects English, as the caption check in DriveModalCancel shows. */
  r = modal2(host, 0x0409, address, name, &features, NULL, 0);
  JoinDriver(driver, "CreateModalDlg2");
  Check(r == 2 && strcmp(address, "untouched") == 0, "CreateModalDlg2 Cancel: result %d, address \"%s\"", (int)r,
        address);

  driver = StartDriver(DriveModalClose);
  /* An empty title falls back to the language's default caption, which DriveModalClose expects in
     German. */
  r = modalEx2(host, 0x07, address, name, &features, NULL, 0, 0, "");
  JoinDriver(driver, "CreateModalDlgEx2");
  Check(r == 2, "CreateModalDlgEx2 Esc: result %d", (int)r);
}

/* ---- List panel, configure action, TCP/IP dialog -------------------------- */

static void DriveTcpip(void) {
  const char* what = "TCP/IP dialog";
  char ip[32], mask[32], gateway[32], texts[512];
  HWND dialog, box;
  DWORD start;
  int closed;

  dialog = WaitForWindow(IsTcpipDialog, 10000);
  Check(dialog != NULL, "MSG_CONFIGURE_SELECTED on the factory row opens the TCP/IP dialog");
  if (dialog == NULL) return;
  ExpectText(dialog, "Configure TCP/IP Address", "TCP/IP dialog title");
  GetDlgItemTextA(dialog, 1003, ip, sizeof ip);
  GetDlgItemTextA(dialog, 1004, mask, sizeof mask);
  GetDlgItemTextA(dialog, 1005, gateway, sizeof gateway);
  Check(strcmp(ip, "0.0.0.0") == 0 && strcmp(mask, "0.0.0.0") == 0 && strcmp(gateway, "0.0.0.0") == 0,
        "%s starts with 0.0.0.0 three times", what);

  /* A refused address: a message box owned by the dialog, which stays. */
  SetDlgItemTextA(dialog, 1003, "10.61.0.255");
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  /* The error box is told from the TCP/IP dialog by its missing marker controls and by its
     caption. */
  box = WaitForMessageBox("error", 5000);
  Check(box != NULL && GetWindow(box, GW_OWNER) == dialog, "%s: 10.61.0.255 brings a message box \"error\"", what);
  if (box != NULL) {
    ChildTexts(box, texts, sizeof texts);
    Check(strstr(texts, "This IP is invalid.") != NULL, "%s: the box says \"%s\"", what, texts);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitForDestroyed(box, 5000);
    {
      GUITHREADINFO info;
      memset(&info, 0, sizeof info);
      info.cbSize = sizeof info;
      Sleep(200);
      /* GetGUIThreadInfo reads the focus of the dialog's own thread; GetFocus here would only
         report the focus of this driver thread. */
      GetGUIThreadInfo(GetWindowThreadProcessId(dialog, NULL), &info);
      Check(info.hwndFocus == GetDlgItem(dialog, 1003), "%s: the focus goes to the refused IP field", what);
    }
  }
  Check(IsWindow(dialog) && IsWindowEnabled(GetDlgItem(dialog, 1003)), "%s stays open and editable", what);

  /* Leading zeros are dropped from what is sent, not from the edit. */
  SetDlgItemTextA(dialog, 1003, "10.61.0.030");
  SetDlgItemTextA(dialog, 1004, "255.255.255.0");
  SetDlgItemTextA(dialog, 1005, "10.61.0.254");
  Screenshot("tcpip-dialog", dialog);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  /* Cancel goes off last. */
  Check(WaitForEnabled(dialog, IDCANCEL, 0, 3000) && !IsWindowEnabled(GetDlgItem(dialog, IDOK)) &&
            !IsWindowEnabled(GetDlgItem(dialog, 1003)),
        "%s: edits and buttons off while the settings go out", what);
  /* The closing time is measured from the moment the controls went off. */
  start = GetTickCount();
  /* It says how it ended before it closes. */
  box = WaitForMessageBox("Configure TCP/IP Address", 20000);
  Check(box != NULL && GetWindow(box, GW_OWNER) == dialog, "%s: the result comes in a message box", what);
  if (box != NULL) {
    ChildTexts(box, texts, sizeof texts);
    Check(strstr(texts, "The device answers at its new address.") != NULL, "%s: the result says \"%s\"", what, texts);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  /* The dialog must close itself once the result box is dismissed. */
  closed = WaitForDestroyed(dialog, 5000);
  Check(closed, "%s closes once the device answers at %s (%lu ms)", what, FACTORY_NEW_ADDRESS,
        (unsigned long)(GetTickCount() - start));
}

static void DriveTcpipCancel(void) {
  HWND dialog = WaitForWindow(IsTcpipDialog, 10000);
  /* The test only opens the dialog and presses Cancel; ListPanel checks that a new search follows. */
  Check(dialog != NULL, "double-click on the APIPA row opens the TCP/IP dialog");
  if (dialog == NULL) return;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  Check(WaitForDestroyed(dialog, 5000), "TCP/IP dialog: Cancel closes it at once");
}

/* Rows of the panel after a search, with the factory device still unconfigured. */
static void ExpectPanelRows(HWND list, const char* unconfigured, const char* what) {
  char address[64], labelFactory[64], labelLinkLocal[64];
  int factory = FindRow(list, FACTORY_NAME);
  int linkLocal = FindRow(list, LINKLOCAL_NAME);
  int a = FindRow(list, DEVICE_A_NAME);
  Check(RowCount(list) == DEVICE_COUNT && factory >= 0 && linkLocal >= 0 && a >= 0 &&
            FindRow(list, DEVICE_B_NAME) >= 0,
        "%s: %d rows, every device", what, RowCount(list));
  if (factory < 0 || linkLocal < 0 || a < 0) return;
  /* Column 1 holds either an address or a label such as "APIPA". */
  CellText(list, factory, 1, labelFactory, sizeof labelFactory);
  CellText(list, linkLocal, 1, labelLinkLocal, sizeof labelLinkLocal);
  CellText(list, a, 1, address, sizeof address);
  if (unconfigured != NULL) {
    Check(strcmp(labelFactory, unconfigured) == 0, "%s: the factory device's row reads \"%s\"", what, labelFactory);
  }
  Check(strcmp(labelLinkLocal, "APIPA") == 0 && strcmp(address, DEVICE_A_ADDRESS) == 0,
        "%s: the link-local device's row reads \"%s\", %s's \"%s\"", what, labelLinkLocal, DEVICE_A_NAME, address);
}

/* Searches with the given word and no model list. Exactly one list-filled and one needs-address
   notification must carry the panel's cookie. Returns whether the needs-address notification came
   at all, even when the counts are off. */
static int SearchPanel(const uint32_t* word, const char* what) {
  PrinterSearchFn search = EXPORT_AS(PrinterSearchFn, "PrinterSearch");
  int ok;
  ResetNotifications();
  search(word, NULL, 0);
  /* Posted once the progress window is gone: a listed device needs an address. */
  ok = PumpUntilNotification(DRAVENIX_NOTIFY_NEEDS_ADDRESS, 20000);
  Check(ok && CountNotifications(DRAVENIX_NOTIFY_NEEDS_ADDRESS, PANEL_COOKIE) == 1 &&
            CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, PANEL_COOKIE) == 1 && WaitForNoWindow(IsProgressWindow, 0),
        "%s: PrinterSearch fills the panel; NOTIFY_LIST_FILLED and NOTIFY_NEEDS_ADDRESS with the cookie", what);
  return ok;
}

static void ExpectLastNotification(HWND host, UINT expected, const char* what) {
  UINT code = 0;
  LPARAM cookie = 0;
  HWND window = NULL;
  /* Handles queued notifications before reading the newest one. */
  PumpFor(200);
  LastNotification(&code, &cookie, &window);
  Check(code == expected && cookie == (LPARAM)PANEL_COOKIE && window == host,
        "%s: last notification 0x%x, cookie 0x%llx, to the panel's host window (%s)", what, code,
        (unsigned long long)(ULONG_PTR)cookie, window == host ? "yes" : "no");
}

static void DriveModalCancelFrench(void) {
  /* Only opens and cancels; ListPanel checks the result and then checks the panel again. */
  HWND dialog = WaitForModalListSearched("CreateModalDlg2 0x040C beside the panel");
  if (dialog == NULL) return;
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

void ListPanel(HWND host) {
  CreateModelessDlgFn create = EXPORT_AS(CreateModelessDlgFn, PANEL_EXPORT);
  EndListDlgFn end = EXPORT_AS(EndListDlgFn, "EndListDlg");
  const uint32_t word = 0;
  HWND panel, list;
  HANDLE driver;
  int row, configured;
  char address[64];

  /* Language 0 with the cookie; the panel must start as a hidden child of the host window. */
  panel = (HWND)create(host, 0, PANEL_COOKIE);
  Check(panel != NULL && GetParent(panel) == host && !IsWindowVisible(panel),
        "CreateModelessDlg: a hidden child of the host window");
  if (panel == NULL) return;
  /* Moves the panel to the top-left corner of the host's client area and shows it, keeping its
     size. */
  SetWindowPos(panel, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  list = GetDlgItem(panel, 1000);
  /* The word is 0 and there is no model list; the rows are checked only when the search came to
     its end. */
  if (SearchPanel(&word, "CreateModelessDlg")) {
    ExpectPanelRows(list, UNCONFIGURED_EN, "panel");
    Screenshot("panel-en", host);
  }

  /* A modal list in French for another window, while the panel lives: the
   * panel keeps its language and its host window. */
  {
    CreateModalDlgFn modal2 = EXPORT_AS(CreateModalDlgFn, "CreateModalDlg2");
    HWND other = CreateHostWindow("Another host", 320, 120);
    char otherAddress[32] = "", otherName[160] = "";
    uint32_t features = 0;
    int32_t r;
    driver = StartDriver(DriveModalCancelFrench);
    /* 0x040C selects French; the modal list runs for a second host window while the panel stays
       alive. */
    r = modal2(other, 0x040C, otherAddress, otherName, &features, NULL, 0);
    JoinDriver(driver, "CreateModalDlg2 0x040C beside the panel");
    Check(r == 2, "CreateModalDlg2 0x040C beside the panel: Cancel, result %d", (int)r);
    DestroyWindow(other);
  }

  /* The search selected the first row, WINE-A. */
  ResetNotifications();
  /* Resetting before each selection makes the newest notification the one that selection caused. */
  SelectRow(list, FindRow(list, DEVICE_B_NAME));
  ExpectLastNotification(host, DRAVENIX_NOTIFY_CONFIGURED_SELECTED, "selecting " DEVICE_B_NAME);
  ResetNotifications();
  SelectRow(list, FindRow(list, FACTORY_NAME));
  ExpectLastNotification(host, DRAVENIX_NOTIFY_UNCONFIGURED_SELECTED, "selecting " FACTORY_NAME);

  /* The configure action: the TCP/IP dialog, then a new search. */
  ResetNotifications();
  /* The driver waits for the TCP/IP dialog, while this thread pumps inside PumpUntilNotification.
     60 s covers the dialog's steps and the search that follows. */
  driver = StartDriver(DriveTcpip);
  PostMessageA(panel, DRAVENIX_MSG_CONFIGURE_SELECTED, 0, 0);
  Check(PumpUntilNotification(DRAVENIX_NOTIFY_NEEDS_ADDRESS, 60000) &&
            CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, PANEL_COOKIE) == 1,
        "after the TCP/IP dialog the panel searches again");
  JoinDriver(driver, "TCP/IP dialog");
  /* After the dialog the factory device must be listed at its new address instead of a label. */
  row = FindRow(list, FACTORY_NAME);
  address[0] = '\0';
  if (row >= 0) CellText(list, row, 1, address, sizeof address);
  Check(strcmp(address, FACTORY_NEW_ADDRESS) == 0, "the follow-up search lists %s configured, at \"%s\"", FACTORY_NAME,
        address);
  /* Starts true only with every device listed, then turns false for any row still labelled as
     unconfigured. */
  configured = RowCount(list) == DEVICE_COUNT;
  for (row = 0; row < RowCount(list); ++row) {
    CellText(list, row, 1, address, sizeof address);
    if (strcmp(address, UNCONFIGURED_EN) == 0) configured = 0;
  }
  Check(configured, "the follow-up search: %d rows, none unconfigured", RowCount(list));

  /* A double-click runs the configure action on the selection: nothing for
   * a configured row; the TCP/IP dialog, then a new search, for "APIPA". */
  ResetNotifications();
  /* The double-click lands at client point 0,0, but the panel acts on the selected row.
     SendMessage handles it before returning, and the pump then lets any reaction show. */
  SelectRow(list, FindRow(list, DEVICE_A_NAME));
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  PumpFor(500);
  Check(WaitForWindow(IsTcpipDialog, 0) == NULL && CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, PANEL_COOKIE) == 0,
        "double-click on a configured row: no dialog, no search");
  SelectRow(list, FindRow(list, LINKLOCAL_NAME));
  ResetNotifications();
  driver = StartDriver(DriveTcpipCancel);
  /* Posted, so the double-click is handled inside the pump below while the driver thread deals
     with the dialog. */
  PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  Check(PumpUntilNotification(DRAVENIX_NOTIFY_NEEDS_ADDRESS, 30000) &&
            CountNotifications(DRAVENIX_NOTIFY_LIST_FILLED, PANEL_COOKIE) == 1,
        "double-click on the APIPA row, Cancel in the TCP/IP dialog: the panel searches again");
  JoinDriver(driver, "TCP/IP dialog, Cancel");

  /* The second call, with no panel left, must return 0. */
  Check(end() != 0 && !IsWindow(panel), "EndListDlg destroys the panel");
  Check(end() == 0, "EndListDlg without a panel: 0");
}

/* CreateModelessDlg2 turns the interface-kind filter on: kind mask 1 keeps
 * the devices of kind 2 or 3 (WINE-A) and drops those of kind 1 (WINE-B,
 * WINE-FACTORY at its new address). The link-local device no interface
 * reaches cannot be asked its kind and stays, as "APIPA". English by its
 * language value. */
void KindFilteredPanel(HWND host) {
  CreateModelessDlg2Fn create2 = EXPORT_AS(CreateModelessDlg2Fn, PANEL2_EXPORT);
  EndListDlgFn end = EXPORT_AS(EndListDlgFn, "EndListDlg");
  PrinterSearchFn search = EXPORT_AS(PrinterSearchFn, "PrinterSearch");
  const uint32_t word = 0;
  HWND panel, list;
  wchar_t header[64];
  char names[256];

  /* English language value, kind mask and cookie. */
  panel = (HWND)create2(host, 0x0409, DRAVENIX_KIND_MASK_KIND2, PANEL_COOKIE);
  Check(panel != NULL && GetParent(panel) == host, "CreateModelessDlg2 0x0409 kind mask 1: a child of the host window");
  if (panel == NULL) return;
  list = GetDlgItem(panel, 1000);
  ResetNotifications();
  search(&word, NULL, 0);
  /* Waits for the list-filled notification rather than the needs-address one. */
  Check(PumpUntilNotification(DRAVENIX_NOTIFY_LIST_FILLED, 20000) && WaitForNoWindow(IsProgressWindow, 5000),
        "CreateModelessDlg2: PrinterSearch fills the panel");
  /* Lets the last list updates arrive before the rows are read. */
  PumpFor(200);
  HeaderTextW(list, 0, header, 64);
  RowNames(list, names, sizeof names);
  /* The exact string also fixes the row order: WINE-A first, then the link-local device. */
  Check(strcmp(names, DEVICE_A_NAME "," LINKLOCAL_NAME) == 0 && wcscmp(header, L"Node Name") == 0,
        "CreateModelessDlg2 kind mask 1: rows %s", names);
  Check(end() != 0 && !IsWindow(panel), "EndListDlg destroys the kind-filtered panel");
}

/* EndListDlg while the panel's search runs: the destruction waits for the
 * search, whose list messages need this very thread, so the wait must keep
 * handling them. */
void EndPanelDuringSearch(HWND host) {
  CreateModelessDlgFn create = EXPORT_AS(CreateModelessDlgFn, PANEL_EXPORT);
  EndListDlgFn end = EXPORT_AS(EndListDlgFn, "EndListDlg");
  PrinterSearchFn search = EXPORT_AS(PrinterSearchFn, "PrinterSearch");
  const uint32_t word = 0;
  HWND panel;
  DWORD started, elapsed;
  int r;

  panel = (HWND)create(host, 0, PANEL_COOKIE);
  if (panel == NULL) {
    Check(0, "CreateModelessDlg for the destruction during a search");
    return;
  }
  {
    RECT client;
    GetClientRect(host, &client);
    /* The panel fills the host's client area, so the bar under its list is inside the window for
       the screenshot. */
    SetWindowPos(panel, NULL, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  search(&word, NULL, 0);
  /* Pumps rather than sleeps, because the search's list messages are handled on this thread. */
  PumpFor(500);
  {
    wchar_t text[64];
    HWND bar = GetDlgItem(panel, 1011);
    RECT list, strip;
    int first, later;
    GetWindowTextW(GetDlgItem(panel, 1000), text, 64);
    /* Mid-search the list already holds every device and still shows its searching text, and no
       separate progress window exists. */
    Check(wcscmp(text, L"now searching...") == 0 && WaitForWindow(IsProgressWindow, 0) == NULL &&
              RowCount(GetDlgItem(panel, 1000)) == DEVICE_COUNT,
          "EndListDlg during a search: the search runs, its rows appear as they are found (%d)",
          RowCount(GetDlgItem(panel, 1000)));
    /* The panel shows the search's progress itself: a bar under its list. */
    GetWindowRect(GetDlgItem(panel, 1000), &list);
    GetWindowRect(bar, &strip);
    first = (int)SendMessageW(bar, PBM_GETPOS, 0, 0);
    PumpFor(400);
    later = (int)SendMessageW(bar, PBM_GETPOS, 0, 0);
    /* Both rectangles are in screen coordinates: the bar must start at or below the list's bottom
       edge, span exactly the same width and have moved during the 400 ms pump. */
    Check(bar != NULL && IsWindowVisible(bar) && strip.top >= list.bottom && strip.left == list.left &&
              strip.right == list.right && later > first,
          "the panel's search: a bar under the list (%ld-%ld below %ld), moving (%d, then %d)", (long)strip.top,
          (long)strip.bottom, (long)list.bottom, first, later);
    Screenshot("panel-searching", host);
  }
  started = GetTickCount();
  /* Timed around EndListDlg alone; returning under 1 s shows the search was stopped rather than
     waited out. */
  r = end();
  elapsed = GetTickCount() - started;
  /* The search is told to stop: the panel goes within a fraction of a second. */
  Check(r != 0 && !IsWindow(panel) && elapsed < 1000 && WaitForNoWindow(IsProgressWindow, 5000),
        "EndListDlg during a search returns %d after %lu ms, the search over", r, (unsigned long)elapsed);
  /* Handles whatever the destruction left queued before the next test. */
  PumpFor(200);
}

/* ---- Other languages: a process each, in that language's code page -------- */

static void DriveJapanese(void) {
  /* Reads through the wide APIs, so the expected strings do not depend on how the ANSI code page
     converts them. */
  const char* what = "CreateModalDlg Japanese";
  wchar_t text[128];
  HWND dialog = WaitForModalListSearched(what);
  HWND list;
  if (dialog == NULL) return;
  list = GetDlgItem(dialog, 1000);
  GetWindowTextW(dialog, text, 128);
  ExpectWideText(text, L"ﾃﾞﾊﾞｲｽの検索", "Japanese modal list title");
  HeaderTextW(list, 0, text, 128);
  ExpectWideText(text, L"ノード名", "Japanese column 0 header");
  Check(FindRow(list, DEVICE_A_NAME) >= 0 && FindRow(list, DEVICE_B_NAME) >= 0 && FindRow(list, FACTORY_NAME) < 0,
        "%s: %d rows, the configured devices", what, RowCount(list));
  SelectRow(list, FindRow(list, DEVICE_A_NAME));
  Screenshot("modal-list-ja", dialog);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

void JapaneseModalList(HWND host) {
  CreateModalDlgFn modal = EXPORT_AS(CreateModalDlgFn, "CreateModalDlg");
  char address[32] = "untouched", name[160] = "untouched";
  uint32_t features = 0;
  HANDLE driver = StartDriver(DriveJapanese);
  /* Language 10; the driver cancels, so the call must return 2. */
  int32_t r = modal(host, 10, address, name, &features, NULL, 0);
  JoinDriver(driver, "CreateModalDlg Japanese");
  /* ANSI code page 932 confirms the process runs in the Japanese code page. */
  Check(r == 2 && GetACP() == 932, "CreateModalDlg language 10, Cancel: result %d (ANSI code page %u)", (int)r,
        GetACP());
}

void ChinesePanel(HWND host) {
  CreateModelessDlgFn create = EXPORT_AS(CreateModelessDlgFn, PANEL_EXPORT);
  EndListDlgFn end = EXPORT_AS(EndListDlgFn, "EndListDlg");
  const uint32_t word = 0;
  wchar_t text[128];
  HWND panel, list;
  int column, widthsOk = 1, row;

  /* Language index 11, Simplified Chinese. */
  panel = (HWND)create(host, 11, PANEL_COOKIE);
  Check(panel != NULL && GetParent(panel) == host, "CreateModelessDlg language 11: a child of the host window");
  if (panel == NULL) return;
  SetWindowPos(panel, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  list = GetDlgItem(panel, 1000);
  if (SearchPanel(&word, "Chinese panel")) {
    /* No English label is expected here; the factory row is checked in Chinese below. */
    ExpectPanelRows(list, NULL, "Chinese panel");
    row = FindRow(list, FACTORY_NAME);
    text[0] = 0;
    if (row >= 0) CellTextW(list, row, 1, text, 128);
    ExpectWideText(text, L"未配置的设备", "Chinese panel: the factory device's row");
    HeaderTextW(list, 0, text, 128);
    ExpectWideText(text, L"节点名称", "Chinese panel: column 0 header");
    /* Each column fits its widest text as the list measures it. */
    for (column = 0; column < 5; ++column) {
      int widest = 0, r, w;
      HeaderTextW(list, column, text, 128);
      widest = (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)text);
      for (r = 0; r < RowCount(list); ++r) {
        CellTextW(list, r, column, text, 128);
        w = (int)SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, (LPARAM)text);
        if (w > widest) widest = w;
      }
      /* One column that is too narrow clears widthsOk for good. */
      if (SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0) <= widest) widthsOk = 0;
    }
    Check(widthsOk, "Chinese panel: every column wider than its widest text after the search");
    Screenshot("panel-zh", host);
  }
  Check(end() != 0 && !IsWindow(panel), "EndListDlg destroys the Chinese panel");
}
