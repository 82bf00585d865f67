/*
 * Opens a file for reading on Windows, either as a member of a mounted story archive or as a file
 * of the system, and explains why a path cannot be read as one. The constructor asks the archive
 * first and only then calls CreateFileW, turning away folders, devices and pipes and noting the
 * file's size as it is opened. Read then counts what it returns against that size. When member_ is
 * set, Read goes to ReadMember and the destructor closes no handle.
 */
#include "platform/files/InputFile.h"

#include "platform/files/StoryArchive.h"
#include "platform/files/SystemFileSystem.h"

#include <utility>

#include "platform/common/Errors.h"
#include "platform/common/windows/Win32.h"
#include "platform/text/Cp932.h"

namespace platform {

namespace {

HANDLE Handle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// Returns why the path is no readable file, with the system's error text converted to Cp932. Empty
// means nothing is there, Windows refuses the name, or it looks like an ordinary file. Paths in a
// mounted archive are answered by the archive alone.
std::string DescribeNonFile(const std::string& nativePath) {
  if (const auto inArchive = DescribeInArchive(nativePath)) return *inArchive;
  const DWORD attributes = GetFileAttributesW(win32::WidePath(nativePath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME) {
      return "";
    }
    return "cannot be looked at: " + Utf8ToCp932(win32::ErrorText(error));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a folder, not a file";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "is a device, not a file";
  // Reserved names (NUL, CON, COM1 ...) name devices in every folder.
  win32::THandle file(CreateFileW(win32::WidePath(nativePath).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  // Opened with no access rights, only to ask its type. If it cannot be opened, the path counts as
  // a file.
  if (file.Valid()) {
    const DWORD type = GetFileType(file.Get());
    if (type == FILE_TYPE_CHAR) return "is a device, not a file";
    if (type == FILE_TYPE_PIPE) return "is a named pipe, not a file";
  }
  return "";
}

// Every failure throws EInOutError, and each message starts with wording_.CannotOpen.
TInputFile::TInputFile(const std::string& nativePath, TWording wording)
    : wording_(std::move(wording)) {
  if (OpenInArchive(nativePath)) return;
  // Opening for reading never waits: a named pipe without a server fails at once.
  win32::THandle file(CreateFileW(win32::WidePath(nativePath).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    // A folder cannot be opened as a file: Windows says "access is denied".
    const DWORD attributes = GetFileAttributesW(win32::WidePath(nativePath).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw EInOutError(wording_.CannotOpen + "not a file");
    }
    throw EInOutError(wording_.CannotOpen + Utf8ToCp932(win32::ErrorText(error)));
  }
  // Devices (NUL, CON, a serial port) and pipes are no files.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
    throw EInOutError(wording_.CannotOpen + "not a file");
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) {
    throw EInOutError(wording_.CannotOpen + Utf8ToCp932(win32::ErrorText(GetLastError())));
  }
  // Fixed here: Read takes it as the most the file may yield.
  size_ = static_cast<uint64_t>(size.QuadPart);
  // Until Release, any throw above closes the handle through THandle. From here on, the destructor
  // closes it.
  handle_ = reinterpret_cast<intptr_t>(file.Release());
}

TInputFile::~TInputFile() {
  if (member_) return;
  CloseHandle(Handle(handle_));
}

// One ReadFile per call, so fewer than Count bytes may come back, and 0 at the end. The request is
// capped at 1 GiB because ReadFile takes a DWORD. With Count at 3 GiB, at most 1073741824 bytes
// are read.
std::size_t TInputFile::Read(void* buffer, std::size_t count) {
  if (member_) return ReadMember(buffer, count);
  DWORD got = 0;
  const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  if (!ReadFile(Handle(handle_), buffer, chunk, &got, nullptr)) {
    throw EInOutError(wording_.CannotRead + Utf8ToCp932(win32::ErrorText(GetLastError())));
  }
  read_ += got;
  // read_ adds up over all calls. With size_ at 100, a file that has grown to 120 bytes throws on
  // the read that takes the total past 100.
  if (read_ > size_) {
    throw EInOutError(wording_.CannotRead + "it holds more than the " + std::to_string(size_) +
                      " bytes its size said when it was opened; such a file is not read");
  }
  return got;
}

}  // namespace platform
