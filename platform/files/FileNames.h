#pragma once
// Finding the file a story names.
//
// Stories are written on a system whose file names ignore case and separate folders with '\',
// in Shift-JIS. Here names are UTF-8 and case matters, so a story folder copied over as it was
// made ("DAT\Story.TXT", "#image BG.JPG" for a file saved as bg.jpg) would not play. Every file
// the program opens is looked up through ResolveFileName, which bridges both differences.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// How a name was found.
enum class TNameMatch {
  Exact,         // the name, converted to UTF-8, is the file's own name
  IgnoringCase,  // only a case-blind comparison of one or more of its parts found the file
  Missing,       // neither found anything
};

struct TResolvedName {
  std::string Path;  // UTF-8, '/' between parts; for a missing file the name as converted
  TNameMatch Match = TNameMatch::Missing;
};

// Looks up Name (Shift-JIS, '\' or '/' between parts, relative to the current folder unless it
// begins with a separator):
// 1. the name is cut into parts at '\' and '/' that are characters of their own (the second
//    byte of a two-byte character is no separator) and each part becomes UTF-8;
// 2. when the path so formed exists, it is the answer;
// 3. otherwise, part by part from the left, a part that does not exist as written is matched
//    against the entries of its folder with ASCII and full-width Latin letters compared
//    regardless of case; among several such entries the least in byte order wins, so the
//    answer never depends on the order in which the folder lists its entries.
// Bytes that are not Shift-JIS stay as they are. Never raises: a failed look-up is Missing. An
// entry that the case-blind search finds under the very name written (a link to a missing
// file, say, which does not "exist" when followed) is an Exact match.
TResolvedName ResolveFileName(std::string_view name);

// While one exists, ResolveFileName reads each folder's listing once and answers every later
// case-blind look-up in that folder from it. For tools that look up many names in one go
// (--check, --walk): without it a folder of 50,000 entries is read again for every name it
// does not hold. Listings are not refreshed, so entries made while it exists may be missed;
// the player itself, which looks names up one click at a time, uses none. At most one exists.
class TFolderListingCache {
 public:
  TFolderListingCache();
  ~TFolderListingCache();
  TFolderListingCache(const TFolderListingCache&) = delete;
  TFolderListingCache& operator=(const TFolderListingCache&) = delete;

  // How many folder listings have been read so far.
  std::size_t ListingsRead() const;

  struct TListings;

 private:
  std::unique_ptr<TListings> listings_;
};

// Name with ASCII letters and full-width Latin letters (U+FF21..U+FF3A) in lower case; every
// other byte unchanged. UTF-8 in, UTF-8 out.
std::string FoldFileNameCase(std::string_view utf8);

// A story's file name ("dat\story.txt") as the file system here knows it: every '\' that is a
// character of its own becomes '/', the Shift-JIS bytes become UTF-8, and a name that exists only
// in another case of letters is found (ResolveFileName).
std::string NativeFileName(std::string_view name);

// A file name as messages show it: '\' separators shown as '/', a NUL byte as "\0", still
// Shift-JIS like every other text above the platform layer.
std::string DisplayFileName(std::string_view name);

}  // namespace platform
