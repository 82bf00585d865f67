/*
 * Conversions between UTF-8 and UTF-16 through the Win32 API, and wording for system error codes.
 * Wide and Utf8 each make two calls, one to measure and one to fill. ErrorText maps common error
 * codes onto C library errno texts, so they read as they do on Linux, and otherwise falls back to
 * FormatMessageW's own sentence.
 */
#include "platform/common/windows/Win32.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The API takes an int length, so the size passed is capped at INT_MAX.
  const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
  // A null buffer makes the call return only the needed length in UTF-16 units. On failure that is
  // 0, and the result is then empty.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring WidePath(std::string_view utf8) {
  std::wstring wide = Wide(utf8);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::string ErrorText(DWORD error) {
  int code = 0;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      code = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      code = EACCES;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      code = ENAMETOOLONG;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      code = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      code = ENOMEM;
      break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      code = EEXIST;
      break;
    case ERROR_DIRECTORY:
      code = ENOTDIR;
      break;
    case ERROR_DIR_NOT_EMPTY:
      code = ENOTEMPTY;
      break;
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    default:
      break;
  }
  // For example, ERROR_ACCESS_DENIED maps to EACCES, which gives "Permission denied".
  if (code != 0) return std::strerror(code);
  wchar_t* text = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text and store its address in text. It is
  // released with LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0,
      nullptr);
  std::string message = length > 0 ? Utf8(std::wstring_view(text, length)) : "";
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and CR LF. For example, "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // If no text is left, the number alone is given, as in "system error 1234".
  return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace platform::win32
