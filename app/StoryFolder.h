#pragma once
// Finding a story folder: the folder that holds dat/story.txt, or a story packed as one .zip.

#include <filesystem>
#include <optional>

// The story file in Folder as the player would open it there: dat/story.txt, found in any case
// of letters (DAT/Story.TXT). Something there that is no file (a folder, say) counts too: the
// player reports it when it starts. Nothing when there is none.
std::optional<std::filesystem::path> StoryFileIn(const std::filesystem::path& folder);

// The story folder that Path names: a story folder itself, its dat folder, or its story file.
// Nothing when Path is none of those.
std::optional<std::filesystem::path> StoryFolderOf(const std::filesystem::path& path);

// True when Path names a story's zip: something that is no folder, whose name ends in ".zip" in
// any case of letters. Whether it is a zip is for EnterStoryArchive to find out.
bool IsStoryArchive(const std::filesystem::path& path);

// Opens the zip at Path and makes it the story's folder (TWorkingFolder::EnterArchive): its top
// when dat/story.txt is there in any case of letters; otherwise, when its top holds one folder
// alone (a zip made of a story folder), that folder. Raises EInOutError, naming the zip, when it
// cannot be read, is refused (StoryArchive.h) or holds no story; then nothing is mounted anew.
void EnterStoryArchive(const std::filesystem::path& path);
