#pragma once
// What a tool makes for its user to take elsewhere: a folder, or a zip, written whole under a
// name of its own beside the place it is meant for and put there only when it is complete, so
// that a failure (a full disk, a file that cannot be read) leaves nothing half made. Nothing is
// ever written over: a name that is taken is refused.
//
// Paths are the file system's, even while a story archive is mounted (pass them absolute then);
// names inside a folder or a zip are UTF-8 with '/' between parts. Failures raise EInOutError
// naming the file (Shift-JIS, as every message above the platform layer).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A folder made under "<name>.part-<n>" beside Folder and renamed to Folder by Commit. Files
// get the modes new files usually have (the umask decides), for a web server to read them.
class TNewFolder {
 public:
  // Raises EInOutError when Folder's name is taken or its parent folder cannot be written in.
  explicit TNewFolder(const std::filesystem::path& folder);
  // Removes what was written unless Commit put it in place.
  ~TNewFolder();
  TNewFolder(const TNewFolder&) = delete;
  TNewFolder& operator=(const TNewFolder&) = delete;

  // Writes Bytes as the file Name, making the folders on its way.
  void Write(const std::string& name, std::span<const uint8_t> bytes);
  // Copies the regular file From (links followed) as the file Name.
  void Copy(const std::string& name, const std::filesystem::path& from);
  // Copies every regular file under the folder From, keeping their names below it, into the
  // folder Name ("" for the top).
  void CopyFolder(const std::string& name, const std::filesystem::path& from);

  // Renames the folder to its final name. Raises EInOutError when that name was taken meanwhile.
  void Commit();

 private:
  std::filesystem::path Inside(const std::string& name) const;

  std::filesystem::path final_;
  std::filesystem::path work_;
  bool committed_ = false;
};

// A zip written with libzip, entries deflated (stored where deflating gains nothing), each name
// marked as UTF-8 when it is not ASCII. Written to a file of its own beside Zip at Commit and
// renamed to Zip.
class TNewZip {
 public:
  // Raises EInOutError when Zip's name is taken or cannot be written.
  explicit TNewZip(const std::filesystem::path& zip);
  ~TNewZip();
  TNewZip(const TNewZip&) = delete;
  TNewZip& operator=(const TNewZip&) = delete;

  // Adds Bytes as the file Name (the zip keeps a copy).
  void Add(const std::string& name, std::vector<uint8_t> bytes);
  // Adds the regular file From as the file Name; it is read at Commit.
  void AddFile(const std::string& name, const std::filesystem::path& from);
  // Adds every regular file under the folder From under the folder Name.
  void AddFolder(const std::string& name, const std::filesystem::path& from);

  // Writes the zip. Raises EInOutError when it cannot.
  void Commit();

 private:
  void AddSource(const std::string& name, void* source);

  std::filesystem::path path_;
  void* zip_ = nullptr;                     // libzip's archive being made (zip_t)
  std::vector<std::vector<uint8_t>> held_;  // the bytes of Add, until Commit has written them
};

// The regular files under Folder (links followed), as names relative to it with '/' between
// parts, in byte order. Raises EInOutError when Folder cannot be listed.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder);

}  // namespace platform
