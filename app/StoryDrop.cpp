#include "app/StoryDrop.h"

#include <string>
#include <system_error>

#include "app/StoryFolder.h"
#include "app/UnitCommon.h"
#include "graphics/UnitBmp.h"
#include "platform/components/Application.h"
#include "platform/files/Paths.h"
#include "platform/files/Utf8Path.h"
#include "platform/files/WorkingFolder.h"
#include "platform/text/Cp932.h"
#include "script/StoryFiles.h"
#include "script/ZelkScript.h"
#include "shell/ZelkTimer.h"

namespace fs = std::filesystem;

namespace {

// A path as messages show it: quoted, in Shift-JIS like every message above the platform layer.
std::string Shown(const fs::path& path) {
  return "\"" + platform::Utf8ToCp932(platform::Utf8FromPath(path)) + "\"";
}

// What start-up runs before the window is shown, done on the side: the story is read and its
// first step taken, loading the pictures it names into a picture of its own. Music is left out,
// as music never stops a start-up. Raises what start-up would raise.
void TryStartUp() {
  TZelkBitmap trial;
  TZelkBitmap* const shown = ImageBitmap;
  ImageBitmap = &trial;
  struct TPutBack {
    TZelkBitmap* Picture;
    ~TPutBack() { ImageBitmap = Picture; }
  } putBack{shown};

  TZelkScript script(kStoryFile, false, TStoryEncoding::Detected);
  script.SetLinesPerPage(1);
  script.SetPageHandler([](TStringDynArray) {});
  script.AddCommand("#midi", [](TStringDynArray) {});
  script.AddCommand("#image", OnImageCommand);
  // A story that ends in this step asks the application to end, as its real start will too.
  script.Step();
}

}  // namespace

fs::path DroppedStoryFolder(const platform::TDroppedItems& items) {
  const std::size_t count = items.Files.size() + items.Texts.size();
  if (count > 1) {
    throw EDropError(std::to_string(count) +
                     " things were dropped at once; drop one story folder at a time");
  }
  if (items.Files.empty()) {
    throw EDropError(
        "what was dropped is not a file or folder; drop a story folder (one that holds "
        "dat/story.txt) onto the window to read it");
  }
  const fs::path path = platform::PathFromUtf8(items.Files.front());
  const platform::TPathKind kind = platform::KindOfPath(path);
  if (kind == platform::TPathKind::Missing) throw EDropError(Shown(path) + " does not exist");
  if (IsStoryArchive(path)) return path;
  if (const auto folder = StoryFolderOf(path)) return *folder;
  if (kind == platform::TPathKind::Folder) {
    throw EDropError(Shown(path) + " holds no story: a story folder holds dat/story.txt");
  }
  throw EDropError(Shown(path) +
                   " is not a story; drop a story folder (one that holds dat/story.txt), its "
                   "dat folder or its story.txt");
}

void OpenDroppedStory(TZelkForm& form, const platform::TDroppedItems& items) {
  if (platform::Application.Terminated()) return;
  const fs::path folder = DroppedStoryFolder(items);

  platform::TWorkingFolder previous;
  if (IsStoryArchive(folder)) {
    EnterStoryArchive(folder);
  } else {
    platform::TWorkingFolder::Enter(folder);
  }
  TryStartUp();  // an error leaves the story being read as it is, and its folder the working one

  // The one point where one story gives way to the next, exactly as at the end and the start.
  FreeCommon();
  try {
    InitCommon(form);
    previous.Keep();
  } catch (...) {
    // Something changed since the trial. The story of before starts again from its beginning;
    // when even that fails, there is nothing left to show and the player ends.
    FreeCommon();
    try {
      if (!previous.Return()) throw;
      InitCommon(form);
    } catch (...) {
      FreeCommon();
      Threads.clear();  // RenderFrame has nothing left to draw
      platform::Application.Terminate();
    }
    throw;
  }
}
