/*
 * Makes folders and zip files that appear under their final name only once they are complete.
 * TNewFolder fills a folder named "<name>.part-<n>" beside the target and renames it at Commit;
 * its destructor removes uncommitted work. TNewZip first checks that the target's folder accepts a
 * file, then opens a libzip archive that is written only at Commit; its destructor discards it.
 * Both refuse a target name that is taken and any inside name that would lead out of the target.
 * Failures raise EInOutError with Shift-JIS text, such as: cannot write "out.zip": reason.
 */
#include "platform/files/NewFiles.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/common/Errors.h"
#include "platform/files/Utf8Path.h"
#include "platform/files/ZipLibrary.h"
#include "platform/text/Cp932.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// libzip's functions; a TNewZip exists only once its constructor has loaded them.
const TZipLibrary& Zip() {
  return *LoadZipLibrary();
}

std::string Shown(const fs::path& path) {
  return "\"" + Utf8ToCp932(Utf8FromPath(path)) + "\"";
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::string& why) {
  throw EInOutError("cannot " + what + " " + Shown(path) + ": " + Utf8ToCp932(why));
}

// Refuses a name that is taken, and one whose parent is no folder: nothing is written over.
void CheckFree(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link that leads nowhere still counts as a taken
  // name.
  if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
    throw EInOutError(Shown(path) + " exists already; remove it or write elsewhere");
  }
  // A bare name like "out.zip" is checked against the working folder.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, error)) {
    Fail("write", path, "its folder " + Utf8FromPath(parent) + " does not exist");
  }
}

// A name beside Path that nothing has: Path's own with ".part-<n>" after it.
fs::path PartName(const fs::path& path, int n) {
  fs::path part = path;
  // For example, "out.zip" with n 3 gives "out.zip.part-3".
  part += ".part-" + std::to_string(n);
  return part;
}

// A name inside a made folder or zip: parts that go nowhere else.
void CheckInsideName(const std::string& name) {
  // Normalizing exposes escapes hidden in the middle: "x/../../etc" becomes "../etc", whose first
  // part is "..", so it is refused.
  const fs::path relative = PathFromUtf8(name).lexically_normal();
  if (name.empty() || relative.is_absolute() || relative.has_root_name() ||
      (!relative.empty() && *relative.begin() == "..")) {
    throw EInOutError("no file may be written as \"" + Utf8ToCp932(name) + "\"");
  }
}

}  // namespace

// --- TNewFolder --------------------------------------------------------------------------------

TNewFolder::TNewFolder(const fs::path& folder) : final_(folder) {
  CheckFree(folder);
  for (int n = 1;; ++n) {
    std::error_code error;
    const fs::path part = PartName(folder, n);
    // create_directory returns false without an error when the name exists already, so the loop
    // moves on to the next number until 1000 is reached.
    if (fs::create_directory(part, error)) {
      work_ = part;
      return;
    }
    if (error) Fail("make the folder", part, error.message());
    if (n == 1000) Fail("make the folder", part, "too many unfinished folders beside it");
  }
}

TNewFolder::~TNewFolder() {
  if (committed_ || work_.empty()) return;
  std::error_code ignored;  // what cannot be removed is left for the user to see
  fs::remove_all(work_, ignored);
}

fs::path TNewFolder::Inside(const std::string& name) const {
  CheckInsideName(name);
  return work_ / PathFromUtf8(name);
}

void TNewFolder::Write(const std::string& name, std::span<const uint8_t> bytes) {
  const fs::path path = Inside(name);
  std::error_code error;
  // Nested names such as "dat/a.bmp" need their folders made first.
  fs::create_directories(path.parent_path(), error);
  if (error) Fail("make the folder", path.parent_path(), error.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream gives no reason of its own, so errno is used, or EIO when errno is 0.
  if (!out) Fail("write", path, std::generic_category().message(errno != 0 ? errno : EIO));
}

void TNewFolder::Copy(const std::string& name, const fs::path& from) {
  const fs::path path = Inside(name);
  std::error_code error;
  if (!fs::is_regular_file(from, error)) Fail("copy", from, "it is no file");
  fs::create_directories(path.parent_path(), error);
  if (error) Fail("make the folder", path.parent_path(), error.message());
  // With no copy options, an existing target is an error rather than being overwritten.
  fs::copy_file(from, path, fs::copy_options::none, error);
  if (error) Fail("copy", from, error.message());
}

void TNewFolder::CopyFolder(const std::string& name, const fs::path& from) {
  // FilesUnder gives sorted names relative to From, with '/' between parts; an empty Name puts
  // them at the top of the new folder.
  for (const std::string& file : FilesUnder(from)) {
    Copy(name.empty() ? file : name + "/" + file, from / PathFromUtf8(file));
  }
}

void TNewFolder::Commit() {
  // rename() would put a folder over an empty one that appeared meanwhile: asked again first.
  CheckFree(final_);
  std::error_code error;
  fs::rename(work_, final_, error);
  if (error) Fail("make", final_, error.message());
  // Set only after the rename, so a failed rename still lets the destructor remove the work
  // folder.
  committed_ = true;
}

// --- TNewZip -----------------------------------------------------------------------------------

TNewZip::TNewZip(const fs::path& zip) : path_(zip) {
  CheckFree(zip);
  // libzip writes nothing before Commit; whether the folder takes a file is found out now, with
  // a file of our own that goes again at once.
  for (int n = 1;; ++n) {
    const fs::path probe = PartName(zip, n);
    std::error_code error;
    // A probe name that is taken is skipped rather than removed, so nothing of the user's is
    // touched.
    if (fs::symlink_status(probe, error).type() != fs::file_type::not_found) {
      if (n == 1000) Fail("write", zip, "too many unfinished files beside it");
      continue;
    }
    std::ofstream out(probe, std::ios::binary);
    if (!out) Fail("write", zip, std::generic_category().message(errno != 0 ? errno : EACCES));
    out.close();
    fs::remove(probe, error);
    break;
  }
  std::string problem;
  const TZipLibrary* library = LoadZipLibrary(&problem);
  if (library == nullptr) Fail("write", zip, "the zip writer cannot be loaded: " + problem);
  int error = 0;
  // ZIP_EXCL makes libzip fail rather than open a file that appeared since CheckFree.
  zip_ = Zip().zip_open(Utf8FromPath(zip).c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (zip_ == nullptr) {
    zip_error_t reason;
    Zip().zip_error_init_with_code(&reason, error);
    const std::string why = Zip().zip_error_strerror(&reason);
    Zip().zip_error_fini(&reason);
    Fail("write", zip, why);
  }
}

TNewZip::~TNewZip() {
  if (zip_ != nullptr) Zip().zip_discard(static_cast<zip_t*>(zip_));
}

void TNewZip::AddSource(const std::string& name, void* source) {
  CheckInsideName(name);
  auto* zip = static_cast<zip_t*>(zip_);
  const zip_int64_t index =
      Zip().zip_file_add(zip, name.c_str(), static_cast<zip_source_t*>(source), ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip takes over the source only when adding succeeds, so on failure it is freed here.
    Zip().zip_source_free(static_cast<zip_source_t*>(source));
    Fail("add \"" + Utf8ToCp932(name) + "\" to", path_, Zip().zip_strerror(zip));
  }
  Zip().zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
}

void TNewZip::Add(const std::string& name, std::vector<uint8_t> bytes) {
  // zip_source_buffer with 0 for freep does not own the bytes, and zip_close reads them only at
  // Commit, so they are kept here until then. Moving a vector into held_ keeps its data pointer
  // valid even when held_ reallocates.
  held_.push_back(std::move(bytes));
  const std::vector<uint8_t>& kept = held_.back();
  zip_source_t* source =
      Zip().zip_source_buffer(static_cast<zip_t*>(zip_), kept.data(), kept.size(), 0);
  if (source == nullptr) Fail("write", path_, Zip().zip_strerror(static_cast<zip_t*>(zip_)));
  AddSource(name, source);
}

void TNewZip::AddFile(const std::string& name, const fs::path& from) {
  std::error_code error;
  if (!fs::is_regular_file(from, error)) Fail("add", from, "it is no file");
  zip_source_t* source =
      Zip().zip_source_file(static_cast<zip_t*>(zip_), Utf8FromPath(from).c_str(), 0,
                            -1);  // -1: to its end
  if (source == nullptr) Fail("add", from, Zip().zip_strerror(static_cast<zip_t*>(zip_)));
  AddSource(name, source);
}

void TNewZip::AddFolder(const std::string& name, const fs::path& from) {
  for (const std::string& file : FilesUnder(from)) {
    AddFile(name.empty() ? file : name + "/" + file, from / PathFromUtf8(file));
  }
}

void TNewZip::Commit() {
  auto* zip = static_cast<zip_t*>(zip_);
  // Checked again just before zip_close, which is when the file is actually written.
  CheckFree(path_);
  if (Zip().zip_close(zip) != 0) {
    const std::string why = Zip().zip_strerror(zip);
    Fail("write", path_, why);  // the destructor discards what was begun
  }
  // Cleared so the destructor does not discard an archive that was written.
  zip_ = nullptr;
  held_.clear();
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // Links to folders are followed, so linked subfolders are listed as if they were real ones.
  fs::recursive_directory_iterator walk(folder, fs::directory_options::follow_directory_symlink,
                                        error);
  if (error) Fail("list the folder", folder, error.message());
  // An increment error is seen at the top of the next round, or after the loop when it ended the
  // walk.
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) Fail("list the folder", folder, error.message());
    if (walk->is_regular_file(error)) {
      const std::u8string name = walk->path().lexically_relative(folder).generic_u8string();
      files.emplace_back(name.begin(), name.end());
    }
  }
  if (error) Fail("list the folder", folder, error.message());
  // Sorted so the names come in the same order whatever order the system lists them in.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace platform
