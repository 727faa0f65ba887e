/* A Win32 host for Dravenix.dll, run under Wine inside a lab
 * (tests/wine/scenario.json): loads the DLL the way a Windows program does,
 * finds every export by its exported name and drives the headless exports
 * against the simulated devices. One line per check, then "N passed, N
 * failed"; the exit status is 0 only when nothing failed. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dravenix.h"

/* The scenario's two devices. */
#define DEVICE_A_ADDRESS "10.61.0.21"
#define DEVICE_A_NAME "WINE-A"
#define DEVICE_A_MAC "02:61:00:00:00:21"
#define DEVICE_B_ADDRESS "10.61.0.22"
#define DEVICE_B_NAME "WINE-B"
#define DEVICE_B_MAC "02:61:00:00:00:22"
#define FREE_ADDRESS "10.61.0.99" /* nothing answers there */

typedef int32_t(DRAVENIX_CALL* NoArgsFn)(void);
typedef int32_t(DRAVENIX_CALL* GetNumOfDeviceFn)(const char*, int32_t, int32_t*, char*, char*, uint32_t*);
typedef int32_t(DRAVENIX_CALL* GetNumOfDeviceExFn)(const char*, int32_t, int32_t, int32_t*, char*, char*, uint32_t*,
                                                   int32_t);
typedef int32_t(DRAVENIX_CALL* GetNumOfDeviceMacFn)(const char*, int32_t, int32_t*, int32_t*, char*, char*, char*,
                                                    uint32_t*);
typedef int32_t(DRAVENIX_CALL* GetNumOfDeviceSpecifiedIFFn)(const char*, int32_t, int32_t, uint32_t, int32_t,
                                                            int32_t*, int32_t*, char*, char*, char*, uint32_t*);
typedef int32_t(DRAVENIX_CALL* GetDeviceAttributeFn)(char*, uint32_t*);
typedef int32_t(DRAVENIX_CALL* GetIPByNameFn)(char*, int32_t);
typedef int32_t(DRAVENIX_CALL* InitDiagnosisFn)(DiagHandle*);
typedef int32_t(DRAVENIX_CALL* QuitDiagnosisFn)(DiagHandle);
typedef int32_t(DRAVENIX_CALL* DoDiagnosisFn)(const char*, const char*, int32_t*, char*, int32_t*, DiagDeviceInfo*,
                                              DiagHandle);
typedef int32_t(DRAVENIX_CALL* GetRecommendedIPSettingsFn)(char*, DiagHandle);

static int passed;
static int failed;

static void Check(int ok, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("%s ", ok ? "PASS" : "FAIL");
  vprintf(format, args);
  printf("\n");
  va_end(args);
  if (ok)
    ++passed;
  else
    ++failed;
}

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
    "_CreateModelessDlg@12",
    "_CreateModelessDlg2@16",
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
};
#define EXPORT_COUNT ((int)(sizeof kExportNames / sizeof kExportNames[0]))

static FARPROC exports[EXPORT_COUNT];

/* The export's address by name; the name must be in kExportNames. */
static FARPROC Export(const char* name) {
  int i;
  for (i = 0; i < EXPORT_COUNT; ++i) {
    if (strcmp(kExportNames[i], name) == 0) return exports[i];
  }
  return NULL;
}

/* Casts through a generic function pointer: FARPROC and the export types differ. */
#define EXPORT_AS(type, name) ((type)(void (*)(void))Export(name))

static int FindExports(HMODULE dll) {
  int found = 0;
  int i;
  for (i = 0; i < EXPORT_COUNT; ++i) {
    exports[i] = GetProcAddress(dll, kExportNames[i]);
    Check(exports[i] != NULL, "GetProcAddress \"%s\"", kExportNames[i]);
    if (exports[i] != NULL) ++found;
  }
  /* The two panel exports exist under their decorated names only. */
  Check(GetProcAddress(dll, "CreateModelessDlg") == NULL && GetProcAddress(dll, "CreateModelessDlg2") == NULL,
        "no undecorated CreateModelessDlg/CreateModelessDlg2");
  return found == EXPORT_COUNT;
}

static void WinsockCounting(void) {
  NoArgsFn startFn = EXPORT_AS(NoArgsFn, "WinsockStart");
  NoArgsFn closeFn = EXPORT_AS(NoArgsFn, "WinsockClose");
  int32_t r;
  r = closeFn();
  Check(r == DRAVENIX_SOCKET_ERROR, "WinsockClose before any start: %d", (int)r);
  r = startFn();
  Check(r == DRAVENIX_WINSOCK_STARTED, "WinsockStart: %d", (int)r);
  r = startFn();
  Check(r == DRAVENIX_WINSOCK_STARTED, "WinsockStart again: %d", (int)r);
  r = closeFn();
  Check(r == 0, "WinsockClose 1 of 2: %d", (int)r);
  r = closeFn();
  Check(r == 0, "WinsockClose 2 of 2: %d", (int)r);
  r = closeFn();
  Check(r == DRAVENIX_SOCKET_ERROR, "WinsockClose once too often: %d", (int)r);
}

static void Search(void) {
  GetNumOfDeviceFn search = EXPORT_AS(GetNumOfDeviceFn, "GetNumOfDevice");
  GetNumOfDeviceExFn searchEx = EXPORT_AS(GetNumOfDeviceExFn, "GetNumOfDeviceEx");
  GetNumOfDeviceMacFn searchMac = EXPORT_AS(GetNumOfDeviceMacFn, "GetNumOfDeviceMac");
  GetNumOfDeviceSpecifiedIFFn searchIf = EXPORT_AS(GetNumOfDeviceSpecifiedIFFn, "GetNumOfDeviceSpecifiedIF");
  int32_t count, nodeType, r;
  char name[64], address[32], mac[32];
  uint32_t caps;
  DWORD started, elapsed;

  count = -1;
  caps = 0xFFFFFFFFu;
  strcpy(name, "junk");
  strcpy(address, "junk");
  started = GetTickCount();
  r = search("", 0, &count, name, address, &caps);
  elapsed = GetTickCount() - started;
  Check(r == 0 && count == 2 && name[0] == '\0' && address[0] == '\0' && caps == 0,
        "GetNumOfDevice no filter: result %d, count %d, name \"%s\", address \"%s\", caps %u", (int)r, (int)count,
        name, address, (unsigned)caps);
  /* Tick granularity allowed for below; a loaded machine above. */
  Check(elapsed >= 2900 && elapsed <= 5000, "GetNumOfDevice took %lu ms (a 2-second wait, a 1-second pause)",
        (unsigned long)elapsed);

  count = -1;
  caps = 0xFFFFFFFFu;
  r = search("WX-100", 5, &count, name, address, &caps);
  Check(r == 0 && count == 1 && strcmp(name, DEVICE_A_NAME) == 0 && strcmp(address, DEVICE_A_ADDRESS) == 0 &&
            caps == (DRAVENIX_CAPABILITY_OPTION0 | DRAVENIX_CAPABILITY_OPTION2),
        "GetNumOfDevice \"WX-100\": result %d, count %d, name \"%s\", address \"%s\", caps %u", (int)r, (int)count,
        name, address, (unsigned)caps);

  count = -1;
  r = searchEx("WX-100,WX-200", ',', 5, &count, name, address, &caps, 1);
  Check(r == 0 && count == 2 && name[0] == '\0' && address[0] == '\0',
        "GetNumOfDeviceEx \"WX-100,WX-200\" separator ',': result %d, count %d", (int)r, (int)count);

  count = -1;
  nodeType = -1;
  caps = 0xFFFFFFFFu;
  strcpy(mac, "junk");
  r = searchMac("WX-200", 5, &count, &nodeType, name, address, mac, &caps);
  Check(r == 0 && count == 1 && nodeType == 4 && strcmp(name, DEVICE_B_NAME) == 0 &&
            strcmp(address, DEVICE_B_ADDRESS) == 0 && strcmp(mac, DEVICE_B_MAC) == 0 &&
            caps == DRAVENIX_CAPABILITY_NOT_BASE_MODEL,
        "GetNumOfDeviceMac \"WX-200\": result %d, count %d, node type %d, name \"%s\", address \"%s\", mac \"%s\", "
        "caps %u",
        (int)r, (int)count, (int)nodeType, name, address, mac, (unsigned)caps);

  /* Kind 2 or 3: WINE-A (kind 3) only. */
  count = -1;
  nodeType = -1;
  r = searchIf("", ' ', 5, DRAVENIX_KIND_MASK_KIND2, 1, &count, &nodeType, name, address, mac, &caps);
  Check(r == 0 && count == 1 && nodeType == 2 && strcmp(name, DEVICE_A_NAME) == 0 &&
            strcmp(mac, DEVICE_A_MAC) == 0,
        "GetNumOfDeviceSpecifiedIF kind mask 1: result %d, count %d, node type %d, name \"%s\", mac \"%s\"", (int)r,
        (int)count, (int)nodeType, name, mac);
}

static void Attributes(void) {
  GetDeviceAttributeFn attribute = EXPORT_AS(GetDeviceAttributeFn, "GetDeviceAttribute");
  GetIPByNameFn byName = EXPORT_AS(GetIPByNameFn, "GetIPByName");
  char host[32];
  uint32_t flags;
  int32_t r;

  strcpy(host, DEVICE_A_ADDRESS);
  flags = 0xFFFFFFFFu;
  r = attribute(host, &flags);
  Check(r == 0 && flags == (DRAVENIX_CAPABILITY_OPTION0 | DRAVENIX_CAPABILITY_OPTION2),
        "GetDeviceAttribute %s: result %d, flags %u", DEVICE_A_ADDRESS, (int)r, (unsigned)flags);

  strcpy(host, DEVICE_B_ADDRESS);
  flags = 0xFFFFFFFFu;
  r = attribute(host, &flags);
  Check(r == 0 && flags == DRAVENIX_CAPABILITY_NOT_BASE_MODEL, "GetDeviceAttribute %s: result %d, flags %u",
        DEVICE_B_ADDRESS, (int)r, (unsigned)flags);

  /* A name without a dot is resolved through the lab's hosts file and replaced. */
  strcpy(host, "wine-a");
  flags = 0xFFFFFFFFu;
  r = attribute(host, &flags);
  Check(r == 0 && flags == 3u && strcmp(host, DEVICE_A_ADDRESS) == 0,
        "GetDeviceAttribute \"wine-a\": result %d, flags %u, host \"%s\"", (int)r, (unsigned)flags, host);

  strcpy(host, FREE_ADDRESS);
  flags = 0xFFFFFFFFu;
  r = attribute(host, &flags);
  Check(r == DRAVENIX_ATTR_NO_ANSWER && flags == 0, "GetDeviceAttribute %s (nobody there): result %d, flags %u",
        FREE_ADDRESS, (int)r, (unsigned)flags);

  strcpy(host, "wine-a");
  r = byName(host, (int32_t)sizeof host);
  Check(r == 0 && strcmp(host, DEVICE_A_ADDRESS) == 0, "GetIPByName \"wine-a\": result %d, \"%s\"", (int)r, host);
}

static void Diagnosis(void) {
  InitDiagnosisFn init = EXPORT_AS(InitDiagnosisFn, "InitDiagnosis");
  QuitDiagnosisFn quit = EXPORT_AS(QuitDiagnosisFn, "QuitDiagnosis");
  DoDiagnosisFn diagnose = EXPORT_AS(DoDiagnosisFn, "DoDiagnosis");
  GetRecommendedIPSettingsFn recommend = EXPORT_AS(GetRecommendedIPSettingsFn, "GetRecommendedIPSettings");
  DiagHandle context = NULL;
  DiagDeviceInfo info;
  int32_t code = -99, type = -99, r;
  char name[64] = "junk";
  char first[16] = "junk", second[16] = "junk";
  static const unsigned char kMac[6] = {0x02, 0x61, 0x00, 0x00, 0x00, 0x21};
  unsigned last;

  r = init(&context);
  Check(r == 1 && context != NULL, "InitDiagnosis: %d", (int)r);
  if (context == NULL) return;

  memset(&info, 0xAB, sizeof info);
  r = diagnose(DEVICE_A_ADDRESS, "WX-100", &code, name, &type, &info, context);
  Check(r == 0 && code == DRAVENIX_DIAGCODE_REACHABLE && type == DRAVENIX_DIAGTYPE_NONE && name[0] == '\0',
        "DoDiagnosis %s \"WX-100\": result %d, code %d, type %d, name \"%s\"", DEVICE_A_ADDRESS, (int)r, (int)code,
        (int)type, name);
  Check(memcmp(info.mac, kMac, sizeof kMac) == 0 && strcmp(info.ip, DEVICE_A_ADDRESS) == 0 &&
            strcmp(info.mask, "255.255.255.0") == 0 && strcmp(info.gateway, "10.61.0.254") == 0 &&
            strcmp(info.nodeName, DEVICE_A_NAME) == 0 && info.method == 5,
        "DoDiagnosis device info: mac %02x:%02x:%02x:%02x:%02x:%02x, ip \"%.16s\", mask \"%.16s\", gateway \"%.16s\", "
        "node \"%.64s\", method %u",
        info.mac[0], info.mac[1], info.mac[2], info.mac[3], info.mac[4], info.mac[5], info.ip, info.mask,
        info.gateway, info.nodeName, (unsigned)info.method);

  /* Free addresses of 10.61.0.0/24: no device's, different each time. */
  r = recommend(first, context);
  last = (unsigned)strtoul(first + (strncmp(first, "10.61.0.", 8) == 0 ? 8 : 0), NULL, 10);
  Check(r == 0 && strncmp(first, "10.61.0.", 8) == 0 && last > 1 && last < 255 && last != 21 && last != 22,
        "GetRecommendedIPSettings: result %d, \"%s\"", (int)r, first);
  r = recommend(second, context);
  Check(r == 0 && strncmp(second, "10.61.0.", 8) == 0 && strcmp(first, second) != 0,
        "GetRecommendedIPSettings again: result %d, \"%s\"", (int)r, second);

  r = quit(context);
  Check(r == 1, "QuitDiagnosis: %d", (int)r);
}

int main(void) {
  HMODULE dll;
  NoArgsFn startFn, closeFn;

  /* Output reaches the runner through a pipe: no buffering, so a hang shows where. */
  setvbuf(stdout, NULL, _IONBF, 0);

  dll = LoadLibraryA("Dravenix.dll");
  Check(dll != NULL, "LoadLibraryA \"Dravenix.dll\" (error %lu)", dll != NULL ? 0ul : (unsigned long)GetLastError());
  if (dll != NULL && FindExports(dll)) {
    WinsockCounting();
    startFn = EXPORT_AS(NoArgsFn, "WinsockStart");
    closeFn = EXPORT_AS(NoArgsFn, "WinsockClose");
    startFn();
    Search();
    Attributes();
    Diagnosis();
    Check(closeFn() == 0, "WinsockClose after the run");
  }
  if (dll != NULL) Check(FreeLibrary(dll) != 0, "FreeLibrary");

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
