#pragma once
// The demo story, played when morvi is started where there is no story (from the desktop's menu
// or a file manager, say), so that a new reader sees something and learns how to go on.

#include <filesystem>
#include <optional>
#include <ostream>

// The demo's story folder for the program at Program: the installed one,
// <Program's folder>/../share/morvi/demo, wherever the tree was installed; or, for the program
// in the build tree BuildTree, SourceDemo. Nothing when neither holds a story.
std::optional<std::filesystem::path> FindDemoStory(const std::filesystem::path& program,
                                                   const std::filesystem::path& buildTree,
                                                   const std::filesystem::path& sourceDemo);

// For the player started with no folder: when the working folder holds no story and the demo is
// found, says so in one line on Err and returns the demo's folder; otherwise nothing.
std::optional<std::filesystem::path> DemoInsteadOfNoStory(std::ostream& err);
