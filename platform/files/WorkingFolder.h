#pragma once
// Going back to the working folder of before, even when its path has changed meanwhile.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/StoryArchive.h"

namespace platform {

// Remembers the working folder by an open handle, and the story archive mounted then; the
// destructor returns to both unless Keep was called. A folder renamed or moved meanwhile is still
// the one returned to.
class TWorkingFolder {
 public:
  // Raises EInOutError when the working folder cannot be opened.
  TWorkingFolder();
  ~TWorkingFolder();
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

  // Makes Folder the working folder, with no archive mounted; raises EInOutError naming it
  // when that fails.
  static void Enter(const std::filesystem::path& folder);
  // Mounts Archive with Inside (a folder in it, "" for its top) as the story's folder: relative
  // names are looked up there from now on. The working folder of the file system stays.
  static void EnterArchive(std::shared_ptr<const TStoryArchive> archive, std::string inside);
  // Returns to the remembered folder and archive now; false when the folder cannot be entered.
  bool Return();
  // Stays where the program is now: the destructor goes nowhere.
  void Keep() { kept_ = true; }

 private:
  intptr_t handle_ = -1;  // the system's handle of the folder
  bool kept_ = false;
  TArchiveMount mount_ = MountedArchive();
};

}  // namespace platform
