#pragma once
// Opening the files a story names. A story folder may hold anything under any name: a named
// pipe that would block the reader until a writer came, a device, a link to a system file
// whose size the system does not know in advance (/proc/self/pagemap claims 0 bytes and reads
// on for gigabytes). Files are therefore opened without waiting, only regular files are read,
// and no file yields more bytes than its size said when it was opened.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/BytesInWords.h"

namespace platform {

class TArchiveMember;

// What stands at NativePath when something is there that is no regular file, as the end of a
// sentence about it (Shift-JIS, like every message above the platform layer): "is a folder,
// not a file", "is a named pipe, not a file", "is a symbolic link to "../x.bmp", which does not
// exist", "is a symbolic link that leads round in a circle"... Empty when NativePath names a
// regular file (through links or not) or nothing at all.
std::string DescribeNonFile(const std::string& nativePath);

// A regular file open for reading, with the size the system gave for it when it was opened.
class TInputFile {
 public:
  // How failures begin, with the file's name in them (Shift-JIS): for example
  // {"cannot open \"dat/a.bmp\": ", "cannot read \"dat/a.bmp\": "}. The reason follows.
  struct TWording {
    std::string CannotOpen;
    std::string CannotRead;
  };

  // Opens NativePath: in the mounted story archive when it is relative and one is mounted
  // (StoryArchive.h), else in the file system. Raises EInOutError with Wording.CannotOpen and the
  // reason when it cannot be opened or is no regular file ("not a file").
  TInputFile(const std::string& nativePath, TWording wording);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // In bytes, as the system gave it when the file was opened.
  uint64_t Size() const { return size_; }

  // Reads up to Count bytes into Buffer; 0 at the end of the file. Raises EInOutError with
  // Wording.CannotRead and the reason when reading fails, and when the file holds more than
  // Size() bytes: its size is not what the system said, so no limit checked against that size
  // would hold.
  std::size_t Read(void* buffer, std::size_t count);

  // The rest of the file.
  std::vector<uint8_t> ReadAll();

 private:
  // Opens the file in the mounted archive that NativePath names; false when it names the file
  // system.
  bool OpenInArchive(const std::string& nativePath);
  std::size_t ReadMember(void* buffer, std::size_t count);

  std::unique_ptr<TArchiveMember> member_;  // the file, when it is in an archive
  intptr_t handle_ = -1;                    // the system's handle of the open file
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  TWording wording_;
};

}  // namespace platform
