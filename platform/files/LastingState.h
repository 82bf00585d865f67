#pragma once
// Keeping the state folder's files (StateFiles.h) beyond the program's run where the system
// does not by itself. On a disk there is nothing to do. In the web page the file system is in
// memory: the page loads the state folder from the browser's storage (IndexedDB) before the
// player starts, and each change is copied back to it from here.

namespace platform {

// The state files' code calls this after it wrote or removed a file of the state folder. It
// returns at once; in the page the copy is made in the background, and a copy that fails costs
// one line on the browser's console.
void StateFilesChanged();

}  // namespace platform
