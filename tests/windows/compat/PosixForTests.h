#pragma once
// The few POSIX calls the unit tests and fuzzing replays use to set up their fixtures, for their
// Windows build (included ahead of every test source by the build). Named pipes do not exist in
// the file system there: mkfifo fails, and the tests that need one are left out of the Windows
// run (MORVI_WINDOWS_SKIPPED_TESTS in cmake/WindowsLibraries.cmake).

#define _USE_MATH_DEFINES

#ifdef __cplusplus
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <process.h>
#include <sys/stat.h>
#include <unistd.h>

inline char* mkdtemp(char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6) return nullptr;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(pattern + length - 6, 7, "%06x",
                  (static_cast<unsigned>(_getpid()) * 7919u + ++counter * 104729u) & 0xFFFFFFu);
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "") == 0 ? 0 : -1;
}

inline int mkfifo(const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

#include <fcntl.h>
#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // only for opening named pipes, which never exist here
#endif
#endif

#include <csignal>
#ifndef SIGXFSZ
#define SIGXFSZ SIGTERM  // no file size limit to go past: only ever ignored
#endif
