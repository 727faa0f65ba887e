/* Soak of Dravenix.dll under Wine: a host that loads the DLL as a Windows
 * program does and calls the search export, the attribute export and a
 * diagnosis round over and over, sampling after the first call of each phase
 * and every N calls its handle count, threads and memory. A leaked socket,
 * event, mutex or thread handle shows as a climbing series.
 *
 * Runs inside a lab of bench/scenarios/soak.json (bench/run_soak_wine.sh).
 * Flat means: handles and threads after every sample of a phase equal their
 * value after its first call, and private bytes grow by at most 1 MiB from the
 * phase's second sample to its last. Exit status: 0 flat, 1 not flat or a
 * call failed, 2 usage or the DLL would not load. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dravenix.h"

#define MAX_SAMPLES 1024
#define PRIVATE_SLACK_KIB 1024

typedef int32_t(DRAVENIX_CALL* NoArgsFn)(void);
typedef int32_t(DRAVENIX_CALL* GetNumOfDeviceExFn)(const char*, int32_t, int32_t, int32_t*, char*, char*, uint32_t*,
                                                   int32_t);
typedef int32_t(DRAVENIX_CALL* GetDeviceAttributeFn)(char*, uint32_t*);
typedef int32_t(DRAVENIX_CALL* InitDiagnosisFn)(DiagHandle*);
typedef int32_t(DRAVENIX_CALL* QuitDiagnosisFn)(DiagHandle);
typedef int32_t(DRAVENIX_CALL* DoDiagnosisFn)(const char*, const char*, int32_t*, char*, int32_t*, DiagDeviceInfo*,
                                              DiagHandle);
typedef int32_t(DRAVENIX_CALL* GetRecommendedFn)(char*, DiagHandle);

typedef struct {
  long calls;
  DWORD handles;
  long threads;
  long privateKib;
  long workingSetKib;
  double seconds;
} Sample;

typedef struct {
  const char* name;
  Sample samples[MAX_SAMPLES];
  int sampleCount;
  long failed; /* calls with an unexpected result */
} Phase;

static struct {
  long searches, attributes, diagnoses, every, expectDevices;
  int waitSeconds;
  const char* target;
  const char* model;
} options = {200, 200, 20, 20, 3, 2, "10.44.0.21", "Soak Printer One"};

static GetNumOfDeviceExFn getNumOfDeviceEx;
static GetDeviceAttributeFn getDeviceAttribute;
static InitDiagnosisFn initDiagnosis;
static QuitDiagnosisFn quitDiagnosis;
static DoDiagnosisFn doDiagnosis;
static GetRecommendedFn getRecommended;

static long ThreadCount(void) {
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry;
  long n = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  entry.dwSize = sizeof entry;
  if (Thread32First(snapshot, &entry)) {
    do {
      if (entry.th32OwnerProcessID == self) ++n;
      entry.dwSize = sizeof entry;
    } while (Thread32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return n;
}

/* The process's open handles. Wine's GetProcessHandleCount reports 0, so
 * when it does the handle values are probed: Windows and Wine hand out
 * multiples of 4 from the lowest free one, so a leak climbs through them. */
static int probedHandles = 0;
static DWORD HandleCount(void) {
  DWORD n = 0, flags = 0;
  ULONG_PTR v;
  if (GetProcessHandleCount(GetCurrentProcess(), &n) && n > 0) return n;
  probedHandles = 1;
  n = 0;
  for (v = 4; v < 0x20000; v += 4)
    if (GetHandleInformation((HANDLE)v, &flags)) ++n;
  return n;
}

static void Take(Phase* phase, long calls, DWORD start) {
  Sample* s;
  PROCESS_MEMORY_COUNTERS memory;
  if (phase->sampleCount >= MAX_SAMPLES) return;
  s = &phase->samples[phase->sampleCount++];
  s->calls = calls;
  s->handles = HandleCount();
  s->threads = ThreadCount();
  memset(&memory, 0, sizeof memory);
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  s->privateKib = (long)(memory.PagefileUsage / 1024);
  s->workingSetKib = (long)(memory.WorkingSetSize / 1024);
  s->seconds = (double)(GetTickCount() - start) / 1000.0;
  printf("   %6ld calls  %4lu handles  %3ld threads  %7ld KiB private  %7ld KiB working set  %8.1f s\n", s->calls,
         (unsigned long)s->handles, s->threads, s->privateKib, s->workingSetKib, s->seconds);
}

/* One call of each phase: 1 when it gave the expected result. */
static int SearchOnce(void) {
  int32_t count = -1;
  char name[64] = {0}, address[32] = {0};
  uint32_t capabilities = 0;
  const int32_t r = getNumOfDeviceEx("", ' ', 0, &count, name, address, &capabilities, options.waitSeconds);
  return r == 0 && count == options.expectDevices;
}

static int AttributeOnce(void) {
  char host[32];
  uint32_t flags = 0;
  snprintf(host, sizeof host, "%s", options.target);
  return getDeviceAttribute(host, &flags) == 0;
}

static int DiagnosisOnce(void) {
  DiagHandle h = NULL;
  int32_t code = -99, type = 0;
  char name[64] = {0}, address[16] = {0};
  DiagDeviceInfo info;
  int ok;
  memset(&info, 0, sizeof info);
  if (initDiagnosis(&h) != 1) return 0;
  ok = doDiagnosis(options.target, options.model, &code, name, &type, &info, h) == 0 && code == 0 &&
       getRecommended(address, h) == 0 && address[0] == '\0'; /* at its target: no new address */
  quitDiagnosis(h);
  return ok;
}

static void Run(Phase* phase, const char* name, long count, long every, int (*once)(void)) {
  const DWORD start = GetTickCount();
  long i;
  phase->name = name;
  phase->sampleCount = 0;
  phase->failed = 0;
  if (count <= 0) return;
  printf("== %s: %ld calls\n", name, count);
  for (i = 1; i <= count; ++i) {
    if (!once()) ++phase->failed;
    if (i == 1 || i % every == 0 || i == count) Take(phase, i, start);
  }
}

/* 1 when the phase's series stayed flat. */
static int Flat(const Phase* p) {
  int i;
  if (p->sampleCount == 0) return 1;
  for (i = 1; i < p->sampleCount; ++i)
    if (p->samples[i].handles != p->samples[0].handles || p->samples[i].threads != p->samples[0].threads) return 0;
  if (p->sampleCount >= 3 && p->samples[p->sampleCount - 1].privateKib - p->samples[1].privateKib > PRIVATE_SLACK_KIB)
    return 0;
  return 1;
}

static int ParseCount(const char* text, long min, long* out) {
  char* end = NULL;
  const long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min) return 0;
  *out = v;
  return 1;
}

int main(int argc, char** argv) {
  static Phase phases[3];
  HMODULE dll;
  NoArgsFn startFn, closeFn;
  int i, status = 0;
  long wait = 2;

  setvbuf(stdout, NULL, _IONBF, 0);
  for (i = 1; i < argc; i += 2) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : NULL;
    int ok = v != NULL;
    if (ok && strcmp(a, "--searches") == 0) ok = ParseCount(v, 0, &options.searches);
    else if (ok && strcmp(a, "--attributes") == 0) ok = ParseCount(v, 0, &options.attributes);
    else if (ok && strcmp(a, "--diagnoses") == 0) ok = ParseCount(v, 0, &options.diagnoses);
    else if (ok && strcmp(a, "--every") == 0) ok = ParseCount(v, 1, &options.every);
    else if (ok && strcmp(a, "--wait") == 0) ok = ParseCount(v, 1, &wait) && wait <= 60;
    else ok = 0;
    if (!ok) {
      printf("usage: dravenix_soak_host.exe [--searches N] [--attributes N] [--diagnoses N] [--every N] [--wait S]\n"
             "defaults: 200 searches, 200 attribute calls, 20 diagnosis rounds, a sample every 20 calls, wait 2 s\n");
      return 2;
    }
  }
  options.waitSeconds = (int)wait;

  dll = LoadLibraryA("Dravenix.dll");
  if (dll == NULL) {
    printf("LoadLibraryA \"Dravenix.dll\" failed (error %lu)\n", (unsigned long)GetLastError());
    return 2;
  }
  startFn = (NoArgsFn)(void (*)(void))GetProcAddress(dll, "WinsockStart");
  closeFn = (NoArgsFn)(void (*)(void))GetProcAddress(dll, "WinsockClose");
  getNumOfDeviceEx = (GetNumOfDeviceExFn)(void (*)(void))GetProcAddress(dll, "GetNumOfDeviceEx");
  getDeviceAttribute = (GetDeviceAttributeFn)(void (*)(void))GetProcAddress(dll, "GetDeviceAttribute");
  initDiagnosis = (InitDiagnosisFn)(void (*)(void))GetProcAddress(dll, "InitDiagnosis");
  quitDiagnosis = (QuitDiagnosisFn)(void (*)(void))GetProcAddress(dll, "QuitDiagnosis");
  doDiagnosis = (DoDiagnosisFn)(void (*)(void))GetProcAddress(dll, "DoDiagnosis");
  getRecommended = (GetRecommendedFn)(void (*)(void))GetProcAddress(dll, "GetRecommendedIPSettings");
  if (!startFn || !closeFn || !getNumOfDeviceEx || !getDeviceAttribute || !initDiagnosis || !quitDiagnosis ||
      !doDiagnosis || !getRecommended) {
    printf("an export is missing from Dravenix.dll\n");
    return 2;
  }

  /* As a host does: sockets started once around everything. */
  startFn();
  Run(&phases[0], "search (GetNumOfDeviceEx)", options.searches, options.every, SearchOnce);
  Run(&phases[1], "attributes (GetDeviceAttribute)", options.attributes, options.every, AttributeOnce);
  Run(&phases[2], "diagnosis round (Init, DoDiagnosis, GetRecommendedIPSettings, Quit)", options.diagnoses,
      options.every / 10 > 0 ? options.every / 10 : 1, DiagnosisOnce);
  closeFn();

  printf("\nSoak of Dravenix.dll under Wine, a sample after the first call and every N calls; handles %s:\n",
         probedHandles ? "probed (GetProcessHandleCount reports 0)" : "from GetProcessHandleCount");
  for (i = 0; i < 3; ++i) {
    const Phase* p = &phases[i];
    int j;
    if (p->sampleCount == 0) continue;
    printf("\n%s: %s", p->name, Flat(p) ? "flat" : "NOT FLAT");
    if (p->failed) printf(", %ld CALLS FAILED", p->failed);
    printf("\n\n| calls | handles | threads | private KiB | working set KiB | s |\n|---:|---:|---:|---:|---:|---:|\n");
    for (j = 0; j < p->sampleCount; ++j) {
      const Sample* s = &p->samples[j];
      printf("| %ld | %lu | %ld | %ld | %ld | %.1f |\n", s->calls, (unsigned long)s->handles, s->threads,
             s->privateKib, s->workingSetKib, s->seconds);
    }
    if (!Flat(p) || p->failed) status = 1;
  }
  FreeLibrary(dll);
  return status;
}
