#pragma once
// What the Windows files of the platform layer share: <windows.h> without its macros min and
// max, UTF-8 to and from the system's UTF-16, and the system's error codes in the words the
// Linux build gives for the same cause.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 become U+FFFD, as do unpaired surrogates.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A path for the wide file functions: '/' becomes '\'.
std::wstring WidePath(std::string_view utf8);

// Why a call failed, for a message: "No such file or directory", "Permission denied" ... for the
// errors whose cause the C library names (so a report reads the same as on Linux), and the
// system's own sentence, without its full stop, for the others.
std::string ErrorText(DWORD error);

// A handle closed when it goes out of scope.
class THandle {
 public:
  explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~THandle() {
    if (Valid()) CloseHandle(handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace platform::win32
