/* A complete Windows host of Dravenix.dll, linked through its import library.
 *
 *   app.exe                          the window: Devices, Diagnosis, Settings
 *   app.exe --self-test MODEL [TARGET]
 *
 * The window holds the library's list panel above a log. Devices > Search
 * fills the panel (PrinterSearch), Devices > Choose shows the modal list,
 * Diagnosis runs the diagnose -> recommend -> send flow on a worker thread,
 * Settings > SNMP communities hands the site's communities to the library.
 *
 * --self-test drives the same handlers by posted commands, playing the user
 * where a dialog waits for one: it searches the panel for MODEL, chooses the
 * first device of MODEL in the modal list, diagnoses it (at TARGET when
 * given, else at the address chosen), asks for a recommendation and sends
 * what the diagnosis calls for; then, with a read community the devices do
 * not use, diagnoses again and must find no device. Exit status 0 when every call gave what the
 * reference says, 1 otherwise; one line per check on standard output. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h> /* the list view messages the self-test sends */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dravenix.h>
#include <dravenix_config.h>

#include "resource.h"

/* Comes back in lParam of every panel notification. Menu commands and
 * accelerators carry lParam 0 and control notifications a window handle, so
 * a nonzero cookie that is no handle of ours tells the panel's apart. */
#define PANEL_COOKIE 0x0D7A0001u
#define WM_APP_JOB_DONE (WM_APP + 1)
#define SELF_TEST_STEP_TIMER 1
#define SELF_TEST_MODAL_TIMER 2
#define SELF_TEST_WATCHDOG_TIMER 3
#define LOG_HEIGHT 140

/* A blocking export run on a worker thread, so the window keeps painting
 * and the panel keeps receiving its rows. The job owns its buffers; the
 * diagnosis context is lent to it and not touched by the window meanwhile. */
typedef struct Job {
  UINT command;
  DiagHandle diag;
  char target[64];
  char model[64];
  char address[16]; /* in: what to send; out: the recommendation */
  int32_t result;
  int32_t code;
  int32_t type;
  char name[64];
  DiagDeviceInfo info;
} Job;

static struct {
  HINSTANCE instance;
  HWND window;
  HWND panel;
  HWND log;
  DiagHandle diag; /* one context for the window's life */
  HANDLE jobThread; /* non-null while a job runs: library commands wait */
  int closing;      /* asked to close while a job ran */
  char model[64];
  char target[64];
  /* The last diagnosis: what the follow-ups need. */
  int diagnosed;
  int32_t code;
  int32_t type;
  char name[64];
  DiagDeviceInfo info;
  char recommended[16];
  /* --self-test */
  int selfTest;
  int step;
  int failures;
  int listFilled;
  int modalRefreshed;
  DWORD modalStarted;
  char selfTestTarget[64];
} app;

/* ---- The log ------------------------------------------------------------ */

/* Device texts are the device's bytes: anything outside printable ASCII is
 * shown as \xNN, so a node name cannot garble the log or fake a line. */
static void EscapeDeviceText(const char* in, size_t inSize, char* out, size_t outSize) {
  size_t o = 0, i;
  for (i = 0; i < inSize && in[i] != '\0' && o + 5 < outSize; ++i) {
    unsigned char c = (unsigned char)in[i];
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out[o++] = (char)c;
    } else {
      o += (size_t)sprintf(out + o, "\\x%02x", c);
    }
  }
  out[o] = '\0';
}

static void Log(const char* format, ...) {
  char line[512];
  va_list args;
  int length;
  va_start(args, format);
  length = _vsnprintf(line, sizeof line - 3, format, args);
  va_end(args);
  if (length < 0 || length > (int)sizeof line - 3) length = (int)sizeof line - 3;
  line[length] = '\0';
  if (app.selfTest) {
    printf("%s\n", line);
    fflush(stdout);
  }
  strcat(line, "\r\n");
  if (app.log) {
    SendMessageA(app.log, EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
    SendMessageA(app.log, EM_REPLACESEL, FALSE, (LPARAM)line);
  }
}

/* Self-test checks; outside the self-test they only log. */
static void Expect(int ok, const char* what, long got) {
  Log("%s %s: %ld", ok ? "PASS" : "FAIL", what, got);
  if (!ok) ++app.failures;
}

/* ---- What a diagnosis calls for ----------------------------------------
 * The follow-up table of the reference: which codes a new address puts
 * right (GetRecommendedIPSettings, then SendRecommendedIPSettings) and which
 * the host's mask puts right (SendRecommendedSMSettings with the mask the
 * diagnosis wrote to `name`). Every other code needs no send: the device is
 * fine (0), or a person must look (two devices, another MAC, a wrong name). */
static int CallsForAddress(int32_t code) {
  switch (code) {
    case DRAVENIX_DIAGCODE_NOT_FOUND:
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OTHER_METHOD:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_METHOD7:
    case DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_OTHER_METHOD:
      return 1;
    default:
      return 0;
  }
}

static int CallsForMask(int32_t code) {
  return code == DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7 || code == DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7;
}

/* ---- Communities --------------------------------------------------------
 * The library starts with its defaults (or the environment's values at
 * load); a host that keeps the site's communities in its own protected
 * store hands them over here. The library copies them: the host wipes its
 * copies at once and never shows or logs them. */
static int32_t ApplyCommunities(const char* readCommunity, const char* writeCommunity) {
  int32_t result = SetCommunities(readCommunity, writeCommunity);
  Log("SetCommunities(%s, %s): %ld%s", readCommunity ? "<read>" : "NULL", writeCommunity ? "<write>" : "NULL",
      (long)result, result == DRAVENIX_COMMUNITY_INVALID ? " (not 1 to 255 printable characters; nothing changed)" : "");
  return result;
}

static INT_PTR CALLBACK CommunitiesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(dialog, IDC_READ_COMMUNITY, EM_LIMITTEXT, DRAVENIX_COMMUNITY_MAX_LENGTH, 0);
    SendDlgItemMessageA(dialog, IDC_WRITE_COMMUNITY, EM_LIMITTEXT, DRAVENIX_COMMUNITY_MAX_LENGTH, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    char readCommunity[DRAVENIX_COMMUNITY_MAX_LENGTH + 1], writeCommunity[DRAVENIX_COMMUNITY_MAX_LENGTH + 1];
    int32_t result;
    GetDlgItemTextA(dialog, IDC_READ_COMMUNITY, readCommunity, sizeof readCommunity);
    GetDlgItemTextA(dialog, IDC_WRITE_COMMUNITY, writeCommunity, sizeof writeCommunity);
    result = ApplyCommunities(readCommunity[0] ? readCommunity : NULL, writeCommunity[0] ? writeCommunity : NULL);
    SecureZeroMemory(readCommunity, sizeof readCommunity);
    SecureZeroMemory(writeCommunity, sizeof writeCommunity);
    if (result != DRAVENIX_OK) {
      MessageBoxA(dialog, "A community must be 1 to 255 printable characters. Nothing was changed.",
                  "SNMP communities", MB_OK | MB_ICONWARNING);
      return TRUE;
    }
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

/* ---- Jobs on a worker thread -------------------------------------------
 * Diagnosis, recommendation and sends block for seconds (a diagnosis at
 * least 5 s, a send up to about 22 s). The window hands each to a worker
 * and disables the library commands until the worker posts its result:
 * so only one thread calls the library at a time, and the context is used
 * by one thread at a time. */
static DWORD WINAPI JobThread(void* argument) {
  Job* job = (Job*)argument;
  switch (job->command) {
    case ID_DIAG_RUN:
      job->result = DoDiagnosis(job->target, job->model, &job->code, job->name, &job->type, &job->info, job->diag);
      break;
    case ID_DIAG_RECOMMEND:
      job->result = GetRecommendedIPSettings(job->address, job->diag);
      break;
    case ID_DIAG_SEND:
      job->result = SendRecommendedIPSettings(job->address, job->diag);
      break;
    case ID_DIAG_SEND_MASK:
      job->result = SendRecommendedSMSettings(job->address, job->diag);
      break;
  }
  /* The window waits for this thread before it goes, so the post finds it. */
  PostMessageA(app.window, WM_APP_JOB_DONE, 0, (LPARAM)job);
  return 0;
}

static void StartJob(Job* job) {
  DWORD id;
  job->diag = app.diag;
  app.jobThread = CreateThread(NULL, 0, JobThread, job, 0, &id);
  if (app.jobThread == NULL) {
    Log("no thread for the job");
    free(job);
  }
}

static void SelfTestNext(void);

static void JobDone(Job* job) {
  char text[256];
  WaitForSingleObject(app.jobThread, INFINITE);
  CloseHandle(app.jobThread);
  app.jobThread = NULL;
  switch (job->command) {
    case ID_DIAG_RUN:
      Log("DoDiagnosis: %ld", (long)job->result);
      app.diagnosed = job->result == DRAVENIX_OK;
      if (app.diagnosed) {
        app.code = job->code;
        app.type = job->type;
        memcpy(app.name, job->name, sizeof app.name);
        app.info = job->info;
        EscapeDeviceText(job->info.nodeName, sizeof job->info.nodeName, text, sizeof text);
        Log("  code %ld, type %ld; the device: node name \"%s\"", (long)job->code, (long)job->type, text);
        EscapeDeviceText(job->info.ip, sizeof job->info.ip, text, sizeof text);
        Log("  at %s, method %lu; %s", text, (unsigned long)job->info.method,
            CallsForAddress(job->code) ? "a new address puts it right (Recommend, then Send)"
            : CallsForMask(job->code)  ? "the host's mask puts it right (Send the host's mask)"
                                       : "no send puts it right");
      }
      if (app.selfTest && app.step == 8) {
        /* No device answers a community it does not know. */
        Expect(job->result == DRAVENIX_OK && job->code == DRAVENIX_DIAGCODE_NOT_FOUND,
               "DoDiagnosis with another read community found no device", (long)job->code);
      } else if (app.selfTest) {
        Expect(job->result == DRAVENIX_OK && job->code >= -41 && job->code <= 24, "DoDiagnosis gave a verdict",
               (long)job->code);
      }
      break;
    case ID_DIAG_RECOMMEND:
      EscapeDeviceText(job->address, sizeof job->address, text, sizeof text);
      Log("GetRecommendedIPSettings: %ld, \"%s\"", (long)job->result, text);
      memcpy(app.recommended, job->address, sizeof app.recommended);
      if (app.selfTest) {
        /* An address when the verdict calls for one, an empty text with 0 when not. */
        Expect(job->result == DRAVENIX_OK && (job->address[0] != '\0') == CallsForAddress(app.code),
               CallsForAddress(app.code) ? "GetRecommendedIPSettings recommended an address"
                                         : "GetRecommendedIPSettings recommended nothing",
               (long)job->result);
      }
      break;
    case ID_DIAG_SEND:
    case ID_DIAG_SEND_MASK:
      Log("%s(\"%s\"): %ld%s", job->command == ID_DIAG_SEND ? "SendRecommendedIPSettings" : "SendRecommendedSMSettings",
          job->address, (long)job->result,
          job->result == DRAVENIX_OK                    ? " (the device answers with the new setting)"
          : job->result == DRAVENIX_DIAG_NOT_CALLED_FOR ? " (the diagnosis calls for no such change; nothing sent)"
                                                        : "");
      if (app.selfTest && job->command == ID_DIAG_SEND) {
        Expect(job->result == (CallsForAddress(app.code) ? DRAVENIX_OK : DRAVENIX_DIAG_NOT_CALLED_FOR),
               "SendRecommendedIPSettings did what the verdict calls for", (long)job->result);
      }
      break;
  }
  free(job);
  if (app.closing) {
    DestroyWindow(app.window);
  } else if (app.selfTest) {
    SelfTestNext();
  }
}

/* ---- Commands ----------------------------------------------------------- */

static void SearchPanel(void) {
  /* PrinterSearch copies the option word and the names; a search asked for
   * while one runs waits for it (one waits; a third is refused). */
  uint32_t mask = 0;
  const char* models[1];
  models[0] = app.model;
  app.listFilled = 0;
  PrinterSearch(&mask, models, app.model[0] ? 1 : 0);
  Log("PrinterSearch(\"%s\"): searching", app.model);
}

static void ChooseFromList(void) {
  char address[16] = "", name[128] = "", text[256];
  uint32_t features = 0;
  const char* models[1];
  int32_t result;
  models[0] = app.model;
  /* The modal list does not start the sockets itself. It runs its own
   * message loop until the user closes it: the window, the panel and any
   * timer keep working meanwhile. */
  WinsockStart();
  result = CreateModalDlgEx2(app.window, (int32_t)GetUserDefaultUILanguage(), address, name, &features, models,
                             app.model[0] ? 1 : 0, 0, NULL);
  WinsockClose();
  EscapeDeviceText(name, sizeof name, text, sizeof text);
  Log("CreateModalDlgEx2: %ld; \"%s\" at %s, features 0x%lx", (long)result, text, address, (unsigned long)features);
  if (result == DRAVENIX_DLG_OK) {
    /* The chosen address is the natural thing to diagnose next. */
    lstrcpynA(app.target, address, sizeof app.target);
  }
  if (app.selfTest) {
    Expect(result == DRAVENIX_DLG_OK && address[0] != '\0' && name[0] != '\0', "CreateModalDlgEx2 chose a device",
           (long)result);
    if (app.selfTestTarget[0]) lstrcpynA(app.target, app.selfTestTarget, sizeof app.target);
    SelfTestNext();
  }
}

static INT_PTR CALLBACK DiagnoseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, IDC_TARGET, app.target);
    SetDlgItemTextA(dialog, IDC_MODEL, app.model);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) {
      GetDlgItemTextA(dialog, IDC_TARGET, app.target, sizeof app.target);
      GetDlgItemTextA(dialog, IDC_MODEL, app.model, sizeof app.model);
    }
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

static void Diagnose(void) {
  Job* job;
  if (!app.selfTest && DialogBoxA(app.instance, MAKEINTRESOURCEA(IDD_DIAGNOSE), app.window, DiagnoseProc) != IDOK)
    return;
  job = (Job*)calloc(1, sizeof *job);
  if (job == NULL) return;
  job->command = ID_DIAG_RUN;
  lstrcpynA(job->target, app.target, sizeof job->target);
  lstrcpynA(job->model, app.model, sizeof job->model);
  app.diagnosed = 0;
  app.recommended[0] = '\0';
  Log("DoDiagnosis(\"%s\", \"%s\"): at least 5 s", app.target, app.model);
  StartJob(job);
}

static void FollowUp(UINT command) {
  Job* job = (Job*)calloc(1, sizeof *job);
  if (job == NULL) return;
  job->command = command;
  if (command == ID_DIAG_SEND) {
    /* The recommendation, or the device's own address when there is none:
     * the library then says whether the verdict calls for a send at all. */
    lstrcpynA(job->address, app.recommended[0] ? app.recommended : app.info.ip, sizeof job->address);
  } else if (command == ID_DIAG_SEND_MASK) {
    /* Codes 4 and 19 write the host's mask to `name` (type 4); for any
     * other verdict the library refuses the send, whatever the mask. */
    lstrcpynA(job->address, app.type == DRAVENIX_DIAGTYPE_HOST_MASK ? app.name : app.info.mask, sizeof job->address);
  }
  StartJob(job);
}

static void OnPanelNotification(UINT code) {
  HMENU menu = GetMenu(app.window);
  switch (code) {
    case DRAVENIX_NOTIFY_LIST_FILLED:
      /* The panel selects its first row as it fills the list, so a
       * selection notification may come just before this one. */
      Log("notification: the list is filled");
      if (app.selfTest && app.step == 2 && !app.listFilled) {
        Expect(1, "the panel reported its filled list", (long)code);
        /* The panel gives its search claim back just after its last
         * notification: the modal list waits a moment, or its own search
         * would find the claim taken. */
        SetTimer(app.window, SELF_TEST_STEP_TIMER, 1000, NULL);
      }
      app.listFilled = 1;
      break;
    case DRAVENIX_NOTIFY_NEEDS_ADDRESS:
      Log("notification: a listed device needs an address");
      break;
    case DRAVENIX_NOTIFY_UNCONFIGURED_SELECTED:
    case DRAVENIX_NOTIFY_CONFIGURED_SELECTED:
      /* Offer the TCP/IP dialog only for a row that needs an address. */
      EnableMenuItem(menu, ID_DEVICES_CONFIGURE,
                     code == DRAVENIX_NOTIFY_UNCONFIGURED_SELECTED ? MF_ENABLED : MF_GRAYED);
      Log("notification: the selected device %s", code == DRAVENIX_NOTIFY_UNCONFIGURED_SELECTED
                                                       ? "needs an address"
                                                       : "has an address (or the list is empty)");
      break;
  }
}

static int LibraryBusy(void) {
  if (app.jobThread == NULL) return 0;
  MessageBeep(MB_ICONWARNING);
  return 1;
}

static void OnCommand(UINT id) {
  if (id != ID_FILE_EXIT && id != ID_SETTINGS_COMMUNITIES && LibraryBusy()) return;
  switch (id) {
    case ID_DEVICES_SEARCH:
      SearchPanel();
      break;
    case ID_DEVICES_CHOOSE:
      ChooseFromList();
      break;
    case ID_DEVICES_CONFIGURE:
      /* The panel opens its TCP/IP dialog for the selected row and then
       * searches again. */
      if (app.panel) SendMessageA(app.panel, DRAVENIX_MSG_CONFIGURE_SELECTED, 0, 0);
      break;
    case ID_DIAG_RUN:
      Diagnose();
      break;
    case ID_DIAG_RECOMMEND:
    case ID_DIAG_SEND:
    case ID_DIAG_SEND_MASK:
      FollowUp(id);
      break;
    case ID_SETTINGS_COMMUNITIES:
      DialogBoxA(app.instance, MAKEINTRESOURCEA(IDD_COMMUNITIES), app.window, CommunitiesProc);
      break;
    case ID_FILE_EXIT:
      PostMessageA(app.window, WM_CLOSE, 0, 0);
      break;
  }
}

/* ---- Self-test: the steps, each started when the last one ended -------- */

static BOOL CALLBACK FindModalList(HWND window, LPARAM found) {
  /* The modal list is the visible dialog with a Refresh button (1009). */
  if (IsWindowVisible(window) && GetDlgItem(window, 1009) != NULL) {
    *(HWND*)found = window;
    return FALSE;
  }
  return TRUE;
}

/* Plays the user in the modal list: once its search has listed a device,
 * chooses the first row and presses OK. Runs in the list's own loop. */
static void SelfTestModalTick(void) {
  HWND dialog = NULL, list, refresh;
  LVITEMA item;
  EnumThreadWindows(GetCurrentThreadId(), FindModalList, (LPARAM)&dialog);
  if (dialog == NULL) return;
  list = GetDlgItem(dialog, 1000);
  refresh = GetDlgItem(dialog, 1009);
  if (!IsWindowEnabled(refresh)) return; /* still searching */
  if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0) {
    memset(&item, 0, sizeof item);
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, (LPARAM)&item);
    KillTimer(app.window, SELF_TEST_MODAL_TIMER);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  } else if (!app.modalRefreshed) {
    app.modalRefreshed = 1;
    PostMessageA(dialog, WM_COMMAND, 1009, 0);
  } else if (GetTickCount() - app.modalStarted > 30000) {
    KillTimer(app.window, SELF_TEST_MODAL_TIMER);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

static void SelfTestNext(void) {
  ++app.step;
  switch (app.step) {
    case 1:
      Expect(app.panel != NULL, "CreateModelessDlg2 made the panel", app.panel != NULL);
      Expect(ApplyCommunities("bad\tcommunity", NULL) == DRAVENIX_COMMUNITY_INVALID,
             "SetCommunities refused a community with a tab", DRAVENIX_COMMUNITY_INVALID);
      /* Keeps both: the lab's devices answer the library's defaults. */
      Expect(ApplyCommunities(NULL, NULL) == DRAVENIX_OK, "SetCommunities(NULL, NULL) kept both", DRAVENIX_OK);
      PostMessageA(app.window, WM_APP_JOB_DONE + 1, 0, 0);
      break;
    case 2:
      PostMessageA(app.window, WM_COMMAND, ID_DEVICES_SEARCH, 0);
      break;
    case 3:
      app.modalStarted = GetTickCount();
      SetTimer(app.window, SELF_TEST_MODAL_TIMER, 250, NULL);
      PostMessageA(app.window, WM_COMMAND, ID_DEVICES_CHOOSE, 0);
      break;
    case 4:
      PostMessageA(app.window, WM_COMMAND, ID_DIAG_RUN, 0);
      break;
    case 5:
      PostMessageA(app.window, WM_COMMAND, ID_DIAG_RECOMMEND, 0);
      break;
    case 6:
      PostMessageA(app.window, WM_COMMAND, ID_DIAG_SEND, 0);
      break;
    case 7:
      /* The communities reach the library: with one the lab's devices do
       * not use, the same diagnosis finds nothing. */
      Expect(ApplyCommunities("not-the-lab-community", NULL) == DRAVENIX_OK, "SetCommunities took a read community",
             DRAVENIX_OK);
      PostMessageA(app.window, WM_APP_JOB_DONE + 1, 0, 0);
      break;
    case 8:
      PostMessageA(app.window, WM_COMMAND, ID_DIAG_RUN, 0);
      break;
    default:
      PostMessageA(app.window, WM_CLOSE, 0, 0);
      break;
  }
}

/* ---- The window --------------------------------------------------------- */

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      app.window = window;
      app.log = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                0, 0, 0, 0, window, NULL, app.instance, NULL);
      /* The panel in the user's UI language (the "2" variants take a
       * Windows language id as it is), every interface kind. It is created
       * hidden: the host places and shows it (WM_SIZE). */
      app.panel = (HWND)CreateModelessDlg2(window, (int32_t)GetUserDefaultUILanguage(), DRAVENIX_KIND_MASK_ALL,
                                           PANEL_COOKIE);
      if (app.panel == NULL) Log("CreateModelessDlg2 failed: no panel");
      if (!InitDiagnosis(&app.diag)) Log("InitDiagnosis failed");
      return 0;
    case WM_SIZE: {
      int width = LOWORD(lParam), height = HIWORD(lParam);
      int logHeight = height > 2 * LOG_HEIGHT ? LOG_HEIGHT : height / 2;
      if (app.panel) SetWindowPos(app.panel, NULL, 0, 0, width, height - logHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
      MoveWindow(app.log, 0, height - logHeight, width, logHeight, TRUE);
      return 0;
    }
    case WM_COMMAND:
      if (lParam == (LPARAM)PANEL_COOKIE && wParam >= DRAVENIX_NOTIFY_NEEDS_ADDRESS &&
          wParam <= DRAVENIX_NOTIFY_LIST_FILLED) {
        OnPanelNotification((UINT)wParam);
      } else if (lParam == 0) {
        OnCommand(LOWORD(wParam));
      }
      return 0;
    case WM_APP_JOB_DONE:
      JobDone((Job*)lParam);
      return 0;
    case WM_APP_JOB_DONE + 1:
      SelfTestNext();
      return 0;
    case WM_TIMER:
      if (wParam == SELF_TEST_STEP_TIMER) {
        KillTimer(window, SELF_TEST_STEP_TIMER);
        SelfTestNext();
      } else if (wParam == SELF_TEST_MODAL_TIMER) {
        SelfTestModalTick();
      } else if (wParam == SELF_TEST_WATCHDOG_TIMER) {
        KillTimer(window, SELF_TEST_WATCHDOG_TIMER);
        Expect(0, "the self-test ended in time; stopped at step", app.step);
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      /* A job holds the diagnosis context: close once it has ended. */
      if (app.jobThread != NULL) {
        app.closing = 1;
        return 0;
      }
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      /* Before the library may be unloaded: the panel ended (it waits for
       * its own search) and the context released. */
      if (app.panel) EndListDlg();
      app.panel = NULL;
      if (app.diag) QuitDiagnosis(app.diag);
      app.diag = NULL;
      PostQuitMessage(app.failures ? 1 : 0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  WNDCLASSA windowClass;
  ACCEL accelerators[1];
  HACCEL table;
  MSG message;
  (void)previous;
  (void)commandLine;
  app.instance = instance;
  if (__argc >= 3 && strcmp(__argv[1], "--self-test") == 0) {
    app.selfTest = 1;
    lstrcpynA(app.model, __argv[2], sizeof app.model);
    if (__argc >= 4) lstrcpynA(app.selfTestTarget, __argv[3], sizeof app.selfTestTarget);
  }

  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(NULL, IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDM_MAIN);
  windowClass.lpszClassName = "DravenixExampleHost";
  if (!RegisterClassA(&windowClass)) return 1;
  if (!CreateWindowExA(0, windowClass.lpszClassName, "Dravenix example host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                       CW_USEDEFAULT, CW_USEDEFAULT, 760, 480, NULL, NULL, instance, NULL))
    return 1;
  ShowWindow(app.window, app.selfTest ? SW_SHOWNORMAL : show);
  UpdateWindow(app.window);
  if (app.selfTest) {
    SetTimer(app.window, SELF_TEST_WATCHDOG_TIMER, 150000, NULL);
    SelfTestNext();
  }

  accelerators[0].fVirt = FVIRTKEY;
  accelerators[0].key = VK_F5;
  accelerators[0].cmd = ID_DEVICES_SEARCH;
  table = CreateAcceleratorTableA(accelerators, 1);
  /* IsDialogMessage gives the panel its keyboard (Tab, arrows, Enter). */
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    if (table && TranslateAcceleratorA(app.window, table, &message)) continue;
    if (app.panel && IsDialogMessageA(app.panel, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (table) DestroyAcceleratorTable(table);
  return (int)message.wParam;
}
