/*
 * Holds a handle on the working folder from construction, so the program can return to it even
 * after the folder has been renamed or moved. Return reads the folder's current path from that
 * handle, strips the long-path prefix, makes it current again and restores the mounted archive
 * kept in mount_. The destructor returns there unless kept_ is set.
 */
#include "platform/files/WorkingFolder.h"

#include "platform/files/StoryArchive.h"

#include <string>

#include "platform/common/Errors.h"
#include "platform/common/windows/Win32.h"

namespace platform {

namespace {

HANDLE Handle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
TWorkingFolder::TWorkingFolder() {
  // A handle on the folder itself follows it when it is renamed or moved.
  HANDLE folder =
      CreateFileW(L".", FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    throw EInOutError("cannot open the working folder: " + win32::ErrorText(GetLastError()));
  }
  handle_ = reinterpret_cast<intptr_t>(folder);
}

TWorkingFolder::~TWorkingFolder() {
  if (!kept_) Return();
  CloseHandle(Handle(handle_));
}

// The archive is restored even when the path cannot be found or set.
bool TWorkingFolder::Return() {
  SetMountedArchive(mount_);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(Handle(handle_), path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return false;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Too small a buffer yields the size needed; the loop runs until the answer fits.
    path.resize(length + 1);
  }
  // The answer has the long-path prefix: \\?\C:\... or \\?\UNC\server\share\...
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return SetCurrentDirectoryW(path.c_str()) != 0;
}

}  // namespace platform
