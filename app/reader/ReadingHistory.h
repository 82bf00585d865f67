#pragma once
// The history of shown lines, for going back and forward through what was read.
//
// Every line the story shows becomes one entry: which line of the story it is, the scene it
// stood on and the music that played. Going back and forward only moves through the entries;
// nothing of the story runs, so the reader sees again exactly the lines read, with the pictures
// and music they came with.
//
// The scene of an entry is the stack of pictures whose pixels were on screen with the line, the
// bottom one first: pictures are drawn at the top-left corner and a smaller picture leaves the
// larger one before it visible around it, so a picture stays in the stack until a later one
// covers all of it. Most stories use full-size pictures, and their stacks hold one picture.
//
// Entries are 8 bytes; pictures, scenes and names of music are kept once each and referred to by
// number. The oldest entries go once MaxEntries are kept.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// A picture as the story loaded it: the name after #image (Shift-JIS, as written), its size, and
// whether it has see-through parts (then it hides nothing under it).
struct TPictureRecord {
  std::string Name;
  int32_t Width = 0;
  int32_t Height = 0;
  bool SeeThrough = false;

  friend bool operator==(const TPictureRecord&, const TPictureRecord&) = default;
  // By name, then width, height and whether it is see-through. Spelled out: the C++ library of
  // the web build (libc++ 13) has no <=> for tuples or strings.
  friend std::strong_ordering operator<=>(const TPictureRecord& a, const TPictureRecord& b) {
    if (const int byName = a.Name.compare(b.Name); byName != 0) {
      return byName < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.Width != b.Width) return a.Width <=> b.Width;
    if (a.Height != b.Height) return a.Height <=> b.Height;
    return a.SeeThrough <=> b.SeeThrough;
  }
};

struct THistoryEntry {
  uint16_t Line = 0;   // index of the line in the story's line store
  uint16_t Music = 0;  // number of the piece that played; 0: none
  uint32_t Scene = 0;  // number of the picture stack on screen

  friend bool operator==(const THistoryEntry&, const THistoryEntry&) = default;
};

// Everything the history holds, in plain tables, for keeping it in a bookmark.
struct THistoryTables {
  std::vector<TPictureRecord> Pictures;
  std::vector<std::vector<uint32_t>> Scenes;  // picture numbers, the bottom one first
  std::vector<std::string> Music;             // element 0 is "" (no music)
  std::vector<THistoryEntry> Entries;         // the oldest first
  std::size_t Cursor = 0;                     // the entry on display
};

class TReadingHistory {
 public:
  static constexpr std::size_t MaxEntries = 100'000;

  // FrameWidth x FrameHeight is what the screen shows of a picture: larger pictures are cut.
  TReadingHistory(int32_t frameWidth, int32_t frameHeight);

  // What the story does, as it happens. A picture loaded shows from the next line on (pictures
  // loaded and replaced again before a line is shown are never seen and are not kept).
  void PictureLoaded(const std::string& name, int32_t width, int32_t height,
                     bool seeThrough = false);
  // Corrects whether a picture has see-through parts, when decoding it again finds otherwise
  // than its record (a bookmark does not keep it).
  void SetSeeThrough(uint32_t picture, bool seeThrough);
  // Name: the piece the story plays now; empty when it stopped the music.
  void MusicChanged(const std::string& name);
  // A line was shown: a new entry at the end, which becomes the one on display.
  void LineShown(int32_t line);
  // For a reading that begins somewhere in the story, before its first line is shown: Stack
  // (the bottom one first) is the scene on screen and Music the piece that plays.
  void BeginAt(const std::vector<TPictureRecord>& stack, const std::string& music);

  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  std::size_t Cursor() const { return cursor_; }
  bool AtNewest() const { return entries_.empty() || cursor_ + 1 == entries_.size(); }
  // The entry on display. Only when not Empty.
  const THistoryEntry& Current() const { return entries_[cursor_]; }
  // Entry I, the oldest kept 0. Only for I below Size.
  const THistoryEntry& Entry(std::size_t i) const { return entries_[i]; }
  // One entry back or forward; false (nothing moves) at the oldest or newest.
  bool Back();
  bool Forward();

  const std::vector<uint32_t>& ScenePictures(uint32_t scene) const { return scenes_[scene]; }
  const TPictureRecord& Picture(uint32_t picture) const { return pictures_[picture]; }
  // "" for number 0, no music.
  const std::string& MusicName(uint16_t music) const { return music_[music]; }
  // The numbers the story's current state has (what the next line shown will get).
  uint32_t SceneNow() const { return sceneNow_; }
  uint16_t MusicNow() const { return musicNow_; }

  THistoryTables Tables() const;
  // Replaces everything with Tables; the state of the story becomes that of the newest entry.
  // Raises std::invalid_argument when the tables do not fit together.
  void Restore(const THistoryTables& tables);

 private:
  uint32_t SceneNumber(const std::vector<uint32_t>& stack);
  uint32_t PictureNumber(const TPictureRecord& picture);
  // Whether the picture numbered Upper covers all of the one numbered Lower on screen.
  bool Covers(uint32_t upper, uint32_t lower) const;

  int32_t frameWidth_;
  int32_t frameHeight_;
  std::deque<THistoryEntry> entries_;
  std::size_t cursor_ = 0;

  std::vector<TPictureRecord> pictures_;
  std::map<TPictureRecord, uint32_t> pictureNumbers_;
  std::vector<std::vector<uint32_t>> scenes_;
  std::map<std::vector<uint32_t>, uint32_t> sceneNumbers_;
  std::vector<std::string> music_;
  std::map<std::string, uint16_t> musicNumbers_;

  std::vector<uint32_t> stack_;  // the scene now, as pictures
  uint32_t sceneNow_ = 0;
  uint16_t musicNow_ = 0;
  bool pictureWaiting_ = false;  // a picture was loaded since the last line
  uint32_t pictureLoaded_ = 0;
};
