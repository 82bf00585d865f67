#pragma once
// A story packed as one .zip, played without unpacking it.
//
// A zip comes from anywhere, so it is checked whole before anything in it is inflated: its
// size, the number of its entries and the length of their names are limited; every name must
// stay inside the archive (no absolute name, drive letter or ".." part); no two entries may
// share bytes (the trick of zip bombs that inflate one block of data under many names); what an
// entry says it inflates to must be possible for its method and within the limits; encrypted
// entries and methods other than stored and deflate are refused. Each failure raises
// EInOutError with one line that names the zip.
//
// Names are looked up as in a story folder: '\' or '/' between parts, UTF-8 where the zip says
// so (or where the bytes are valid UTF-8), Shift-JIS (code page 932) otherwise. The zip is read
// whole into memory; an entry is inflated only when it is read, a piece at a time, never beyond
// the size it declared, and its checksum is checked at its end.
//
// While a story archive is mounted (TWorkingFolder::EnterArchive), every relative name the files
// library is asked about (ExistsAsWritten, FolderEntries, TInputFile, KindOfPath...) is looked
// up in it; absolute names still reach the file system.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct TArchiveLimits {
  uint64_t ArchiveBytes = uint64_t{512} << 20;  // the .zip itself, read whole
  std::size_t Entries = 65536;                  // entries, folders included
  std::size_t NameBytes = 1024;                 // one entry's name, as the zip stores it
  uint64_t EntryBytes = uint64_t{512} << 20;    // what one entry says it inflates to
  uint64_t TotalBytes = uint64_t{4} << 30;      // what all entries together say they inflate to
};

// Deflate cannot make more than 1032 bytes of one (a run of one byte at its best); an entry
// that says it inflates to more than this many times its stored size lies about one of them.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

class TArchiveMember;

class TStoryArchive : public std::enable_shared_from_this<TStoryArchive> {
 public:
  enum class TKind { Missing, File, Folder };

  // Checks the zip Bytes (StoryArchiveFile.h reads one from its file); ShownName names it in
  // messages (UTF-8). Raises EInOutError naming it when it is refused.
  static std::shared_ptr<const TStoryArchive> FromBytes(std::vector<uint8_t> bytes,
                                                        const std::string& shownName,
                                                        const TArchiveLimits& limits = {});

  ~TStoryArchive();
  TStoryArchive(const TStoryArchive&) = delete;
  TStoryArchive& operator=(const TStoryArchive&) = delete;

  // What stands at Path inside the archive: UTF-8, '/' between parts, exactly in the case the
  // zip has it; "" is the archive's top.
  TKind KindOf(const std::string& path) const;
  // The names in the folder Path, in byte order; nothing when Path is no folder.
  std::vector<std::string> Entries(const std::string& path) const;
  // The size the file at Path inflates to; 0 for anything else.
  uint64_t SizeOf(const std::string& path) const;
  // Opens the file at Path to be inflated as it is read. Raises EInOutError when it is no file.
  std::unique_ptr<TArchiveMember> OpenMember(const std::string& path) const;

  // The zip's path as it was opened (UTF-8).
  const std::string& Name() const { return name_; }

  struct TFile {
    uint64_t Index = 0;  // in the zip's central directory
    uint64_t Size = 0;
  };

 private:
  friend class TArchiveMember;
  TStoryArchive() = default;
  void Check(const TArchiveLimits& limits);
  std::string Refused(const std::string& why) const;

  std::string name_;
  std::vector<uint8_t> bytes_;
  // libzip's reader of bytes_, opened once the zip passed its checks, and the lock every use of
  // it holds: libzip's objects are not to be used from two threads at once.
  void* zip_ = nullptr;
  mutable std::mutex lock_;
  std::map<std::string, TFile> files_;
  std::map<std::string, std::set<std::string>> folders_;  // every folder with its entries
};

// A file of an archive being inflated. It keeps its archive; members may be read from several
// threads, one at a time.
class TArchiveMember {
 public:
  // Raises EInOutError when the zip's reader cannot open the entry.
  TArchiveMember(std::shared_ptr<const TStoryArchive> archive, const std::string& path,
                 uint64_t index);
  ~TArchiveMember();
  TArchiveMember(const TArchiveMember&) = delete;
  TArchiveMember& operator=(const TArchiveMember&) = delete;

  // Inflates up to Count more bytes into Buffer; 0 at the end. Raises EInOutError when the data
  // is broken (its checksum included, checked when the end is reached).
  std::size_t Read(void* buffer, std::size_t count);

 private:
  std::shared_ptr<const TStoryArchive> archive_;  // whose bytes are being read
  std::string failure_;                           // how errors begin, naming the entry
  void* file_ = nullptr;                          // the entry being inflated (zip_file_t)
};

// The mounted story archive and the folder inside it that is the story's top ("" for the
// archive's own top).
struct TArchiveMount {
  std::shared_ptr<const TStoryArchive> Archive;
  std::string Inside;
};

// What is mounted now (a copy: the mount may change on the window's thread while a thread of
// music asks); Archive is null when nothing is (relative names reach the file system).
TArchiveMount MountedArchive();
// Mounts Mount (or, with a null Archive, unmounts). TWorkingFolder does this for the program.
void SetMountedArchive(TArchiveMount mount);

// A file or folder of the mounted archive: the archive, and the path in it.
struct TArchivePath {
  std::shared_ptr<const TStoryArchive> Archive;
  std::string Path;
};

// What the relative Path names in the mounted archive: its parts joined with '/' under
// Mount.Inside, "." parts dropped and ".." parts taking one back. None when no archive is mounted
// or Path is absolute (it names the file system); a path no entry has ("\x01") when ".." would
// lead above the story's top.
std::optional<TArchivePath> PathInArchive(const std::string& path);

// True when Name ends in ".zip", in any case of letters: the name of a story archive.
bool IsArchiveName(const std::string& name);

}  // namespace platform
