#pragma once
// The fixture of tests that play a story in the main window on the headless backend: a story
// folder of its own as the working folder, a state folder of its own (bookmarks, settings),
// silent audio, the reader's options at their defaults, and the title the program gives.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/UnitCommon.h"
#include "app/UnitForm.h"
#include "app/reader/Reading.h"
#include "platform/components/Application.h"
#include "platform/components/HeadlessBackend.h"
#include "tests/fixtures/PictureFixtures.h"

class TStoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* state = std::getenv("XDG_STATE_HOME");
    savedState = state != nullptr ? state : "";
    setenv("XDG_STATE_HOME", folder.File("state").c_str(), 1);
    backend = &platform::UseHeadlessBackend();
    previous = std::filesystem::current_path();
    title = platform::Application.Title;
    platform::Application.Title = "morvi";
    std::filesystem::create_directories(folder.File("story/dat"));
    std::filesystem::current_path(folder.File("story"));
    ReadingOptions = TReadingOptions{};
  }
  void TearDown() override {
    delete FormMain;
    FormMain = nullptr;
    TraceText = false;
    ReadingOptions = TReadingOptions{};
    platform::Application.Title = title;
    if (savedState.empty()) {
      unsetenv("XDG_STATE_HOME");
    } else {
      setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    }
    std::filesystem::current_path(previous);
  }

  static void WriteStory(const std::string& text) {
    std::ofstream("dat/story.txt", std::ios::binary | std::ios::trunc) << text;
  }

  fixtures::TScratchFolder folder;
  std::filesystem::path previous;
  std::string title;
  std::string savedState;
  platform::THeadlessBackend* backend = nullptr;
};
