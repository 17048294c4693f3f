// SPDX-License-Identifier: Apache-2.0
/* Preloaded into a benchmarked run: at exit, appends the run's anonymous
   and file-backed resident memory (kB, from /proc/self/status) as one line
   "anon file" to the file TARVIX_MEMORY_REPORT names. GNU time's peak RSS
   counts page-cache pages the kernel maps into the run; the anonymous part
   is what the run itself allocated. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long status_field(const char* text, const char* name) {
  const char* at = strstr(text, name);
  return at ? atol(at + strlen(name)) : -1;
}

__attribute__((destructor)) static void report_memory(void) {
  const char* report = getenv("TARVIX_MEMORY_REPORT");
  if (report == NULL) return;
  char text[8192];
  FILE* status = fopen("/proc/self/status", "r");
  if (status == NULL) return;
  const size_t length = fread(text, 1, sizeof text - 1, status);
  fclose(status);
  text[length] = '\0';
  FILE* out = fopen(report, "a");
  if (out == NULL) return;
  fprintf(out, "%ld %ld\n", status_field(text, "RssAnon:"), status_field(text, "RssFile:"));
  fclose(out);
}
