/* A small Windows host of Dravenix.dll, linked through its import library:
 *
 *   host.exe [MODELS]
 *
 * prints the DLL's version, searches the host's networks for devices whose
 * model is in MODELS (separated by spaces; every device when omitted), shows
 * the one found, opens the list panel in a hidden window and closes it again,
 * and checks a host name the way a diagnosis does. Exit status 0 when every
 * call gave what its documentation says, 1 otherwise. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <dravenix.h>

static int failures;

static void check(const char* what, long got, long want) {
  printf("%-44s %ld%s\n", what, got, got == want ? "" : "  <- unexpected");
  if (got != want) ++failures;
}

/* FileVersion of the DLL's version resource, e.g. "0.2.0". */
static void print_dll_version(void) {
  char path[MAX_PATH];
  DWORD ignored = 0, size;
  void* info;
  char* version = NULL;
  UINT length = 0;
  if (!GetModuleFileNameA(GetModuleHandleA("Dravenix.dll"), path, sizeof path)) return;
  size = GetFileVersionInfoSizeA(path, &ignored);
  info = size ? malloc(size) : NULL;
  if (info && GetFileVersionInfoA(path, 0, size, info) &&
      VerQueryValueA(info, "\\StringFileInfo\\040904E4\\FileVersion", (void**)&version, &length) && length) {
    printf("Dravenix.dll version %s\n", version);
  } else {
    printf("Dravenix.dll has no version resource\n");
    ++failures;
  }
  free(info);
}

int main(int argc, char** argv) {
  const char* models = argc > 1 ? argv[1] : "";
  int32_t count = -1;
  char name[34] = "", address[18] = "";
  uint32_t capabilities = 0;
  int32_t result;
  HWND parent, panel;
  DiagHandle context = NULL;

  print_dll_version();

  /* Headless search: 2 s of broadcast on every local network, then 1 s pause. */
  check("WinsockStart()", WinsockStart(), DRAVENIX_WINSOCK_STARTED);
  result = GetNumOfDevice(models, 16, &count, name, address, &capabilities);
  check("GetNumOfDevice()", result, DRAVENIX_OK);
  printf("%ld device(s) of \"%s\"", (long)count, models);
  if (count == 1) printf(": %s at %s, capabilities 0x%lx", name, address, (unsigned long)capabilities);
  printf("\n");

  /* The list panel (stdcall) in a hidden window of our own; the host would
   * show it and start searches with PrinterSearch. */
  parent = CreateWindowExA(0, "STATIC", "Dravenix host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
  panel = (HWND)CreateModelessDlg(parent, 0, 0x1234);
  check("CreateModelessDlg(parent) made a panel", panel != NULL, 1);
  check("EndListDlg()", EndListDlg(), 1);
  check("EndListDlg() without a panel", EndListDlg(), 0);
  if (parent) DestroyWindow(parent);
  check("WinsockClose()", WinsockClose(), DRAVENIX_OK);

  /* Name checks need no device. */
  check("InitDiagnosis()", InitDiagnosis(&context), 1);
  check("CheckNameResolution(an address)", CheckNameResolution("192.0.2.7", NULL), DRAVENIX_DIAG_NAME_IS_ADDRESS);
  check("QuitDiagnosis()", QuitDiagnosis(context), 1);

  printf("%s\n", failures ? "host: FAILED" : "host: ok");
  return failures ? 1 : 0;
}
