/*
 * Checks and serves a story's zip held whole in memory. FromBytes keeps the bytes, and Check walks
 * the zip's end record and central directory by itself, refusing the archive over sizes, names,
 * methods, overlapping data or limits. It then opens libzip over the same bytes and requires it to
 * list the same raw names in the same order. Check fills files_ and folders_, from which KindOf,
 * Entries and SizeOf answer without libzip; OpenMember returns a TArchiveMember that reads one
 * entry through libzip under the archive's lock_. One mount at a time is kept under MountLock, and
 * PathInArchive maps relative paths onto it.
 */
#include "platform/files/StoryArchive.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/common/AsciiCase.h"
#include "platform/common/Errors.h"
#include "platform/common/Utf8.h"
#include "platform/files/BytesInWords.h"
#include "platform/files/ZipLibrary.h"
#include "platform/text/Cp932.h"

namespace platform {

namespace {

// --- The zip's own records, read from its bytes ------------------------------------------------
// libzip reads, checks and inflates the entries; it does not say where each entry's data lies,
// nor whether its name was marked UTF-8, so the central directory is walked here as well, for
// the overlap check and the names.

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Bits of a record's general-purpose flags, and the only two methods Check accepts.
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

// One central-directory record, holding only the fields Check uses. RawName is the name's bytes as
// stored. The sizes and LocalOffset hold the 32-bit fields until ReadRecords widens saturated ones
// from the ZIP64 extra field.
struct TRecord {
  std::string RawName;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t LocalOffset = 0;
};

// Little-endian reads over bytes it only refers to, so it must not outlive them. Le checks no
// bounds, so callers keep each read inside the bytes, either by testing Has or by how they choose
// the offset. Has compares Count with what is left after At, so no sum can overflow. Example:
// bytes 0x34 0x12 at At give U16 0x1234.
class TBytes {
 public:
  explicit TBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Has(uint64_t at, uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  uint64_t Le(uint64_t at, int count) const {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
      value = value << 8 | bytes_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
    return value;
  }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(Le(at, 2)); }
  uint32_t U32(uint64_t at) const { return static_cast<uint32_t>(Le(at, 4)); }
  uint64_t U64(uint64_t at) const { return Le(at, 8); }
  std::string Text(uint64_t at, uint64_t count) const {
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
    return std::string(begin, begin + static_cast<std::ptrdiff_t>(count));
  }
  std::size_t Size() const { return bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
};

// Where the central directory lies and how many records it holds; nothing when the bytes hold no
// end record (no zip, or one cut short).
struct TDirectory {
  uint64_t Offset = 0;
  uint64_t Count = 0;
};

// Scans back from the last place a 22-byte end record can start, going at most 0xFFFF bytes
// further, and takes the first candidate whose comment length (at +20) makes it end exactly at the
// last byte. Example: in 100 bytes with no comment, candidates run from 78 down to 0, and the one
// at 78 ends at 78+22+0 = 100. Offset is read at +16 and Count at +10.
std::optional<TDirectory> FindDirectory(const TBytes& in) {
  if (in.Size() < 22) return std::nullopt;
  // The end record is the last 22 bytes, unless a comment of up to 65535 bytes follows it.
  const uint64_t last = in.Size() - 22;
  const uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  // At runs from last down to first inclusive; testing before decrementing keeps the unsigned At
  // from wrapping below zero.
  for (uint64_t at = last + 1; at-- > first;) {
    if (in.U32(at) != kEndSignature || at + 22 + in.U16(at + 20) != in.Size()) continue;
    TDirectory found{in.U32(at + 16), in.U16(at + 10)};
    // A saturated offset or count means the real values are in the ZIP64 end record, found through
    // the 20-byte locator just before this record. Its count (at +32) and offset (at +48) replace
    // both. A bad ZIP64 record gives nothing rather than trying an earlier candidate.
    if ((found.Offset == 0xFFFFFFFF || found.Count == 0xFFFF) && at >= 20 &&
        in.U32(at - 20) == kEnd64LocatorSignature) {
      const uint64_t end64 = in.U64(at - 20 + 8);
      if (!in.Has(end64, 56) || in.U32(end64) != kEnd64Signature) return std::nullopt;
      found = {in.U64(end64 + 48), in.U64(end64 + 32)};
    }
    return found;
  }
  return std::nullopt;
}

// The records of the central directory; Problem says why they cannot be read.
std::vector<TRecord> ReadRecords(const TBytes& in, const TDirectory& directory,
                                 const TArchiveLimits& limits, std::string& problem) {
  std::vector<TRecord> records;
  // The count is weighed before any record is read, so a huge claimed count costs no work.
  if (directory.Count > limits.Entries) {
    problem = "it has " + std::to_string(directory.Count) +
              " entries; a story's zip may have at most " + std::to_string(limits.Entries);
    return records;
  }
  uint64_t at = directory.Offset;
  for (uint64_t i = 0; i < directory.Count; ++i) {
    // A record is 46 fixed bytes, followed by its name, extra field and comment.
    if (!in.Has(at, 46) || in.U32(at) != kCentralSignature) {
      problem = "its list of entries is cut short or broken";
      return {};
    }
    TRecord record;
    record.Flags = in.U16(at + 8);
    record.Method = in.U16(at + 10);
    record.CompressedSize = in.U32(at + 20);
    record.Size = in.U32(at + 24);
    const uint16_t nameLength = in.U16(at + 28);
    const uint16_t extraLength = in.U16(at + 30);
    const uint16_t commentLength = in.U16(at + 32);
    record.LocalOffset = in.U32(at + 42);
    // The three lengths are summed in 64 bits and checked before any of them is read.
    if (!in.Has(at + 46, uint64_t{nameLength} + extraLength + commentLength)) {
      problem = "its list of entries is cut short or broken";
      return {};
    }
    if (nameLength > limits.NameBytes) {
      problem = "an entry's name is " + std::to_string(nameLength) + " bytes long; at most " +
                std::to_string(limits.NameBytes) + " are allowed";
      return {};
    }
    record.RawName = in.Text(at + 46, nameLength);
    // Sizes and the offset that do not fit 32 bits are in the ZIP64 extra field, in this order,
    // each only when its 32-bit field says so.
    for (uint64_t extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;) {
      const uint16_t id = in.U16(extra);
      const uint16_t length = in.U16(extra + 2);
      if (extra + 4 + length > at + 46 + nameLength + extraLength) break;
      if (id == 0x0001) {
        uint64_t field = extra + 4;
        for (uint64_t* value : {&record.Size, &record.CompressedSize, &record.LocalOffset}) {
          if (*value != 0xFFFFFFFF) continue;
          if (field + 8 > extra + 4 + length) break;
          *value = in.U64(field);
          field += 8;
        }
      }
      extra += 4 + uint64_t{length};
    }
    records.push_back(std::move(record));
    // Steps past the record's variable parts to the next record.
    at += 46 + uint64_t{nameLength} + extraLength + commentLength;
  }
  return records;
}

// --- Names -------------------------------------------------------------------------------------

bool IsUtf8(std::string_view text) {
  // Valid only when every step decodes; the first bad sequence answers false.
  for (std::size_t i = 0; i < text.size();) {
    const TStep step = Utf8At(text, i);
    if (step.Why != nullptr) return false;
    i += step.Length;
  }
  return true;
}

// The parts of a name as the file system here would have them (UTF-8), or why the name is
// refused. Empty parts and "." are dropped; a name that is a folder ends in a separator.
struct TName {
  std::vector<std::string> Parts;
  bool Folder = false;
  std::string Problem;
};

TName ReadName(const TRecord& record) {
  TName name;
  // The name is taken as UTF-8 when it is marked so or when it already decodes as UTF-8. Otherwise
  // it is read as CP932, keeping the bytes that do not convert. Splitting comes after this, so a
  // CP932 character whose second byte is 0x5C is not mistaken for a '\'.
  const std::string utf8 = (record.Flags & kFlagUtf8) != 0 || IsUtf8(record.RawName)
                               ? record.RawName
                               : TCp932Converter(TCp932Converter::TDirection::ToUtf8)
                                     .Convert(record.RawName, TCp932Converter::TInvalid::Keep);
  if (utf8.empty()) {
    name.Problem = "an entry has no name";
    return name;
  }
  if (utf8.find('\0') != std::string::npos) {
    name.Problem = "an entry's name holds a NUL byte";
    return name;
  }
  // In UTF-8 a '\' is always a character of its own: the bytes of longer characters are all
  // above 0x7F.
  if (utf8.front() == '/' || utf8.front() == '\\') {
    name.Problem = "the entry \"" + utf8 + "\" has an absolute name";
    return name;
  }
  name.Folder = utf8.back() == '/' || utf8.back() == '\\';
  std::size_t start = 0;
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    if (i < utf8.size() && utf8[i] != '/' && utf8[i] != '\\') continue;
    const std::string part = utf8.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      name.Problem = "the entry \"" + utf8 + "\" leads out of the zip with \"..\"";
      return name;
    }
    if (part.find(':') != std::string::npos) {
      // "C:", or a stream of Windows' file system ("a.txt:hidden").
      name.Problem = "the entry \"" + utf8 + "\" names a drive or a stream with ':'";
      return name;
    }
    name.Parts.push_back(part);
  }
  // For example "./" leaves no parts.
  if (name.Parts.empty()) name.Problem = "the entry \"" + utf8 + "\" names nothing";
  return name;
}

// The first Count parts are joined by '/'; Count 0 gives "", the key of the top folder. Example:
// parts a, b, c with Count 2 give "a/b".
std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += (i == 0 ? "" : "/") + parts[i];
  return path;
}

// libzip's functions; only called once an archive has passed Check, which loaded them.
const TZipLibrary& Zip() {
  return *LoadZipLibrary();
}

// Opens libzip's reader over Bytes (kept by the caller), checking each entry's local header
// against the central directory. Null with Problem set when it cannot.
zip_t* OpenReader(const std::vector<uint8_t>& bytes, std::string& problem) {
  const TZipLibrary* library = LoadZipLibrary(&problem);
  if (library == nullptr) {
    problem = "the zip reader cannot be loaded: " + problem;
    return nullptr;
  }
  const TZipLibrary& z = *library;
  zip_error_t error;
  z.zip_error_init(&error);
  // Flag 0 leaves the bytes owned by the caller, so they must stay in place while the reader
  // lives.
  zip_source_t* source = z.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* zip = nullptr;
  if (source != nullptr) {
    zip = z.zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // The source is freed here only when opening failed; otherwise the zip has taken it.
    if (zip == nullptr) z.zip_source_free(source);
  }
  // The message is read before zip_error_fini releases the error.
  if (zip == nullptr) problem = z.zip_error_strerror(&error);
  z.zip_error_fini(&error);
  return zip;
}

// The one mounted archive, read and replaced only under MountLock.
TArchiveMount Mounted;
std::mutex MountLock;

}  // namespace

// --- The archive -------------------------------------------------------------------------------

std::shared_ptr<const TStoryArchive> TStoryArchive::FromBytes(std::vector<uint8_t> bytes,
                                                              const std::string& shownName,
                                                              const TArchiveLimits& limits) {
  std::shared_ptr<TStoryArchive> archive(new TStoryArchive());
  archive->name_ = shownName;
  archive->bytes_ = std::move(bytes);
  // Check throws on a refused zip. The archive is then dropped by the shared pointer, with zip_
  // still null, so the destructor calls nothing in libzip.
  archive->Check(limits);
  return archive;
}

TStoryArchive::~TStoryArchive() {
  // zip_ is set only when Check has passed, so a refused archive never reaches libzip here;
  // zip_discard closes the archive without writing.
  if (zip_ != nullptr) Zip().zip_discard(static_cast<zip_t*>(zip_));
}

std::string TStoryArchive::Refused(const std::string& why) const {
  // The name and the reason are kept in UTF-8 and turned into Shift-JIS for the message.
  return "the story's zip \"" + Utf8ToCp932(name_) + "\" is refused: " + Utf8ToCp932(why);
}

void TStoryArchive::Check(const TArchiveLimits& limits) {
  // The size is weighed before any byte is parsed.
  if (bytes_.size() > limits.ArchiveBytes) {
    throw EInOutError(Refused("it is " + std::to_string(bytes_.size()) +
                              " bytes; a story's zip may have at most " +
                              BytesInWords(limits.ArchiveBytes)));
  }
  const TBytes in(bytes_);
  const std::optional<TDirectory> directory = FindDirectory(in);
  if (!directory) {
    // Bytes that begin like a zip but have no end record are told apart from bytes that are no zip
    // at all.
    const bool zipStart = bytes_.size() >= 4 && in.U32(0) == kLocalSignature;
    throw EInOutError(Refused(zipStart ? "it is cut short: its list of entries is missing"
                                       : "it is not a zip file"));
  }
  std::string problem;
  const std::vector<TRecord> records = ReadRecords(in, *directory, limits, problem);
  if (!problem.empty()) throw EInOutError(Refused(problem));

  // Each entry's data, from its local header to the end of its stored bytes, must lie before the
  // central directory and share no byte with another's.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  uint64_t total = 0;
  for (const TRecord& record : records) {
    // Each record is checked in turn: its name, encryption, method, claimed size, ratio, running
    // total, local header and data range, and then how its name fits with the names before it.
    TName name = ReadName(record);
    if (!name.Problem.empty()) throw EInOutError(Refused(name.Problem));
    const std::string path = Joined(name.Parts, name.Parts.size());
    if ((record.Flags & kFlagEncrypted) != 0) {
      throw EInOutError(Refused("\"" + path + "\" is encrypted; morvi plays no encrypted zip"));
    }
    if (record.Method != kMethodStored && record.Method != kMethodDeflate) {
      throw EInOutError(Refused("\"" + path + "\" is packed with method " +
                                std::to_string(record.Method) +
                                "; morvi reads entries stored or deflated only"));
    }
    if (record.Size > limits.EntryBytes) {
      throw EInOutError(Refused("\"" + path + "\" inflates to " + std::to_string(record.Size) +
                                " bytes; an entry may have at most " +
                                BytesInWords(limits.EntryBytes)));
    }
    // Stored data must be exactly as long as its size, and deflated data may claim at most
    // kMaxDeflateRatio times as much. The division rounds down, so with CompressedSize c any Size
    // below kMaxDeflateRatio × (c + 1) passes.
    const bool possible = record.Method == kMethodStored
                              ? record.Size == record.CompressedSize
                              : record.Size / kMaxDeflateRatio <= record.CompressedSize;
    if (!possible) {
      throw EInOutError(Refused("\"" + path + "\" says it inflates " +
                                std::to_string(record.CompressedSize) + " bytes to " +
                                std::to_string(record.Size) + ", which its method cannot"));
    }
    // The total adds up claimed sizes, so the limit holds before anything is inflated.
    total += record.Size;
    if (total > limits.TotalBytes) {
      throw EInOutError(Refused("its entries inflate to more than " +
                                BytesInWords(limits.TotalBytes) + " together"));
    }
    const uint64_t local = record.LocalOffset;
    if (!in.Has(local, 30) || in.U32(local) != kLocalSignature) {
      throw EInOutError(Refused("the data of \"" + path + "\" is missing or cut short"));
    }
    // Data starts after the 30-byte local header and its own name and extra field. Their lengths
    // (at +26 and +28) need not match the central record's.
    const uint64_t dataStart = local + 30 + in.U16(local + 26) + in.U16(local + 28);
    // Has is tested first, so the sum beside it stays within the bytes; the data must end at or
    // before the central directory.
    if (!in.Has(dataStart, record.CompressedSize) ||
        dataStart + record.CompressedSize > directory->Offset) {
      throw EInOutError(Refused("the data of \"" + path + "\" is missing or cut short"));
    }
    // Each span runs from the start of the local header to the end of the data, the end excluded.
    spans.emplace_back(local, dataStart + record.CompressedSize);

    // Folders are made for every part on an entry's way; a name may not be a file and a
    // folder, nor two entries share one name.
    for (std::size_t i = 0; i < name.Parts.size(); ++i) {
      const bool last = i + 1 == name.Parts.size();
      const std::string folder = Joined(name.Parts, i);
      const std::string here = Joined(name.Parts, i + 1);
      if ((last && !name.Folder) ? folders_.contains(here) : files_.contains(here)) {
        throw EInOutError(Refused("\"" + here + "\" is both a file and a folder"));
      }
      folders_[folder].insert(name.Parts[i]);
      if (!last || name.Folder) folders_[here];
    }
    if (!name.Folder) {
      if (files_.contains(path)) {
        throw EInOutError(Refused("two entries are named \"" + path + "\""));
      }
      // Index is the record's place in the central directory, which matches libzip's index once
      // the comparison below has passed.
      files_[path] = {static_cast<uint64_t>(&record - records.data()), record.Size};
    }
  }
  // The top folder exists even for a zip with no entries.
  folders_[""];
  // Once sorted by start, an overlap can only show between neighbours. Spans that merely touch,
  // where one ends at the next one's start, pass.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) {
      throw EInOutError(Refused("two of its entries share the same bytes, as zip bombs do"));
    }
  }

  // libzip reads the same directory: it must see the same entries, each with a local header
  // that agrees with it.
  zip_t* zip = OpenReader(bytes_, problem);
  if (zip == nullptr) throw EInOutError(Refused(problem));
  const zip_int64_t count = Zip().zip_get_num_entries(zip, 0);
  bool agrees = count >= 0 && static_cast<uint64_t>(count) == records.size();
  for (std::size_t i = 0; agrees && i < records.size(); ++i) {
    // ZIP_FL_ENC_RAW gives the name's bytes as stored, which compare with RawName whatever its
    // encoding.
    const char* raw = Zip().zip_get_name(zip, i, ZIP_FL_ENC_RAW);
    agrees = raw != nullptr && records[i].RawName == raw;
  }
  if (!agrees) {
    Zip().zip_discard(zip);
    throw EInOutError(Refused("its list of entries is inconsistent"));
  }
  // Only now is zip_ set: the destructor and every member rely on it being an opened, checked
  // reader.
  zip_ = zip;
}

// Paths are the keys Check built: UTF-8 with '/' between parts, no leading or trailing separator,
// and "" for the top.
TStoryArchive::TKind TStoryArchive::KindOf(const std::string& path) const {
  if (files_.contains(path)) return TKind::File;
  if (folders_.contains(path)) return TKind::Folder;
  return TKind::Missing;
}

// The names of the folder's immediate children, each once; none for a file or a missing folder.
std::vector<std::string> TStoryArchive::Entries(const std::string& path) const {
  const auto folder = folders_.find(path);
  if (folder == folders_.end()) return {};
  return {folder->second.begin(), folder->second.end()};
}

// The size claimed by the central directory. It is 0 for a folder or a missing path, the same as
// for an empty file.
uint64_t TStoryArchive::SizeOf(const std::string& path) const {
  const auto file = files_.find(path);
  return file == files_.end() ? 0 : file->second.Size;
}

std::unique_ptr<TArchiveMember> TStoryArchive::OpenMember(const std::string& path) const {
  const auto file = files_.find(path);
  if (file == files_.end()) {
    throw EInOutError("\"" + Utf8ToCp932(path) + "\" is no file in \"" + Utf8ToCp932(name_) + "\"");
  }
  // shared_from_this needs the archive to be owned by a shared pointer, which FromBytes ensures.
  // The member holds that pointer, so the zip outlives every open entry.
  return std::make_unique<TArchiveMember>(shared_from_this(), path, file->second.Index);
}

// --- One entry being read ----------------------------------------------------------------------

TArchiveMember::TArchiveMember(std::shared_ptr<const TStoryArchive> archive,
                               const std::string& path, uint64_t index)
    : archive_(std::move(archive)),
      failure_("\"" + Utf8ToCp932(path) + "\" in \"" + Utf8ToCp932(archive_->Name()) + "\": ") {
  // One zip_t serves every member, so each libzip call on it or on its files is made under the
  // archive's lock_.
  std::lock_guard lock(archive_->lock_);
  auto* zip = static_cast<zip_t*>(archive_->zip_);
  file_ = Zip().zip_fopen_index(zip, index, 0);
  if (file_ == nullptr) throw EInOutError(failure_ + Utf8ToCp932(Zip().zip_strerror(zip)));
}

TArchiveMember::~TArchiveMember() {
  std::lock_guard lock(archive_->lock_);
  // Closed under the same lock, while archive_ still keeps the zip open.
  Zip().zip_fclose(static_cast<zip_file_t*>(file_));
}

std::size_t TArchiveMember::Read(void* buffer, std::size_t count) {
  std::lock_guard lock(archive_->lock_);
  auto* file = static_cast<zip_file_t*>(file_);
  // Near the end it returns fewer bytes than asked, and 0 at the end. A negative count is an error
  // and raises.
  const zip_int64_t got = Zip().zip_fread(file, buffer, count);
  if (got < 0) throw EInOutError(failure_ + Utf8ToCp932(Zip().zip_file_strerror(file)));
  return static_cast<std::size_t>(got);
}

// --- Mounting ----------------------------------------------------------------------------------

TArchiveMount MountedArchive() {
  std::lock_guard lock(MountLock);
  // A copy, so the caller keeps the archive alive even if another mount replaces it meanwhile.
  return Mounted;
}

void SetMountedArchive(TArchiveMount mount) {
  std::lock_guard lock(MountLock);
  // The old mount's archive lives on while copies or open members still hold it.
  Mounted = std::move(mount);
}

std::optional<TArchivePath> PathInArchive(const std::string& path) {
  TArchiveMount mount = MountedArchive();
  if (!mount.Archive) return std::nullopt;
  // Absolute paths, whether rooted or with a drive letter, are left to the file system.
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // ".." removes only a part of Path itself, never one of Inside. Example: with Inside "story",
  // "img/../a.png" gives "story/a.png", and "" gives "story" itself.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A path climbing above the story's top is still answered by the archive, under a fixed
      // inside name, and not by the file system.
      if (parts.empty()) return TArchivePath{std::move(mount.Archive), "\x01"};
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string inside = std::move(mount.Inside);
  for (const std::string& part : parts) inside += (inside.empty() ? "" : "/") + part;
  return TArchivePath{std::move(mount.Archive), std::move(inside)};
}

bool IsArchiveName(const std::string& name) {
  // The ".zip" at the end is matched without regard to case, so "Story.ZIP" counts, and so does
  // ".zip" alone.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = AsciiLower(c);
  return tail == ".zip";
}

}  // namespace platform
