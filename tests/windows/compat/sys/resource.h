#pragma once
// Windows has no per-process resource limits of this kind: asking for them fails, so a test
// that would set one runs without it (see PosixForTests.h).

#include <errno.h>

#define RLIMIT_AS 9
#define RLIMIT_FSIZE 1
#define RLIM_INFINITY (~0ull)

typedef unsigned long long rlim_t;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};

static inline int getrlimit(int, struct rlimit* limit) {
  limit->rlim_cur = RLIM_INFINITY;
  limit->rlim_max = RLIM_INFINITY;
  return 0;
}

static inline int setrlimit(int, const struct rlimit*) {
  errno = ENOSYS;
  return -1;
}

// Only the peak memory of the process, which the fuzzing replays check.
#define WIN32_LEAN_AND_MEAN
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>

#define RUSAGE_SELF 0
struct rusage {
  long ru_maxrss;  // kilobytes
};

static inline int getrusage(int, struct rusage* usage) {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  usage->ru_maxrss = (long)(counters.PeakWorkingSetSize / 1024);
  return 0;
}
