/* A Win32 host for Dravenix.dll, run under Wine inside a lab
 * (tests/wine/scenario.json): loads the DLL the way a Windows program does,
 * finds every export by its exported name and drives every one of them
 * against the simulated devices, the windows included (host_dialogs.c).
 *
 *   dravenix_wine_host.exe       everything, in English
 *   dravenix_wine_host.exe ja    the modal list in Japanese (run with ANSI code page 932)
 *   dravenix_wine_host.exe zh    the list panel in Simplified Chinese (code page 936)
 *
 * One line per check, then "N passed, N failed"; the exit status is 0 only
 * when nothing failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

/* Each pointer type matches one export's parameters and DRAVENIX_CALL convention. A mismatch would
   pass the arguments wrongly without any compile error, because EXPORT_AS casts blindly. */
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
typedef int32_t(DRAVENIX_CALL* DoDiagnosisIdentifyFn)(const char*, const char*, const char*, int32_t, int32_t*, char*,
                                                      int32_t*, DiagDeviceInfo*, DiagHandle);
typedef int32_t(DRAVENIX_CALL* GetRecommendedIPSettingsFn)(char*, DiagHandle);
typedef int32_t(DRAVENIX_CALL* GetExRecommendedIPSettingsFn)(char*, char*);
typedef int32_t(DRAVENIX_CALL* SendRecommendedFn)(const char*, DiagHandle);
typedef int32_t(DRAVENIX_CALL* SendExRecommendedIPSettingsFn)(const char*, const char*, const char*);
typedef int32_t(DRAVENIX_CALL* RestoreSettingsFn)(const DiagDeviceInfo*);
typedef int32_t(DRAVENIX_CALL* CheckNameResolutionFn)(const char*, const char*);

/* Start and close are counted. Each start adds one and each close takes one away, and a close with
   nothing started returns DRAVENIX_SOCKET_ERROR. The run begins and ends at a count of zero, which
   main relies on. */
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

/* Before each call every output is filled with junk, -1 or all bits set. An output the export
   fails to write therefore fails its check instead of passing by luck. */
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
  /* DWORD subtraction of tick counts still gives the right interval if the counter wraps between
     the two reads. */
  started = GetTickCount();
  r = search("", 0, &count, name, address, &caps);
  elapsed = GetTickCount() - started;
  Check(r == 0 && count == DEVICE_COUNT && name[0] == '\0' && address[0] == '\0' && caps == 0,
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
  /* The ',' separator lets one filter string name two models, so both devices count. */
  r = searchEx("WX-100,WX-200", ',', 5, &count, name, address, &caps, 1);
  Check(r == 0 && count == 2 && name[0] == '\0' && address[0] == '\0',
        "GetNumOfDeviceEx \"WX-100,WX-200\" separator ',': result %d, count %d", (int)r, (int)count);

  /* Kind 2 or 3: WINE-A (kind 3) only. */
  count = -1;
  nodeType = -1;
  /* This call also returns the node type and MAC of its one match, the node type for WINE-A being
     2. */
  r = searchIf("", ' ', 5, DRAVENIX_KIND_MASK_KIND2, 1, &count, &nodeType, name, address, mac, &caps);
  Check(r == 0 && count == 1 && nodeType == 2 && strcmp(name, DEVICE_A_NAME) == 0 &&
            strcmp(mac, DEVICE_A_MAC) == 0,
        "GetNumOfDeviceSpecifiedIF kind mask 1: result %d, count %d, node type %d, name \"%s\", mac \"%s\"", (int)r,
        (int)count, (int)nodeType, name, mac);

  /* Last, a search without the kind filter: the dialogs search with the
   * kind settings the last search export left. */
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
  /* With nobody answering, the export still overwrites the junk flags with 0. */
  Check(r == DRAVENIX_ATTR_NO_ANSWER && flags == 0, "GetDeviceAttribute %s (nobody there): result %d, flags %u",
        FREE_ADDRESS, (int)r, (unsigned)flags);

  strcpy(host, "wine-a");
  /* GetIPByName gets the buffer's size because it writes the resolved address over the name in
     place. */
  r = byName(host, (int32_t)sizeof host);
  Check(r == 0 && strcmp(host, DEVICE_A_ADDRESS) == 0, "GetIPByName \"wine-a\": result %d, \"%s\"", (int)r, host);
}

/* 1 when the device answers GetDeviceAttribute at `address`. */
static int Answers(const char* address) {
  GetDeviceAttributeFn attribute = EXPORT_AS(GetDeviceAttributeFn, "GetDeviceAttribute");
  char host[32];
  uint32_t flags = 0;
  /* A copy, because the export may rewrite the string. `address` has to fit in 32 bytes. */
  strcpy(host, address);
  return attribute(host, &flags) == 0;
}

/* Accepts only an address in the lab subnet whose last number is from 2 to 254 and not the one
   held by device A, device B or the factory device's new address. strtoul stops at the first
   non-digit. */
static int InSubnet(const char* address) {
  unsigned last;
  if (strncmp(address, "10.61.0.", 8) != 0) return 0;
  last = (unsigned)strtoul(address + 8, NULL, 10);
  return last > 1 && last < 255 && last != 21 && last != 22 && last != 30;
}

/* The calls run in order. One context from InitDiagnosis serves every call up to QuitDiagnosis,
   and the info DoDiagnosis fills is what later lets RestoreSettings put device A back after
   SendExRecommendedIPSettings has moved it. */
static void Diagnosis(void) {
  InitDiagnosisFn init = EXPORT_AS(InitDiagnosisFn, "InitDiagnosis");
  QuitDiagnosisFn quit = EXPORT_AS(QuitDiagnosisFn, "QuitDiagnosis");
  CheckNameResolutionFn checkName = EXPORT_AS(CheckNameResolutionFn, "CheckNameResolution");
  DoDiagnosisFn diagnose = EXPORT_AS(DoDiagnosisFn, "DoDiagnosis");
  DoDiagnosisIdentifyFn identify = EXPORT_AS(DoDiagnosisIdentifyFn, "DoDiagnosisIdentify");
  GetRecommendedIPSettingsFn recommend = EXPORT_AS(GetRecommendedIPSettingsFn, "GetRecommendedIPSettings");
  GetExRecommendedIPSettingsFn recommendEx = EXPORT_AS(GetExRecommendedIPSettingsFn, "GetExRecommendedIPSettings");
  SendRecommendedFn sendIp = EXPORT_AS(SendRecommendedFn, "SendRecommendedIPSettings");
  SendRecommendedFn sendMask = EXPORT_AS(SendRecommendedFn, "SendRecommendedSMSettings");
  SendExRecommendedIPSettingsFn sendEx = EXPORT_AS(SendExRecommendedIPSettingsFn, "SendExRecommendedIPSettings");
  RestoreSettingsFn restore = EXPORT_AS(RestoreSettingsFn, "RestoreSettings");
  DiagHandle context = NULL;
  DiagDeviceInfo info, infoB;
  /* -99 and "junk" are sentinels, so an output the export leaves alone fails its check. */
  int32_t code = -99, type = -99, r;
  char name[64] = "junk";
  char first[16] = "junk", second[16] = "junk", exAddress[16] = "junk", exMask[16] = "junk";
  /* The bytes info.mac has to hold after device A is diagnosed. */
  static const unsigned char kMac[6] = {0x02, 0x61, 0x00, 0x00, 0x00, 0x21};

  r = checkName("wine-a", DEVICE_A_ADDRESS);
  Check(r == 0, "CheckNameResolution \"wine-a\" %s: %d", DEVICE_A_ADDRESS, (int)r);
  /* Passing an address where a name belongs gives its own result code. The second argument may be
     null here. */
  r = checkName(DEVICE_A_ADDRESS, NULL);
  Check(r == DRAVENIX_DIAG_NAME_IS_ADDRESS, "CheckNameResolution on an address: %d", (int)r);

  r = init(&context);
  Check(r == 1 && context != NULL, "InitDiagnosis: %d", (int)r);
  /* Every call below needs a context, so without one the whole diagnosis part is skipped. */
  if (context == NULL) return;

  /* 0xAB in every byte makes any field the export leaves unwritten fail the comparisons below. */
  memset(&info, 0xAB, sizeof info);
  r = diagnose(DEVICE_A_ADDRESS, "WX-100", &code, name, &type, &info, context);
  Check(r == 0 && code == DRAVENIX_DIAGCODE_REACHABLE && type == DRAVENIX_DIAGTYPE_NONE && name[0] == '\0',
        "DoDiagnosis %s \"WX-100\": result %d, code %d, type %d, name \"%s\"", DEVICE_A_ADDRESS, (int)r, (int)code,
        (int)type, name);
  /* The %.16s and %.64s precisions bound the printing in case a field is not terminated when the
     check fails. */
  Check(memcmp(info.mac, kMac, sizeof kMac) == 0 && strcmp(info.ip, DEVICE_A_ADDRESS) == 0 &&
            strcmp(info.mask, "255.255.255.0") == 0 && strcmp(info.gateway, "10.61.0.254") == 0 &&
            strcmp(info.nodeName, DEVICE_A_NAME) == 0 && info.method == 5,
        "DoDiagnosis device info: mac %02x:%02x:%02x:%02x:%02x:%02x, ip \"%.16s\", mask \"%.16s\", gateway \"%.16s\", "
        "node \"%.64s\", method %u",
        info.mac[0], info.mac[1], info.mac[2], info.mac[3], info.mac[4], info.mac[5], info.ip, info.mask,
        info.gateway, info.nodeName, (unsigned)info.method);

  /* A device that answers at its target is left where it is: nothing to
     recommend, nothing sent. A move by the host's own choice is given back. */
  r = recommend(first, context);
  Check(r == 0 && first[0] == '\0', "GetRecommendedIPSettings on a reachable device: result %d, \"%s\"", (int)r,
        first);
  r = sendMask("255.255.255.0", context);
  Check(r == DRAVENIX_DIAG_NOT_CALLED_FOR, "SendRecommendedSMSettings on a reachable device: %d", (int)r);
  r = sendIp("10.61.0.77", context);
  /* Answers confirms the refused send really left device A at its address. */
  Check(r == DRAVENIX_DIAG_NOT_CALLED_FOR && Answers(DEVICE_A_ADDRESS),
        "SendRecommendedIPSettings on a reachable device: result %d, %s stays", (int)r, DEVICE_A_NAME);
  r = recommendEx(second, exMask);
  Check(r == 0 && InSubnet(second), "GetExRecommendedIPSettings: result %d, \"%s\"", (int)r, second);
  /* A null mask and device A's MAC. After this the device answers at the new address and no longer
     at the old one. */
  r = sendEx(second, NULL, "02:61:00:00:00:21");
  Check(r == 0 && Answers(second) && !Answers(DEVICE_A_ADDRESS),
        "SendExRecommendedIPSettings %s: result %d, %s answers there now", second, (int)r, DEVICE_A_NAME);
  /* Uses the info DoDiagnosis filled to move device A back to its first address. */
  r = restore(&info);
  Check(r == 0 && Answers(DEVICE_A_ADDRESS), "RestoreSettings: result %d, %s back at %s", (int)r, DEVICE_A_NAME,
        DEVICE_A_ADDRESS);

  memset(&infoB, 0, sizeof infoB);
  /* Finds device B by its MAC string through the same context and zeroed info. */
  r = identify(DEVICE_B_ADDRESS, "WX-200", DEVICE_B_MAC, 0, &code, name, &type, &infoB, context);
  Check(r == 0 && code == DRAVENIX_DIAGCODE_REACHABLE && strcmp(infoB.ip, DEVICE_B_ADDRESS) == 0 &&
            strcmp(infoB.nodeName, DEVICE_B_NAME) == 0,
        "DoDiagnosisIdentify %s by MAC %s: result %d, code %d, ip \"%.16s\"", DEVICE_B_ADDRESS, DEVICE_B_MAC, (int)r,
        (int)code, infoB.ip);

  /* Success is 1 here, as it is for InitDiagnosis, not 0. */
  r = quit(context);
  Check(r == 1, "QuitDiagnosis: %d", (int)r);

  /* Without a diagnosis: an address of the first adapter's subnet, sent by MAC. */
  r = recommendEx(exAddress, exMask);
  Check(r == 0 && InSubnet(exAddress) && strcmp(exMask, "255.255.255.0") == 0,
        "GetExRecommendedIPSettings: result %d, \"%s\" \"%s\"", (int)r, exAddress, exMask);
  /* The sends below need the recommended address, so a failed recommendation ends this part. */
  if (r != 0) return;
  r = sendEx(exAddress, exMask, DEVICE_B_MAC);
  Check(r == 0 && Answers(exAddress), "SendExRecommendedIPSettings %s to %s: result %d", exAddress, DEVICE_B_MAC,
        (int)r);
  /* Moves device B back, so the dialog runs after Diagnosis find it at its usual address. */
  r = sendEx(DEVICE_B_ADDRESS, "255.255.255.0", DEVICE_B_MAC);
  Check(r == 0 && Answers(DEVICE_B_ADDRESS), "SendExRecommendedIPSettings back to %s: result %d", DEVICE_B_ADDRESS,
        (int)r);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "all";
  HMODULE dll;
  NoArgsFn startFn, closeFn;
  HWND host;
  int tries;

  /* Output reaches the runner through a pipe: no buffering, so a hang shows where. */
  setvbuf(stdout, NULL, _IONBF, 0);
  /* A wrong mode exits with 2, which is kept apart from 1, the result of a failed check. */
  if (strcmp(mode, "all") != 0 && strcmp(mode, "ja") != 0 && strcmp(mode, "zh") != 0 && strcmp(mode, "ui") != 0) {
    printf("usage: dravenix_wine_host.exe [ja|zh|ui]\n");
    return 2;
  }

  dll = LoadLibraryA("Dravenix.dll");
  /* GetLastError is read only when the load failed. Otherwise 0 is printed. */
  Check(dll != NULL, "LoadLibraryA \"Dravenix.dll\" (error %lu)", dll != NULL ? 0ul : (unsigned long)GetLastError());
  /* Every EXPORT_AS below depends on FindExports having found all the names, so nothing runs
     unless it succeeded. */
  if (dll != NULL && FindExports(dll)) {
    startFn = EXPORT_AS(NoArgsFn, "WinsockStart");
    closeFn = EXPORT_AS(NoArgsFn, "WinsockClose");
    /* WinsockCounting runs before the start on the next line, because it expects the count to
       begin at zero. */
    if (strcmp(mode, "all") == 0) WinsockCounting();
    /* This start is held for the whole run and is matched by the check after DestroyWindow. */
    startFn();
    host = CreateHostWindow("Dravenix test host", 640, 260);
    /* Now and then the first window of a fresh wineserver (the DPI runs
     * restart it) is refused with no error set: say what the desktop was
     * and try again, a few times. */
    for (tries = 1; host == NULL && tries < 4; ++tries) {
      printf("the host window was not created (error %lu, desktop window %p); again in 2 s\n",
             (unsigned long)GetLastError(), (void*)GetDesktopWindow());
      Sleep(2000);
      host = CreateHostWindow("Dravenix test host", 640, 260);
    }
    Check(host != NULL, "the host window (%d %s)", tries, tries == 1 ? "try" : "tries");
    if (strcmp(mode, "ja") == 0) {
      JapaneseModalList(host);
    } else if (strcmp(mode, "zh") == 0) {
      ChinesePanel(host);
    } else if (strcmp(mode, "ui") == 0) {
      UiTour(host, argc > 2 ? argv[2] : "");
    } else {
      /* Diagnosis moves devices and puts them back before the dialog runs, which expect the
         devices at their scenario addresses. */
      Search();
      Attributes();
      Diagnosis();
      ModalLists(host);
      ListPanel(host);
      KindFilteredPanel(host);
      EndPanelDuringSearch(host);
    }
    /* The window is destroyed before the final close check, so its Winsock pairs are complete. */
    DestroyWindow(host);
    /* The windows started and closed Winsock in pairs: one start is left. */
    Check(closeFn() == 0 && closeFn() == DRAVENIX_SOCKET_ERROR, "WinsockClose after the run: the last start");
  }
  if (dll != NULL) Check(FreeLibrary(dll) != 0, "FreeLibrary");

  printf("%d passed, %d failed\n", PassedChecks(), FailedChecks());
  /* The exit status is 0 only with no failures and at least one pass, so a run that checked
     nothing still counts as failed. */
  return FailedChecks() == 0 && PassedChecks() > 0 ? 0 : 1;
}
