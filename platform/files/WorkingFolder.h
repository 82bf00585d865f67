#pragma once
// Going back to the working folder of before, even when its path has changed meanwhile.

#include <cstdint>
#include <filesystem>

namespace platform {

// Remembers the working folder by an open handle; the destructor returns to it unless Keep was
// called. A folder renamed or moved meanwhile is still the one returned to.
class TWorkingFolder {
 public:
  // Raises EInOutError when the working folder cannot be opened.
  TWorkingFolder();
  ~TWorkingFolder();
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

  // Makes Folder the working folder; raises EInOutError naming it when that fails.
  static void Enter(const std::filesystem::path& folder);
  // Returns to the remembered folder now; false when that fails.
  bool Return();
  // Stays where the program is now: the destructor goes nowhere.
  void Keep() { kept_ = true; }

 private:
  intptr_t handle_ = -1;  // the system's handle of the folder
  bool kept_ = false;
};

}  // namespace platform
