#include "app/author/StoryCheck.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/author/StoryFlow.h"
#include "app/author/StoryPlace.h"
#include "graphics/StoryPicture.h"
#include "graphics/UnitBmp.h"
#include "graphics/ZelkBmp.h"
#include "platform/canvas/Text.h"
#include "platform/common/AsciiCase.h"
#include "platform/common/Errors.h"
#include "platform/common/Printable.h"
#include "platform/common/Utf8.h"
#include "platform/components/Application.h"
#include "platform/files/FileNames.h"
#include "platform/files/InputFile.h"
#include "platform/files/TextFile.h"
#include "platform/midi/MidiLibrary.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"
#include "platform/text/ShiftJis.h"
#include "script/StoryFiles.h"

namespace {

// Text is written from x = 15 in a frame 320 pixels wide, 14 pixels high and italic.
constexpr int kTextRoom = kFrameWidth - 15;
constexpr int kTextHeight = 14;
// Beyond this many pixels the width of a line is not measured further.
constexpr int64_t kMeasuredRoom = 100 * kTextRoom;

enum class TSeverity { Error, Warning, Note };

struct TDiagnostic {
  int32_t Line;  // in the story file; 0 for the file as a whole
  TSeverity Severity;
  std::string Text;  // UTF-8
};

std::string Utf8(const std::string& shiftJis) {
  return platform::Cp932ToUtf8(shiftJis);
}

// The code points of UTF-8 text (which iconv made, so it is well formed).
std::vector<char32_t> CodePoints(const std::string& utf8) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const platform::TStep step = platform::Utf8At(utf8, i);
    points.push_back(step.Character);
    i += step.Length;
  }
  return points;
}

// Character as UTF-8, as reports show it whatever the story's encoding.
std::string Utf8Of(char32_t character) {
  if (character < 0x80) return std::string(1, static_cast<char>(character));
  constexpr unsigned kLead[] = {0, 0xC0, 0xE0, 0xF0};
  const int more = character < 0x800 ? 1 : character < 0x10000 ? 2 : 3;
  std::string utf8(1, static_cast<char>(kLead[more] | character >> (6 * more)));
  for (int k = more - 1; k >= 0; --k) {
    utf8 += static_cast<char>(0x80 | (character >> (6 * k) & 0x3F));
  }
  return utf8;
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// A long line is looked at in pieces of about this many bytes, each cut where a character
// begins, so that checking it takes memory for a piece and not for the line several times over.
constexpr std::size_t kPiece = 64 * 1024;

// Calls Visit(offset, piece) for consecutive pieces of Line, each ending on a character start.
template <class TVisit>
void ForEachPiece(const std::string& line, TVisit visit) {
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    // A character beyond Shift-JIS is never cut in two.
    at += platform::BeyondShiftJisAt(line, at) != 0 ? platform::kBeyondShiftJisSize
                                                    : platform::CharLength(line, at);
    if (at - start >= kPiece || at == line.size()) {
      if (!visit(start, std::string_view(line).substr(start, at - start))) return;
      start = at;
    }
  }
}

// Whether a name the story gives below dat/ leads out of the story's folder through "..":
// "../x" stays in the folder (it names the folder's own x), "../../x" leaves it.
bool LeavesStoryFolder(const std::string& name) {
  int depth = 1;  // inside dat/
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size();) {
    const bool end = i == name.size();
    const std::size_t length = end ? 1 : platform::CharLength(name, i);
    if (end || (length == 1 && (name[i] == '\\' || name[i] == '/'))) {
      const std::string_view part = std::string_view(name).substr(start, i - start);
      if (part == "..") {
        if (--depth < 0) return true;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      start = i + 1;
    }
    i += length;
  }
  return false;
}

// A name written as an absolute one: from the root, or from a drive as on Windows ("C:\x").
bool LooksAbsolute(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '\\' || name.front() == '/') return true;
  const auto letter = platform::IsAsciiLetter;
  return name.size() >= 3 && letter(name[0]) && name[1] == ':' &&
         (name[2] == '\\' || name[2] == '/');
}

// Words of other engines' scripts that authors bring along, with what this player has instead.
// While it lives, the application's notes go into Taken (the last one) instead of stderr.
class TNoteTaken {
 public:
  explicit TNoteTaken(std::string& taken) : before_(std::move(platform::Application.OnNote)) {
    platform::Application.OnNote = [&taken](const std::string& note) { taken = note; };
  }
  ~TNoteTaken() { platform::Application.OnNote = std::move(before_); }
  TNoteTaken(const TNoteTaken&) = delete;
  TNoteTaken& operator=(const TNoteTaken&) = delete;

 private:
  std::function<void(const std::string&)> before_;
};

struct TForeignWord {
  const char* Word;
  const char* Hint;
};
constexpr TForeignWord kForeignWords[] = {
    {"#music", "; for music write #midi"},
    {"#bgm", "; for music write #midi"},
    {"#mus", "; for music write #midi"},
    {"#play", "; for music write #midi"},
    {"#playbgm", "; for music write #midi"},
    {"#stop", "; #midi alone stops the music"},
    {"#stopbgm", "; #midi alone stops the music"},
    {"#bgmstop", "; #midi alone stops the music"},
    {"#img", "; for a picture write #image"},
    {"#pic", "; for a picture write #image"},
    {"#picture", "; for a picture write #image"},
    {"#bg", "; for a picture write #image"},
    {"#cg", "; for a picture write #image"},
    {"#show", "; for a picture write #image"},
    {"#scene", "; for a picture write #image"},
    {"#jump", "; to jump write #goto @label"},
    {"#jmp", "; to jump write #goto @label"},
    {"#call", "; to jump write #goto @label"},
    {"#label", "; a label is a line that begins with @, as @start"},
    {"#exit", "; to end the story write #end"},
    {"#quit", "; to end the story write #end"},
    {"#return", "; to end the story write #end"},
    {"#wait", ""},
    {"#delay", ""},
    {"#se", ""},
    {"#sound", ""},
    {"#voice", ""},
    {"#if", ""},
    {"#set", ""},
    {"#select", ""},
    {"#choice", ""},
    {"#menu", ""},
    {"#title", ""},
    {"#clear", ""},
    {"#cls", ""},
};

const TForeignWord* ForeignCommand(const std::string& folded) {
  for (const TForeignWord& word : kForeignWords) {
    if (folded == word.Word) return &word;
  }
  return nullptr;
}

// Edits (a letter left out, added, changed, or two neighbours swapped) from A to B.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

class TChecker {
 public:
  explicit TChecker(const TScriptUnit& unit)
      : unit_(unit), font_(kTextHeight, platform::fsItalic) {}

  // From: the index of the line --from starts reading at, when it is given. Then only what a
  // reading from there meets is reported: the lines it reaches, and the story file as a whole.
  std::vector<TDiagnostic> Run(std::optional<int32_t> from = std::nullopt) {
    // The stored copy of the last line (the last slot) is no line of the file.
    const int32_t lines = unit_.Count - 1;
    if (!font_.Valid()) {
      Warn(0, "no text font is available, so characters and widths of text are not checked");
    }
    CheckEncoding();
    for (int32_t i = 0; i < lines; ++i) CheckLine(i);
    CheckDuplicateLabels();
    if (!from) {
      FollowTheStory(0, -1);
      return std::move(diagnostics_);
    }
    const TPlaceState state = StateAt(unit_, *from);
    const std::vector<bool> reached =
        FollowTheStory(*from, state.Pictures.empty() ? -1 : state.Pictures.back());
    std::vector<TDiagnostic> kept;
    for (TDiagnostic& d : diagnostics_) {
      if (d.Line == 0 || (d.Line <= lines && reached[static_cast<std::size_t>(d.Line - 1)])) {
        kept.push_back(std::move(d));
      }
    }
    kept.push_back({0, TSeverity::Note,
                    "checked as read from line " + std::to_string(LineOf(*from)) +
                        ": what a reading from there does not meet is not reported"});
    return kept;
  }

 private:
  int32_t LineOf(int32_t index) const { return unit_.SourceLines[static_cast<std::size_t>(index)]; }
  const std::string& Stored(int32_t index) const {
    return unit_.Lines[static_cast<std::size_t>(index)];
  }
  void Error(int32_t line, std::string text) {
    diagnostics_.push_back({line, TSeverity::Error, std::move(text)});
  }
  void Warn(int32_t line, std::string text) {
    diagnostics_.push_back({line, TSeverity::Warning, std::move(text)});
  }
  void Note(int32_t line, std::string text) {
    diagnostics_.push_back({line, TSeverity::Note, std::move(text)});
  }

  bool Converted() const { return unit_.Encoding.Encoding != platform::TTextEncoding::ShiftJis; }

  // The encoding the story was found in, and what of it cannot be shown.
  void CheckEncoding() {
    const platform::TEncodingFound& found = unit_.Encoding;
    const std::string name = platform::EncodingName(found);
    if (found.Seems != platform::TSeemingEncoding::None) {
      // In place of the note on the encoding it is read in, which is not its own.
      const bool utf32 = found.Seems == platform::TSeemingEncoding::Utf32Le ||
                         found.Seems == platform::TSeemingEncoding::Utf32Be;
      Warn(0, "the story seems to be written in " + platform::SeemingEncodingName(found) +
                  ", which morvi " +
                  (utf32 ? "does not read" : "reads only with a byte-order mark") +
                  "; it is read as " + name + " and shows garbled: save it as UTF-8" +
                  (utf32 ? "" : ", or as UTF-16 with a byte-order mark"));
    } else if (found.Encoding == platform::TTextEncoding::Utf8) {
      Note(0, "the story is written in " + name);
    } else if (found.Encoding != platform::TTextEncoding::ShiftJis) {
      Warn(0, "the story is written in " + name +
                  "; morvi reads it, but players before it and most text tools (grep, diff) "
                  "do not: save it as UTF-8");
    }
    if (found.AlsoShiftJis) {
      Note(0,
           "the story is valid both as UTF-8 and as Shift-JIS, and is read as UTF-8; if it was "
           "written in Shift-JIS (half-width katakana alone can pass for UTF-8), add a line "
           "holding a kana, such as \"// あ\", and it is read as Shift-JIS");
    }
    if (found.NearlyUtf8) {
      Warn(static_cast<int32_t>(found.Utf8FailLine),
           "the story reads as UTF-8 but for column " + std::to_string(found.Utf8FailColumn) +
               " of this line (" + std::string(found.Utf8FailWhy) +
               "), so all of it is read as Shift-JIS and shows garbled: mend that place, or save "
               "the file with a byte-order mark");
    }
    for (const auto& [line, marks] : unit_.Marks) {
      std::string text;
      if (marks.Character != 0) {
        text = "U+" + Hex(static_cast<unsigned>(marks.Character), 4) + " (" +
               Utf8Of(marks.Character) + ") in column " + std::to_string(marks.Column) +
               " has no Shift-JIS form; it shows as a replacement mark";
      } else {
        std::string bytes;
        for (const char c : marks.Bytes) {
          bytes += (bytes.empty() ? "0x" : " 0x") + Hex(static_cast<unsigned char>(c), 2);
        }
        const bool one = marks.Bytes.size() == 1;
        text = (one ? "byte " : "bytes ") + bytes + " in column " + std::to_string(marks.Column) +
               (one ? " is" : " are") + " no character of " + name + " (" + std::string(marks.Why) +
               "); " + (one ? "it shows" : "they show") + " as a replacement mark";
      }
      if (marks.Count > 1) {
        text += "; so do " + std::to_string(marks.Count - 1) + " more on this line";
      }
      Warn(line, text);
    }
  }

  void CheckLine(int32_t index) {
    const std::string& line = Stored(index);
    const int32_t at = LineOf(index);
    TStringDynArray tokens;
    // In a converted story the only bytes that are no Shift-JIS are its marks, said above.
    if (!Converted()) CheckBytes(at, line);
    CheckCutAddress(at, line);
    switch (KindOfLine(line, tokens)) {
      case TLineKind::Goto:
        CheckGoto(at, tokens);
        break;
      case TLineKind::Image:
        if (tokens.size() < 2) {
          Error(at, Utf8(tokens[0]) + " needs a file name, e.g. #image bg.jpg");
        } else {
          CheckFile(at, tokens[1], true);
          CheckFurtherWords(at, tokens);
        }
        break;
      case TLineKind::Midi:
        // A bare #midi is no mistake: it stops the music.
        if (tokens.size() >= 2) {
          CheckFile(at, tokens[1], false);
          CheckFurtherWords(at, tokens);
        }
        break;
      case TLineKind::Text:
        CheckCommandLikeWord(at, tokens);
        CheckText(at, line);
        break;
      default:
        break;
    }
  }

  void CheckBytes(int32_t at, const std::string& line) {
    ForEachPiece(line, [&](std::size_t offset, std::string_view piece) {
      if (Utf8(std::string(piece)).find(platform::kUtf8Replacement) == std::string::npos) {
        return true;
      }
      for (std::size_t i = 0; i < piece.size(); i += platform::CharLength(piece, i)) {
        const std::string character(piece.substr(i, platform::CharLength(piece, i)));
        if (Utf8(character).find(platform::kUtf8Replacement) != std::string::npos) {
          Warn(at, "byte 0x" + Hex(static_cast<unsigned char>(piece[i]), 2) + " in column " +
                       std::to_string(offset + i + 1) +
                       " is not valid Shift-JIS (code page 932); it shows as a replacement mark");
          return false;
        }
      }
      return true;
    });
  }

  // A text line whose first word looks like a command: a typing error of one of this
  // program's, or a word of another engine's scripts. Either way the line is shown as text.
  void CheckCommandLikeWord(int32_t at, const TStringDynArray& tokens) {
    const std::string& word = tokens.front();
    if (word.size() < 2 || word.front() != '#') return;
    std::string folded = "#";
    for (const char c : word.substr(1)) {
      if (!platform::IsAsciiLetter(c)) return;
      folded += platform::AsciiLower(c);
    }
    const std::string shown = Utf8(word);
    if (const TForeignWord* foreign = ForeignCommand(folded)) {
      Warn(at, shown +
                   " is no command of this player but of other engines' scripts, so this "
                   "line is shown as text" +
                   foreign->Hint);
      return;
    }
    const char* nearest = nullptr;
    std::size_t distance = 3;  // no more than two edits away
    for (const char* command : {"#end", "#goto", "#image", "#midi"}) {
      const std::size_t edits = EditDistance(folded, command);
      if (edits < distance) {
        nearest = command;
        distance = edits;
      }
    }
    if (nearest != nullptr) {
      Warn(at,
           shown + " is no command, so this line is shown as text; did you mean " + nearest + "?");
    }
  }

  // A name ends at the first blank; what follows it on the line is not read.
  void CheckFurtherWords(int32_t at, const TStringDynArray& tokens) {
    if (tokens.size() < 3) return;
    std::string rest;
    for (std::size_t i = 2; i < tokens.size(); ++i) rest += (rest.empty() ? "" : " ") + tokens[i];
    Warn(at, "a name ends at its first blank, so this line names " + ShownName(DatFile(tokens[1])) +
                 " and \"" + Utf8(rest) +
                 "\" is not read (a file whose name holds blanks must be renamed)");
  }

  // "//" starts a comment anywhere, the "//" of a web address too.
  void CheckCutAddress(int32_t at, const std::string& line) {
    std::string tail;
    for (std::size_t i = line.size() - std::min<std::size_t>(line.size(), 6); i < line.size();
         ++i) {
      tail += platform::AsciiLower(line[i]);
    }
    for (const char* scheme : {"http:", "https:", "ftp:"}) {
      if (!tail.ends_with(scheme) || !CommentCutAt(at)) continue;
      Warn(at, "the \"//\" after " + std::string(scheme) +
                   " starts a comment, so the line ends there and shows as \"" + Utf8(line) +
                   "\" (no line can hold //: write the address without " + scheme + "//)");
      return;
    }
  }

  // Whether a comment was cut off line Line of the file, as the file holds it.
  bool CommentCutAt(int32_t line) {
    if (!rawLines_) {
      rawLines_.emplace();
      try {
        platform::TTextFileReader file(kStoryFile);
        file.DetectEncoding();
        std::string text;
        while (file.ReadLine(text)) rawLines_->push_back(text);
      } catch (const std::exception&) {
        // Read moments ago; if it cannot be read now, nothing is said of comments.
      }
    }
    const auto index = static_cast<std::size_t>(line - 1);
    if (index >= rawLines_->size()) return false;
    TStringDynArray pieces;
    Split((*rawLines_)[index], "//", pieces);
    return pieces.size() > 1;
  }

  void CheckGoto(int32_t at, const TStringDynArray& tokens) {
    const std::string word = Utf8(tokens[0]);
    if (tokens.size() < 2) {
      Error(at, word + " needs a label to jump to, e.g. #goto @start");
      return;
    }
    const std::string& target = tokens[1];
    if (target.front() != '@') {
      Error(at, word + " " + Utf8(target) +
                    ": the target is no label (labels begin with @); the line is passed over");
      return;
    }
    if (unit_.LabelLines.count(target) != 0) return;
    std::string text = word + " " + Utf8(target) + ": no line holds the label " + Utf8(target);
    // Labels are matched byte for byte; a label in another case is the likely meaning.
    const std::string folded = platform::FoldFileNameCase(target);
    for (const auto& [label, where] : unit_.LabelLines) {
      if (platform::FoldFileNameCase(label) == folded) {
        text += " (line " + std::to_string(LineOf(where.front())) + " has " + Utf8(label) +
                "; labels must match in case)";
        break;
      }
    }
    Error(at, text);
  }

  void CheckFile(int32_t at, const std::string& name, bool picture) {
    const std::string path = DatFile(name);
    const std::string shown = ShownName(path);
    if (LooksAbsolute(name)) {
      Warn(at, shown +
                   ": the name is written as an absolute one, but the player reads it "
                   "inside the story's dat folder");
    } else if (LeavesStoryFolder(name)) {
      Warn(at, shown +
                   ": the name leads out of the story folder; the player reads it there, "
                   "but it does not travel with the story when the folder is copied");
    }
    const platform::TResolvedName found = platform::ResolveFileName(path);
    if (found.Match == platform::TNameMatch::Missing) {
      Error(at, shown + ": no such file");
      return;
    }
    if (found.Match == platform::TNameMatch::IgnoringCase) {
      Warn(at, shown + " exists only as " + found.Path +
                   ", in other letter case: found here, but not on systems where case matters");
    }
    // A link to nothing, a folder, a pipe: named for what it is, and never opened.
    const std::string notAFile = platform::DescribeNonFile(found.Path);
    if (!notAFile.empty()) {
      Error(at, shown + " " + Utf8(notAFile));
      return;
    }
    // Each file is read once; the picture's reading also depends on the name's ending.
    const std::string key = (picture ? "p" : "m") + std::string(1, IsJpegName(name)) + found.Path;
    auto cached = findings_.find(key);
    if (cached == findings_.end()) {
      cached = findings_.emplace(key, picture ? ReadPicture(path) : ReadMidi(path)).first;
    }
    const TFileFinding& finding = cached->second;
    if (!finding.Problem.empty()) Error(at, finding.Problem);
    if (!finding.Note.empty()) Note(at, finding.Note);
    // What the player leaves out of a picture it shows, said once a file.
    if (!finding.LeftOut.empty() && leftOutReported_.insert(found.Path).second) {
      Warn(at, finding.LeftOut);
    }
    if (picture && finding.Problem.empty()) {
      pictureSizes_[at] = {finding.Width, finding.Height};
      // The frame is not scaled to the picture: what lies beyond it is never seen. Said once a
      // file, however many lines name it.
      if ((finding.Width > kFrameWidth || finding.Height > kFrameHeight) &&
          largeReported_.insert(found.Path).second) {
        Warn(at, shown + " (" + std::to_string(finding.Width) + " x " +
                     std::to_string(finding.Height) + ") is larger than the window's " +
                     std::to_string(kFrameWidth) + " x " + std::to_string(kFrameHeight) +
                     ", so only its top-left " +
                     std::to_string(std::min(finding.Width, kFrameWidth)) + " x " +
                     std::to_string(std::min(finding.Height, kFrameHeight)) +
                     " is shown (pictures are drawn at the top left, not scaled)");
      }
    }
  }

  // The engine reads names ending in ".jpg" or ".jpeg", exactly so, as JPEG.
  static char IsJpegName(const std::string& name) {
    const auto ends = [&](const std::string& ending) {
      return name.size() >= ending.size() && name.ends_with(ending);
    };
    return ends(".jpg") || ends(".jpeg") ? 'j' : 'b';
  }

  // What reading a file found: its problem (empty when it reads), a note about it, and for a
  // picture its size.
  struct TFileFinding {
    std::string Problem;
    std::string Note;
    std::string LeftOut;  // what the player would leave out of the picture it shows
    int Width = 0;
    int Height = 0;
  };

  // ".JPG" of "dat\\photo.JPG"; empty when the last part of the name has no dot.
  static std::string NameEnding(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t part = path.find_last_of("\\/");
    if (dot == std::string::npos || (part != std::string::npos && dot < part)) return "";
    return path.substr(dot);
  }

  // The kind of picture a name's ending stands for, in any case of letters.
  static platform::TPictureKind KindOfEnding(const std::string& ending) {
    const std::string folded = platform::AsciiLowerCase(ending);
    using platform::TPictureKind;
    const std::pair<const char*, TPictureKind> kinds[] = {
        {".bmp", TPictureKind::Bmp},   {".dib", TPictureKind::Bmp},   {".jpg", TPictureKind::Jpeg},
        {".jpeg", TPictureKind::Jpeg}, {".jpe", TPictureKind::Jpeg},  {".png", TPictureKind::Png},
        {".gif", TPictureKind::Gif},   {".webp", TPictureKind::WebP}, {".tif", TPictureKind::Tiff},
        {".tiff", TPictureKind::Tiff}, {".qoi", TPictureKind::Qoi},   {".pcx", TPictureKind::Pcx},
        {".ppm", TPictureKind::Pnm},   {".pgm", TPictureKind::Pnm},   {".pbm", TPictureKind::Pnm},
        {".pnm", TPictureKind::Pnm},
    };
    for (const auto& [name, kind] : kinds) {
      if (folded == name) return kind;
    }
    return TPictureKind::Unknown;
  }

  static TFileFinding ReadPicture(const std::string& path) {
    TFileFinding finding;
    try {
      // The reader's note of what it leaves out comes here rather than to stderr.
      const TNoteTaken taken(finding.LeftOut);
      TZelkBitmap picture;
      const TPictureRead read = LoadStoryPicture(picture, path);
      finding.Width = picture.Width();
      finding.Height = picture.Height();
      const std::string ending = NameEnding(path);
      const platform::TPictureKind named = KindOfEnding(ending);
      if (read.ByContent && named != platform::TPictureKind::Unknown && named != read.Kind) {
        finding.Note = ShownName(path) + " is a " + platform::KindName(read.Kind) +
                       " picture, though its name ends in " + ending +
                       "; morvi reads it by its content, a player that trusts the name would "
                       "not";
      }
    } catch (const std::exception& error) {
      finding.Problem = Utf8(error.what());
    }
    return finding;
  }

  static TFileFinding ReadMidi(const std::string& path) {
    const std::string problem = platform::MidiFileProblem(path);
    TFileFinding finding;
    if (!problem.empty()) finding.Problem = ShownName(path) + ": " + problem;
    return finding;
  }

  void CheckText(int32_t at, const std::string& line) {
    if (!font_.Valid()) return;
    std::vector<char32_t> missing;
    std::set<char32_t> seen;
    int64_t width = 0;
    // Drawing ends at a NUL byte, as C strings do. Once the pieces measured are far wider than
    // the room, the rest of a long line is not measured: that it is cut off is what counts.
    bool measuring = true;
    bool measuredAll = true;
    ForEachPiece(line, [&](std::size_t, std::string_view piece) {
      const std::string utf8 = Utf8(std::string(piece));
      for (const char32_t point : CodePoints(utf8)) {
        // Bytes that are not Shift-JIS are reported on their own; control bytes draw nothing.
        if (point == 0xFFFD || point < 0x20) continue;
        if (!font_.HasGlyph(point) && seen.insert(point).second) missing.push_back(point);
      }
      if (measuring && width > kMeasuredRoom) {
        measuring = false;
        measuredAll = false;
      }
      if (measuring) width += font_.TextWidth(utf8);
      measuring = measuring && utf8.find('\0') == std::string::npos;
      return true;
    });
    if (!missing.empty()) {
      std::string list;
      for (const char32_t point : missing) {
        if (!list.empty()) list += ", ";
        list += "U+" + Hex(static_cast<unsigned>(point), 4);
      }
      Warn(at, "the text font cannot draw " + list);
    }
    if (width > kTextRoom) {
      Warn(at, std::string(measuredAll ? "this line is " : "this line is more than ") +
                   std::to_string(width) + " pixels wide; the text has room for " +
                   std::to_string(kTextRoom) + ", so the rest is cut off");
    }
  }

  void CheckDuplicateLabels() {
    // Which line each #goto to a label reaches.
    std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> jumps;
    TStringDynArray tokens;
    for (int32_t i = 0; i + 1 < unit_.Count; ++i) {
      if (KindOfLine(Stored(i), tokens) == TLineKind::Goto && tokens.size() >= 2) {
        jumps[tokens[1]].emplace_back(i, TZelkScript::JumpTarget(unit_, i, tokens[1]));
      }
    }
    for (const auto& [label, where] : unit_.LabelLines) {
      // The last slot repeats the file's last line; it is no second definition.
      std::vector<int32_t> lines;
      for (const int32_t index : where) {
        if (index + 1 < unit_.Count) lines.push_back(index);
      }
      if (lines.size() < 2) continue;
      std::string text =
          "label " + Utf8(label) + " is defined " + std::to_string(lines.size()) + " times (lines";
      for (std::size_t k = 0; k < lines.size(); ++k) {
        text += (k == 0                  ? " "
                 : k + 1 == lines.size() ? " and "
                                         : ", ") +
                std::to_string(LineOf(lines[k]));
      }
      text += ")";
      const auto found = jumps.find(label);
      if (found == jumps.end()) {
        text += "; no #goto jumps to it";
      } else {
        for (const auto& [from, to] : found->second) {
          text += "; #goto on line " + std::to_string(LineOf(from)) + " reaches line " +
                  std::to_string(LineOf(to));
        }
      }
      Warn(LineOf(lines[1]), text);
    }
  }

  // Follows the story as clicks would, with the engine's rules (FollowClicks), from Start (0:
  // the story's beginning) with the picture of the #image line Drawn on screen (-1: none).
  // Returns which lines were reached; from the beginning it also reports those no path reaches.
  std::vector<bool> FollowTheStory(int32_t start, int32_t drawn) {
    struct TFollower : TClickVisitor {
      TChecker& checker;
      std::vector<bool> reached;
      std::vector<bool> loopReported;
      int shown = 0;
      int32_t drawn;
      int32_t loaded = -1;  // of the pictures a click loads only the last reaches the screen

      TFollower(TChecker& c, int32_t count, int32_t picture)
          : checker(c),
            reached(static_cast<std::size_t>(count), false),
            loopReported(static_cast<std::size_t>(count), false),
            drawn(picture) {}
      bool Fetching(int32_t index) override {
        reached[static_cast<std::size_t>(index)] = true;
        return true;
      }
      void Met(int32_t index, TLineKind kind, const TStringDynArray&) override {
        if (kind == TLineKind::Image && checker.pictureSizes_.count(checker.LineOf(index)) != 0) {
          loaded = index;
        }
        if (kind == TLineKind::Text) ++shown;
      }
      // The player reports the #goto that closed the loop and reads on after that line.
      void LoopClosed(int32_t gotoIndex) override {
        if (loopReported[static_cast<std::size_t>(gotoIndex)]) return;
        loopReported[static_cast<std::size_t>(gotoIndex)] = true;
        TStringDynArray tokens;
        KindOfLine(checker.Stored(gotoIndex), tokens);
        checker.Error(checker.LineOf(gotoIndex),
                      Utf8(tokens[0] + " " + tokens[1]) +
                          " goes round in a loop that never reaches a line of text; the player "
                          "reports an error here");
      }
      void ClickEnded() override {
        if (loaded < 0) return;
        if (drawn >= 0) checker.CheckPictureOrder(drawn, loaded);
        drawn = loaded;
        loaded = -1;
      }
    } follower(*this, unit_.Count, drawn);
    FollowClicks(unit_, start, follower);
    const int shown = follower.shown;
    std::vector<bool> reached = std::move(follower.reached);

    if (shown == 0)
      Warn(0, "no line of text is ever shown: the story ends before its first line of text");
    if (start == 0) ReportUnreached(reached);
    return reached;
  }

  // Pictures are drawn at the top-left over what was there: a smaller picture leaves the larger
  // one before it visible around it, where the frame shows it.
  void CheckPictureOrder(int32_t before, int32_t after) {
    const int32_t line = LineOf(after);
    if (!orderReported_.insert(line).second) return;
    const auto [oldWidth, oldHeight] = pictureSizes_.at(LineOf(before));
    const auto [newWidth, newHeight] = pictureSizes_.at(line);
    const int oldRight = std::min(oldWidth, kFrameWidth);
    const int oldBottom = std::min(oldHeight, kFrameHeight);
    std::vector<std::string> parts;
    if (oldRight > newWidth) {
      parts.push_back("columns " + std::to_string(newWidth) + " to " +
                      std::to_string(oldRight - 1));
    }
    if (oldBottom > newHeight) {
      parts.push_back("rows " + std::to_string(newHeight) + " to " + std::to_string(oldBottom - 1));
    }
    if (parts.empty()) return;
    TStringDynArray tokens;
    KindOfLine(Stored(before), tokens);
    const std::string old = ShownName(DatFile(tokens[1]));
    KindOfLine(Stored(after), tokens);
    Warn(line, ShownName(DatFile(tokens[1])) + " (" + std::to_string(newWidth) + " x " +
                   std::to_string(newHeight) + ") is drawn over " + old + " (" +
                   std::to_string(oldWidth) + " x " + std::to_string(oldHeight) + ", line " +
                   std::to_string(LineOf(before)) + "), which stays visible around it in " +
                   (parts.size() == 1 ? parts[0] : parts[0] + " and " + parts[1]) +
                   " (pictures are drawn at the top left over the one before)");
  }

  void ReportUnreached(const std::vector<bool>& reached) {
    const int32_t last = unit_.Count - 2;  // the file's last line
    TStringDynArray tokens;
    int32_t runFirst = -1;
    int32_t runLast = -1;
    const auto flush = [&] {
      if (runFirst < 0) return;
      if (runFirst == runLast) {
        Warn(LineOf(runFirst), "this line is never reached: no path through the story leads here");
      } else {
        Warn(LineOf(runFirst), "lines " + std::to_string(LineOf(runFirst)) + " to " +
                                   std::to_string(LineOf(runLast)) +
                                   " are never reached: no path through the story leads here");
      }
      runFirst = runLast = -1;
    };
    for (int32_t i = 0; i <= last; ++i) {
      const TLineKind kind = KindOfLine(Stored(i), tokens);
      if (reached[static_cast<std::size_t>(i)]) {
        flush();
        continue;
      }
      if (kind == TLineKind::Empty || kind == TLineKind::Label) continue;
      if (runFirst < 0) runFirst = i;
      runLast = i;
    }
    flush();

    if (last < 0 || !reached[static_cast<std::size_t>(last)]) return;
    switch (KindOfLine(Stored(last), tokens)) {
      case TLineKind::Text:
        Warn(LineOf(last),
             "the file's last line is never shown: reading it ends the story (add #end after it)");
        break;
      case TLineKind::Goto:
      case TLineKind::Image:
      case TLineKind::Midi:
        Warn(LineOf(last),
             "the file's last line is never carried out: reading it ends the story (add #end "
             "after it)");
        break;
      default:
        break;
    }
  }

  const TScriptUnit& unit_;
  platform::TTextFont font_;
  std::vector<TDiagnostic> diagnostics_;
  std::map<std::string, TFileFinding> findings_;      // per file read
  std::optional<std::vector<std::string>> rawLines_;  // the file's lines, comments and all
  std::set<int32_t> orderReported_;  // #image lines said to leave an older picture visible
  // The size of the picture each #image line loads (by source line), where it loads.
  std::map<int32_t, std::pair<int, int>> pictureSizes_;
  std::set<std::string> largeReported_;    // picture files said to be larger than the window
  std::set<std::string> leftOutReported_;  // picture files of which a part is left out
};

// Removes "Story:" with a line number and ": ", or "Story: ", from the front of a report and
// returns the line (0 for the file as a whole, or when the report names no place in Story).
int32_t TakePlace(const std::string& story, std::string& text) {
  if (!text.starts_with(story + ":")) return 0;
  std::size_t at = story.size() + 1;
  int32_t line = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && line < 100'000'000) {
    line = line * 10 + (text[at++] - '0');
  }
  if (at == story.size() + 1) line = 0;
  if (line > 0 && text.compare(at, 2, ": ") == 0) {
    text.erase(0, at + 2);
    return line;
  }
  if (text.compare(story.size() + 1, 1, " ") == 0) text.erase(0, story.size() + 2);
  return 0;
}

}  // namespace

TCheckResult CheckStory(std::ostream& out, const std::optional<TFromPlace>& from) {
  const std::string story = ShownName(kStoryFile);
  // Every folder is listed once, however many names the story looks up in it.
  platform::TFolderListingCache listings;
  std::vector<TDiagnostic> diagnostics;
  const platform::TResolvedName found = platform::ResolveFileName(kStoryFile);
  if (found.Match == platform::TNameMatch::IgnoringCase) {
    diagnostics.push_back({0, TSeverity::Warning,
                           "exists only as " + found.Path +
                               ", in other letter case: found here, but not on systems where "
                               "case matters"});
  }
  try {
    TZelkScript script(kStoryFile, false, TStoryEncoding::Detected);
    if (const TScriptUnit* unit = script.CurrentUnit()) {
      std::optional<int32_t> start;
      if (from) start = IndexOfPlace(*unit, *from);
      std::vector<TDiagnostic> more = TChecker(*unit).Run(start);
      diagnostics.insert(diagnostics.end(), more.begin(), more.end());
    } else {
      // Something that is there but is no file is named for what it is.
      const std::string notAFile = platform::DescribeNonFile(found.Path);
      diagnostics.push_back({0, TSeverity::Error,
                             notAFile.empty() ? "no story here: the file does not exist"
                                              : "no story here: " + story + " " + Utf8(notAFile)});
    }
  } catch (const EPlaceError& error) {
    diagnostics.push_back({0, TSeverity::Error, error.what()});  // UTF-8 already
  } catch (const platform::ERangeError&) {
    // The only range error of loading: a story longer than the line store.
    diagnostics.push_back({TScriptUnit::Slots, TSeverity::Error,
                           "the story is too long: a story may have at most " +
                               std::to_string(TScriptUnit::Slots - 1) +
                               " lines, and the player does not start"});
  } catch (const std::exception& error) {
    // "dat/story.txt:12: the line is too long...": the place goes where every report has it.
    std::string text = Utf8(error.what());
    const int32_t line = TakePlace(story, text);
    diagnostics.push_back({line, TSeverity::Error, text});
  }

  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [](const TDiagnostic& a, const TDiagnostic& b) { return a.Line < b.Line; });
  TCheckResult result;
  for (const TDiagnostic& d : diagnostics) {
    out << story;
    if (d.Line > 0) out << ':' << d.Line;
    if (d.Severity == TSeverity::Error) {
      out << ": error: ";
      ++result.Errors;
    } else if (d.Severity == TSeverity::Warning) {
      out << ": warning: ";
      ++result.Warnings;
    } else {
      out << ": note: ";
    }
    // Names, labels and lines come from the story: their control characters are escaped.
    out << platform::Printable(d.Text) << '\n';
  }
  const auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  if (result.Errors + result.Warnings == 0) {
    out << story << ": no problems found\n";
  } else {
    out << count(result.Errors, "error") << ", " << count(result.Warnings, "warning") << '\n';
  }
  return result;
}
