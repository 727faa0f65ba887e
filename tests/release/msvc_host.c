/* A host as Microsoft's compiler would build it: clang for i686- or
 * x86_64-pc-windows-msvc, linked by lld-link against Dravenix.lib and a
 * KERNEL32 import library, with no C runtime. Calls the headless exports and
 * the stdcall CreateModelessDlg by name through the import library. Exit
 * status: the number of failures. */
#include <dravenix.h>

typedef void* HANDLE;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static unsigned failures;

static void write_text(const char* text) {
  unsigned long n = 0, written = 0;
  while (text[n]) ++n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, n, &written, 0);
}

static void write_number(long value) {
  char digits[16];
  int i = (int)sizeof digits - 1;
  unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
  digits[i] = '\0';
  do {
    digits[--i] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude && i > 1);
  if (value < 0) digits[--i] = '-';
  write_text(digits + i);
}

static void check(const char* what, long got, long want) {
  write_text(what);
  write_text(": ");
  write_number(got);
  write_text(got == want ? "\r\n" : "  <- unexpected\r\n");
  if (got != want) ++failures;
}

void __cdecl HostMain(void) {
  DiagHandle context = 0;
  check("WinsockStart", WinsockStart(), DRAVENIX_WINSOCK_STARTED);
  check("WinsockClose", WinsockClose(), DRAVENIX_OK);
  check("WinsockClose unbalanced", WinsockClose(), DRAVENIX_SOCKET_ERROR);
  check("InitDiagnosis", InitDiagnosis(&context), 1);
  check("CheckNameResolution(address)", CheckNameResolution("192.0.2.7", 0), DRAVENIX_DIAG_NAME_IS_ADDRESS);
  check("QuitDiagnosis", QuitDiagnosis(context), 1);
  /* stdcall on x86: the import library must give __imp__CreateModelessDlg@12
   * and the loader the DLL's name "_CreateModelessDlg@12" (on x86-64,
   * __imp_CreateModelessDlg and "CreateModelessDlg"). A panel needs a parent
   * window; without one none is made. */
  check("CreateModelessDlg(no parent) is null", CreateModelessDlg(0, 0, 0) == 0, 1);
  check("EndListDlg without a panel", EndListDlg(), 0);
  write_text(failures ? "msvc host: FAILED\r\n" : "msvc host: ok\r\n");
  ExitProcess(failures);
}
