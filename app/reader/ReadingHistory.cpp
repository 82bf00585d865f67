/*
 * Keeps each shown line as a small entry that points by number into shared tables of pictures,
 * scenes (stacks of picture numbers) and music names, each paired with a map so that equal values
 * share one number. PictureLoaded and MusicChanged only record the story's current state.
 * LineShown folds a pending picture into the stack and appends an entry with the current numbers.
 * Back and Forward move only a cursor over the entries. Tables copies everything out, and Restore
 * checks such tables and then replaces everything with them.
 */
#include "app/reader/ReadingHistory.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

TReadingHistory::TReadingHistory(int32_t frameWidth, int32_t frameHeight)
    : frameWidth_(frameWidth), frameHeight_(frameHeight) {
  // Scene 0 (the empty stack) and music 0 ("") are the fixed starting numbers, and Restore rejects
  // tables that lack them.
  scenes_.emplace_back();  // scene 0: no picture yet
  sceneNumbers_[{}] = 0;
  music_.emplace_back();  // music 0: none
  musicNumbers_[""] = 0;
}

void TReadingHistory::PictureLoaded(const std::string& name, int32_t width, int32_t height,
                                    bool seeThrough) {
  // The picture only gets a number here; the stack changes at the next LineShown, so a picture
  // replaced before any line is shown never enters a scene.
  pictureLoaded_ = PictureNumber(TPictureRecord{name, width, height, seeThrough});
  pictureWaiting_ = true;
}

void TReadingHistory::MusicChanged(const std::string& name) {
  const auto found = musicNumbers_.find(name);
  if (found != musicNumbers_.end()) {
    musicNow_ = found->second;
    return;
  }
  // A story has fewer #midi lines than this; should numbers run out, the piece is not kept.
  if (music_.size() > std::numeric_limits<uint16_t>::max()) return;
  musicNow_ = static_cast<uint16_t>(music_.size());
  music_.push_back(name);
  musicNumbers_[name] = musicNow_;
}

void TReadingHistory::LineShown(int32_t line) {
  if (pictureWaiting_) {
    pictureWaiting_ = false;
    // Reloading the picture already on top changes nothing. Otherwise the pictures it covers leave
    // the stack: for example, an opaque 800x600 picture in an 800x600 frame removes a 400x300 one
    // below it.
    if (stack_.empty() || stack_.back() != pictureLoaded_) {
      std::erase_if(stack_, [&](uint32_t below) { return Covers(pictureLoaded_, below); });
      stack_.push_back(pictureLoaded_);
      sceneNow_ = SceneNumber(stack_);
    }
  }
  entries_.push_back(THistoryEntry{static_cast<uint16_t>(line), musicNow_, sceneNow_});
  if (entries_.size() > MaxEntries) entries_.pop_front();
  // The cursor jumps to the newest entry even when the reader had gone back. Because it is set
  // after the trim, it stays in range.
  cursor_ = entries_.size() - 1;
}

void TReadingHistory::BeginAt(const std::vector<TPictureRecord>& stack, const std::string& music) {
  stack_.clear();
  for (const TPictureRecord& picture : stack) stack_.push_back(PictureNumber(picture));
  sceneNow_ = SceneNumber(stack_);
  pictureWaiting_ = false;
  MusicChanged(music);
}

bool TReadingHistory::Back() {
  if (entries_.empty() || cursor_ == 0) return false;
  --cursor_;
  return true;
}

bool TReadingHistory::Forward() {
  if (AtNewest()) return false;
  ++cursor_;
  return true;
}

// The record is a map key, so it is erased and reinserted under its new value; its number stays
// the same.
void TReadingHistory::SetSeeThrough(uint32_t picture, bool seeThrough) {
  TPictureRecord& record = pictures_[picture];
  if (record.SeeThrough == seeThrough) return;
  pictureNumbers_.erase(record);
  record.SeeThrough = seeThrough;
  pictureNumbers_.emplace(record, picture);
}

bool TReadingHistory::Covers(uint32_t upper, uint32_t lower) const {
  // Pictures share their top-left corner, so one covers another when it reaches at least as
  // far right and down within the frame.
  const auto& a = pictures_[upper];
  const auto& b = pictures_[lower];
  // A see-through picture covers nothing, so everything under it stays in the stack.
  if (a.SeeThrough) return false;
  // Sizes are clamped to the frame first: in a 640x480 frame, a 1024x768 picture and a 640x480 one
  // each cover the other.
  return std::min(a.Width, frameWidth_) >= std::min(b.Width, frameWidth_) &&
         std::min(a.Height, frameHeight_) >= std::min(b.Height, frameHeight_);
}

uint32_t TReadingHistory::PictureNumber(const TPictureRecord& picture) {
  const auto [at, added] =
      pictureNumbers_.emplace(picture, static_cast<uint32_t>(pictures_.size()));
  if (added) pictures_.push_back(picture);
  return at->second;
}

uint32_t TReadingHistory::SceneNumber(const std::vector<uint32_t>& stack) {
  const auto [at, added] = sceneNumbers_.emplace(stack, static_cast<uint32_t>(scenes_.size()));
  if (added) scenes_.push_back(stack);
  return at->second;
}

THistoryTables TReadingHistory::Tables() const {
  THistoryTables tables;
  tables.Pictures = pictures_;
  tables.Scenes = scenes_;
  tables.Music = music_;
  tables.Entries.assign(entries_.begin(), entries_.end());
  tables.Cursor = cursor_;
  return tables;
}

void TReadingHistory::Restore(const THistoryTables& tables) {
  const auto fail = [](const char* what) { throw std::invalid_argument(what); };
  // Every check runs before anything changes, so a throw leaves this history as it was.
  if (tables.Entries.empty() || tables.Entries.size() > MaxEntries) fail("no entries or too many");
  if (tables.Cursor >= tables.Entries.size()) fail("the cursor is past the last entry");
  if (tables.Music.empty() || !tables.Music[0].empty()) fail("music 0 must be none");
  // Up to 65536 names fit, which are numbers 0 to 65535.
  if (tables.Music.size() > std::numeric_limits<uint16_t>::max() + std::size_t{1}) {
    fail("too many pieces of music");
  }
  if (tables.Scenes.empty() || !tables.Scenes[0].empty()) fail("scene 0 must be empty");
  for (const auto& scene : tables.Scenes) {
    for (uint32_t picture : scene) {
      if (picture >= tables.Pictures.size()) fail("a scene names a picture that is not there");
    }
  }
  for (const THistoryEntry& entry : tables.Entries) {
    if (entry.Music >= tables.Music.size() || entry.Scene >= tables.Scenes.size()) {
      fail("an entry names music or a scene that is not there");
    }
  }

  TReadingHistory restored(frameWidth_, frameHeight_);
  restored.pictures_ = tables.Pictures;
  restored.scenes_ = tables.Scenes;
  restored.music_ = tables.Music;
  // The constructor's entries for scene 0 and music 0 are cleared because the loops below rebuild
  // every map from the tables.
  restored.pictureNumbers_.clear();
  restored.sceneNumbers_.clear();
  restored.musicNumbers_.clear();
  for (std::size_t i = 0; i < restored.pictures_.size(); ++i) {
    restored.pictureNumbers_.emplace(restored.pictures_[i], static_cast<uint32_t>(i));
  }
  for (std::size_t i = 0; i < restored.scenes_.size(); ++i) {
    restored.sceneNumbers_.emplace(restored.scenes_[i], static_cast<uint32_t>(i));
  }
  for (std::size_t i = 0; i < restored.music_.size(); ++i) {
    restored.musicNumbers_.emplace(restored.music_[i], static_cast<uint16_t>(i));
  }
  restored.entries_.assign(tables.Entries.begin(), tables.Entries.end());
  restored.cursor_ = tables.Cursor;
  // The story resumes from the newest entry, not from the cursor's entry, so the current scene and
  // music come from the newest one.
  const THistoryEntry& newest = restored.entries_.back();
  restored.sceneNow_ = newest.Scene;
  restored.stack_ = restored.scenes_[newest.Scene];
  restored.musicNow_ = newest.Music;
  *this = std::move(restored);
}
