/*
 * Keeps the per-user state files on Windows: where they live, how they are written, read and
 * removed, and a lock over their folder. WriteFileAtomically writes to a fresh name beside the
 * target, flushes it and renames it over the target, so ReadSmallFile finds either the old
 * contents or the new. MakeFolders creates missing folders first. Failures throw EInOutError
 * through Fail, with the path and Windows' error text. Building a TStateFolderLock blocks until no
 * other holder of the same named mutex has it.
 */
#include "platform/files/StateFiles.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/common/Errors.h"
#include "platform/common/windows/Win32.h"
#include "platform/files/Utf8Path.h"

namespace platform {

namespace {

using win32::THandle;

// The message reads "cannot <what> <path>: <error text>". Because it is noreturn, callers can use
// it where the function must not go on.
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, DWORD error) {
  throw EInOutError("cannot " + what + " " + Utf8FromPath(path) + ": " + win32::ErrorText(error));
}

// Works from the root down through recursion on the parent, and stops at an empty path or a root.
// An existing entry that is no folder is refused.
void MakeFolders(const std::filesystem::path& folder) {
  if (folder.empty() || folder == folder.root_path()) return;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Fail(folder, "use the folder", ERROR_DIRECTORY);
    }
    return;
  }
  const DWORD error = GetLastError();
  // Any other error, such as access denied, stops the walk; creating is not attempted.
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    Fail(folder, "use the folder", error);
  }
  MakeFolders(folder.parent_path());
  // The user's own application data is nobody else's business already.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail(folder, "make the folder", GetLastError());
  }
}

// A name beside Path that no other writer takes at the same time.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  // The stamp mixes the time with the process id. The count then tells apart names made in one
  // process within the same tick, giving for example "state.<stamp>-1", "state.<stamp>-2".
  static std::atomic<unsigned> count{0};
  const unsigned long long stamp = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761ull);
  return std::filesystem::path(path.native() + L"." + std::to_wstring(stamp) + L"-" +
                               std::to_wstring(++count));
}

}  // namespace

// Returns LOCALAPPDATA itself, not a folder under it. A relative value is refused because it would
// depend on the working folder.
std::filesystem::path UserStateFolder() {
  // Where Windows programs keep what belongs to this user on this machine.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') {
    throw EInOutError("LOCALAPPDATA is not set, so there is no state folder");
  }
  const std::filesystem::path folder(local);
  if (!folder.is_absolute()) {
    throw EInOutError("LOCALAPPDATA is not an absolute path (" + Utf8FromPath(folder) +
                      "), so there is no state folder");
  }
  return folder;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  MakeFolders(path.parent_path());
  std::filesystem::path temporary = TemporaryBeside(path);
  // CREATE_NEW fails rather than overwrite if the name is taken anyway. Share mode 0 keeps other
  // openers out while writing.
  THandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) Fail(path, "write", GetLastError());
  // Closed first: opened without sharing, the temporary could not be deleted while open.
  const auto abandon = [&](DWORD error) {
    CloseHandle(file.Release());
    DeleteFileW(temporary.c_str());
    Fail(path, "write", error);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    DWORD n = 0;
    // WriteFile takes a DWORD count, so chunks are at most 1 GiB. A short write advances written
    // by n and the loop goes on.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    if (!WriteFile(file.Get(), bytes.data() + written, chunk, &n, nullptr)) abandon(GetLastError());
    written += n;
  }
  // Flushed before the rename, so the name is not given to contents still held only in the cache.
  if (!FlushFileBuffers(file.Get())) abandon(GetLastError());
  if (!CloseHandle(file.Release())) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    Fail(path, "write", error);
  }
  // Replaces the target if it exists. Write-through returns only once the move is on disk.
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    Fail(path, "write", error);
  }
}

// Returns nullopt when the file or its folder is missing; an empty file gives an empty string.
// Reads in 64 KiB pieces.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
  THandle file(CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw EInOutError("cannot read " + Utf8FromPath(path) + ": not a regular file");
    }
    Fail(path, "read", error);
  }
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
    throw EInOutError("cannot read " + Utf8FromPath(path) + ": not a regular file");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr))
      Fail(path, "read", GetLastError());
    if (n == 0) break;
    // Checked before appending, so a file of exactly Limit bytes is accepted. With Limit at 100, a
    // 101-byte file throws.
    if (bytes.size() + n > limit) {
      throw EInOutError("cannot read " + Utf8FromPath(path) + ": it holds more than " +
                        std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, n);
  }
  return bytes;
}

// A file that is already gone is no error, so removing it twice is harmless.
void RemoveFile(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str())) return;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) Fail(path, "remove", error);
}

TStateFolderLock::TStateFolderLock(const std::filesystem::path& folder) {
  MakeFolders(folder);
  // A mutex named after the folder, so that no file is left in it: the same folder, named in
  // the same case, gives the same name in every program of this session.
  unsigned long long sum = 0xcbf29ce484222325ull;
  // Each wide character is folded into the sum with XOR and a multiply. "C:\State" and "c:\state"
  // therefore get different names. The "Local\" prefix confines the name to this session.
  for (const wchar_t c : folder.native()) {
    sum = (sum ^ static_cast<unsigned long long>(c)) * 0x100000001b3ull;
  }
  const std::wstring name = L"Local\\morvi-state-" + std::to_wstring(sum);
  THandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex.Valid()) Fail(folder, "lock the folder", GetLastError());
  // Abandoned: a holder ended without releasing it, and what it guarded is whole anyway, since
  // files are replaced by renaming.
  const DWORD waited = WaitForSingleObject(mutex.Get(), INFINITE);
  // WAIT_ABANDONED still hands ownership to this thread.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    Fail(folder, "lock the folder", GetLastError());
  }
  // From here the destructor releases and closes it.
  handle_ = mutex.Release();
}

// ReleaseMutex succeeds only on the thread that waited, so the lock must be destroyed on the
// thread that built it.
TStateFolderLock::~TStateFolderLock() {
  ReleaseMutex(static_cast<HANDLE>(handle_));
  CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace platform
