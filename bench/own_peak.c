/* Preloaded by bench_peer_run into the command it measures: at exit, the
 * process appends its own peak resident size (VmHWM, KiB) and pid to the
 * file named by DRAVENIX_OWN_PEAK_FILE. wait4's ru_maxrss would instead give
 * at least the resident size of the process that started it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((destructor)) static void ReportOwnPeak(void) {
  const char* path = getenv("DRAVENIX_OWN_PEAK_FILE");
  if (path == NULL) return;
  FILE* status = fopen("/proc/self/status", "r");
  if (status == NULL) return;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, status) != NULL)
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  fclose(status);
  if (kib < 0) return;
  char text[64];
  const int n = snprintf(text, sizeof text, "%ld %ld\n", (long)getpid(), kib);
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, text, (size_t)n) < 0) { /* a lost figure falls back to ru_maxrss */ }
  close(fd);
}
