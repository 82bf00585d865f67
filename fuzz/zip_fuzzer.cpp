// Zip bytes -> a story archive checked, mounted and read whole.
//
// A zip is refused with EInOutError or taken. One that is taken must hold only names that stay
// inside it (no empty part, ".", ".." or ':'; no separator within a listed name), its folders
// must list what KindOf finds, and every file in it must read, through the files library as the
// player reads story files, to at most the size it declared, failing (a broken checksum, broken
// deflate data) only with EInOutError. The names are then looked up in another case of letters
// and with '\' separators, as a story names them, and must find a file or folder.
//
// Limits are small (64 KiB an entry, 256 KiB together), so that an input that lies about its
// sizes cannot make a run slow; the checks against them are those of the full-sized limits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCommon.h"
#include "platform/common/Errors.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileSystem.h"
#include "platform/files/InputFile.h"
#include "platform/files/StoryArchive.h"
#include "platform/files/WorkingFolder.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

namespace {

using platform::TStoryArchive;

bool SafePart(const std::string& part) {
  return !part.empty() && part != "." && part != ".." &&
         part.find_first_of("/\\:") == std::string::npos && part.find('\0') == std::string::npos;
}

void Walk(const TStoryArchive& archive, const std::string& folder, std::size_t& files) {
  for (const std::string& name : platform::FolderEntries(folder)) {
    FUZZ_CHECK(SafePart(name));
    const std::string path = folder.empty() ? name : folder + "/" + name;
    const TStoryArchive::TKind kind = archive.KindOf(path);
    FUZZ_CHECK(kind != TStoryArchive::TKind::Missing);
    if (kind == TStoryArchive::TKind::Folder) {
      FUZZ_CHECK(platform::ExistsAsWritten(path, true));
      Walk(archive, path, files);
      continue;
    }
    ++files;
    FUZZ_CHECK(platform::IsRegularFile(path));
    try {
      platform::TInputFile file(path, {"", ""});
      FUZZ_CHECK(file.Size() == archive.SizeOf(path));
      const std::vector<uint8_t> bytes = file.ReadAll();
      FUZZ_CHECK(bytes.size() <= archive.SizeOf(path));
    } catch (const platform::EInOutError&) {
      // broken data: refused, as it should be
    }
    // As a story names it: Shift-JIS, '\' between parts, ASCII letters in upper case. A name
    // that Shift-JIS can hold must be found so.
    std::string written = platform::Utf8ToCp932(path);
    const bool lossless = platform::Cp932ToUtf8(written) == path;
    for (std::size_t i = 0; i < written.size(); i += platform::CharLength(written, i)) {
      char& c = written[i];
      if (platform::CharLength(written, i) != 1) continue;
      if (c == '/') c = '\\';
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const platform::TResolvedName found = platform::ResolveFileName(written);
    FUZZ_CHECK(!lossless || found.Match != platform::TNameMatch::Missing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TArchiveLimits limits;
  limits.ArchiveBytes = 1 << 20;
  limits.Entries = 1024;
  limits.EntryBytes = 64 << 10;
  limits.TotalBytes = 256 << 10;
  std::shared_ptr<const TStoryArchive> archive;
  try {
    archive = TStoryArchive::FromBytes(std::vector<uint8_t>(data, data + size), "fuzz.zip", limits);
  } catch (const platform::EInOutError&) {
    return 0;
  }
  platform::TWorkingFolder back;
  platform::TWorkingFolder::EnterArchive(archive, "");
  std::size_t files = 0;
  Walk(*archive, "", files);
  FUZZ_CHECK(files <= limits.Entries);
  return 0;
}
