#include "platform/files/FileNames.h"

#include "platform/common/AsciiCase.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"

namespace platform {

namespace {

bool Exists(const std::string& path, bool wantFolder = false) {
  return ExistsAsWritten(path, wantFolder);
}

// The parts of a Shift-JIS name between its separators, in UTF-8. Empty parts (doubled or
// trailing separators) are left out, as the file system ignores them too.
std::vector<std::string> SplitName(std::string_view name) {
  TCp932Converter converter(TCp932Converter::TDirection::ToUtf8);
  std::vector<std::string> parts;
  std::size_t start = 0;
  const auto cut = [&](std::size_t end) {
    if (end > start) {
      parts.push_back(
          converter.Convert(name.substr(start, end - start), TCp932Converter::TInvalid::Keep));
    }
  };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = CharLength(name, i);
    if (length == 1 && (name[i] == '\\' || name[i] == '/')) {
      cut(i);
      start = i + 1;
    }
    i += length;
  }
  cut(name.size());
  return parts;
}

std::string Join(const std::string& folder, const std::string& part) {
  if (folder.empty()) return part;
  if (folder == "/") return folder + part;
  return folder + "/" + part;
}

// The entries of a folder, but "." and "..", grouped by their names with case folded; each
// group in byte order.
using TListing = std::map<std::string, std::vector<std::string>>;

TListing ReadListing(const std::string& folder) {
  TListing listing;
  for (std::string& name : FolderEntries(folder)) {
    listing[FoldFileNameCase(name)].push_back(std::move(name));
  }
  for (auto& [folded, names] : listing) std::sort(names.begin(), names.end());
  return listing;
}

TFolderListingCache::TListings* ActiveListings = nullptr;

}  // namespace

struct TFolderListingCache::TListings {
  std::map<std::string, TListing> folders;
};

namespace {

// The entry of Folder that equals Part when case is ignored; when Part must be a folder, only
// folders count. The least such entry in byte order, or nothing.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& part,
                                            bool wantFolder) {
  TListing read;
  const TListing* listing = nullptr;
  if (ActiveListings != nullptr) {
    auto found = ActiveListings->folders.find(folder);
    if (found == ActiveListings->folders.end()) {
      found = ActiveListings->folders.emplace(folder, ReadListing(folder)).first;
    }
    listing = &found->second;
  } else {
    read = ReadListing(folder);
    listing = &read;
  }
  const auto group = listing->find(FoldFileNameCase(part));
  if (group == listing->end()) return std::nullopt;
  for (const std::string& name : group->second) {
    if (!wantFolder || Exists(Join(folder, name), true)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string FoldFileNameCase(std::string_view utf8) {
  std::string folded(utf8);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    char& c = folded[i];
    if (IsAsciiLetter(c)) {
      c = AsciiLower(c);
    } else if (c == '\xEF' && i + 2 < folded.size() && folded[i + 1] == '\xBC') {
      // U+FF21..U+FF3A are EF BC A1..BA; their small forms U+FF41..U+FF5A are EF BD 81..9A.
      const auto last = static_cast<unsigned char>(folded[i + 2]);
      if (last >= 0xA1 && last <= 0xBA) {
        folded[i + 1] = '\xBD';
        folded[i + 2] = static_cast<char>(last - 0xA1 + 0x81);
      }
      i += 2;
    }
  }
  return folded;
}

TResolvedName ResolveFileName(std::string_view name) {
  const bool absolute = !name.empty() && (name.front() == '\\' || name.front() == '/');
  const std::vector<std::string> parts = SplitName(name);

  std::string exact = absolute ? "/" : "";
  for (const std::string& part : parts) exact = Join(exact, part);
  if (Exists(exact)) return {exact, TNameMatch::Exact};

  std::string found = absolute ? "/" : "";
  bool asWrittenAll = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    const std::string asWritten = Join(found, part);
    // "." and ".." have no case, and a part that exists as written is taken as it is.
    if (part == "." || part == ".." || Exists(asWritten, !last)) {
      found = asWritten;
      continue;
    }
    const std::optional<std::string> entry = FindIgnoringCase(found, part, !last);
    if (!entry) return {exact, TNameMatch::Missing};
    asWrittenAll = asWrittenAll && *entry == part;
    found = Join(found, *entry);
  }
  if (parts.empty()) return {found, TNameMatch::Missing};
  return {found, asWrittenAll ? TNameMatch::Exact : TNameMatch::IgnoringCase};
}

TFolderListingCache::TFolderListingCache() : listings_(std::make_unique<TListings>()) {
  if (ActiveListings != nullptr) throw std::logic_error("a folder listing cache exists already");
  ActiveListings = listings_.get();
}

TFolderListingCache::~TFolderListingCache() {
  ActiveListings = nullptr;
}

std::size_t TFolderListingCache::ListingsRead() const {
  return listings_->folders.size();
}

std::string NativeFileName(std::string_view name) {
  return ResolveFileName(name).Path;
}

std::string DisplayFileName(std::string_view name) {
  // A NUL byte would end the message wherever it is printed as a C string, cutting off the rest
  // of the name and the reason after it; it is shown as "\0" instead.
  return ReplaceAll(ReplaceAll(name, "\\", "/"), std::string_view("\0", 1), "\\0");
}

}  // namespace platform
