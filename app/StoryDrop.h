#pragma once
// Stories dropped onto the main window: a story folder, its dat folder, its dat/story.txt or
// its .zip starts that story in the same window, in place of the one being read.

#include <filesystem>
#include <stdexcept>

#include "platform/components/DropFiles.h"
#include "shell/ZelkForm.h"

// A drop that names no story the player can open; the message says why, for the reader.
class EDropError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The story folder a drop names, or the story's zip (IsStoryArchive). Raises EDropError for more
// than one item, for text or anything else that is no file, and for a file or folder that is no
// story.
std::filesystem::path DroppedStoryFolder(const platform::TDroppedItems& items);

// Starts the story of a drop on Form. First the new story is tried as start-up would run it up
// to its first line, without touching the story on screen: when it cannot start, that error is
// raised (and reported as at start-up) and the story being read goes on where it was. Otherwise
// the story being read is torn down as closing the window would (its music stops) and the new
// one starts in its folder. Drops that come after the application was asked to end are ignored.
void OpenDroppedStory(TZelkForm& form, const platform::TDroppedItems& items);
