#include "platform/files/InputFile.h"

#include <algorithm>

#include "platform/common/Errors.h"
#include "platform/files/StoryArchive.h"
#include "platform/files/SystemFileSystem.h"
#include "platform/text/Cp932.h"

namespace platform {

std::optional<std::string> DescribeInArchive(const std::string& path) {
  const auto inside = PathInArchive(path);
  if (!inside) return std::nullopt;
  if (inside->Archive->KindOf(inside->Path) == TStoryArchive::TKind::Folder) {
    return "is a folder, not a file";
  }
  return "";
}

bool TInputFile::OpenInArchive(const std::string& nativePath) {
  const auto inside = PathInArchive(nativePath);
  if (!inside) return false;
  const TStoryArchive& archive = *inside->Archive;
  switch (archive.KindOf(inside->Path)) {
    case TStoryArchive::TKind::Missing:
      throw EInOutError(wording_.CannotOpen + "No such file or directory");
    case TStoryArchive::TKind::Folder:
      throw EInOutError(wording_.CannotOpen + "not a file");
    case TStoryArchive::TKind::File:
      break;
  }
  try {
    member_ = archive.OpenMember(inside->Path);
  } catch (const EInOutError& error) {
    throw EInOutError(wording_.CannotOpen + error.what());
  }
  size_ = archive.SizeOf(inside->Path);
  return true;
}

std::size_t TInputFile::ReadMember(void* buffer, std::size_t count) {
  std::size_t got = 0;
  try {
    got = member_->Read(buffer, count);
  } catch (const EInOutError& error) {
    throw EInOutError(wording_.CannotRead + error.what());
  }
  // libzip never inflates beyond the size the entry declared; this holds the promise of Size()
  // all the same.
  read_ += got;
  if (read_ > size_) throw EInOutError(wording_.CannotRead + "it inflates beyond its size");
  return got;
}

std::vector<uint8_t> TInputFile::ReadAll() {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size_ - std::min(read_, size_)));
  std::size_t have = 0;
  while (have < bytes.size()) {
    const std::size_t got = Read(bytes.data() + have, bytes.size() - have);
    if (got == 0) break;  // the file shrank since it was opened
    have += got;
  }
  bytes.resize(have);
  // Reading on shows a file that holds more than its size said; Read raises for it. A whole
  // block is asked for, since some system files refuse reads of odd lengths.
  uint8_t probe[4096];
  Read(probe, sizeof probe);
  return bytes;
}

}  // namespace platform
