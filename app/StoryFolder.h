#pragma once
// Finding a story folder: the folder that holds dat/story.txt.

#include <filesystem>
#include <optional>

// The story file in Folder as the player would open it there: dat/story.txt, found in any case
// of letters (DAT/Story.TXT). Something there that is no file (a folder, say) counts too: the
// player reports it when it starts. Nothing when there is none.
std::optional<std::filesystem::path> StoryFileIn(const std::filesystem::path& folder);

// The story folder that Path names: a story folder itself, its dat folder, or its story file.
// Nothing when Path is none of those.
std::optional<std::filesystem::path> StoryFolderOf(const std::filesystem::path& path);
