# The libraries of the Windows build, built static by scripts/build-windows and found through the
# CMake files they install, and what running the tests under Wine needs.

find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(libjpeg-turbo CONFIG REQUIRED)

set(MORVI_PLATFORM_LIBRARIES
  SDL2::SDL2-static SDL2_ttf::SDL2_ttf-static SDL2_image::SDL2_image-static
  SDL2_mixer::SDL2_mixer-static libjpeg-turbo::jpeg-static winmm)

# Tests run under Wine, in a Wine prefix of the build's own (tests/windows/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine-run
    ${CMAKE_BINARY_DIR}/wine-prefix)

# A program for the desktop: no console window opens beside it (reports still reach a console
# it was started from, see platform/windows/ProgramFile.cpp).
set(MORVI_WINDOWS_SUBSYSTEM -mwindows)

# The unit tests set up their fixtures with a few POSIX calls; Windows gets stand-ins.
set(MORVI_TEST_COMPAT_HEADER ${PROJECT_SOURCE_DIR}/tests/windows/compat/PosixForTests.h)
set(MORVI_TEST_COMPAT_INCLUDE ${PROJECT_SOURCE_DIR}/tests/windows/compat)

# Test files that need what Windows does not have: Unix sockets and links in the file system.
set(MORVI_EXCLUDED_TESTS platform/tests/InputFileTest.cpp)

# Tests left out of the Windows run, each for a reason of the system, not of the code under test:
# - the MIDI library's tests drive its FluidSynth output with Debian's SoundFont (the Windows
#   output, SDL2_mixer with Timidity, is heard end to end by tests/windows/test_wine.py);
# - TextOutWithoutFonts hides fonts through fontconfig's FONTCONFIG_FILE;
# - the rest read Linux system files (/proc/self/mem, /proc/self/pagemap), make named pipes,
#   Unix sockets or symbolic links, rename the working folder (which Windows does not allow), or
#   expect '/' in the temporary folder's path that Windows writes with '\'.
set(MORVI_SKIPPED_TESTS_platform "*Midi*" "TextOutWithoutFonts.*" "TextFileTest.FailuresNameTheFile"
  "TextFileTest.SystemFilesOfUnknownSizeAreNotRead"
  "PictureLoad.FilesBeyondTheSizeLimitOrOfUnknownSizeAreRefusedUnread"
  "FileNamesTest.LinkToAMissingFileIsFoundUnderItsOwnName" "FileNamesTest.ListingCacheListsEachFolderOnce" "FileNamesTest.ResolvesEachRule")
set(MORVI_SKIPPED_TESTS_script "LoadTest.UnreadableFileRaisesAndKeepsItsUnit")
set(MORVI_SKIPPED_TESTS_app "StoryCheckTest.NamesWhatIsThereWhenItIsNoFile"
  "Cases/BadInputTest.EndsReportsAndGoesOnAsTheRulesSay/PictureIsASocket"
  "StoryCheckTest.StoryFileThatIsNoFileOrBeyondItsLimits" "StoryDropTest.*" "StorySwitchTest.*"
  "BookmarkStoreTest.AFullDiskLeavesTheOldBookmarkWhole")
