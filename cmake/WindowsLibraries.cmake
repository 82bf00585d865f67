# The libraries of the Windows build, built static by scripts/build-windows and found through the
# CMake files they install, and what running the tests under Wine needs.

find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(libjpeg-turbo CONFIG REQUIRED)
# libzip's CMake files name zlib's target without finding it (its static build needs zlib).
find_package(ZLIB REQUIRED)
find_package(libzip CONFIG REQUIRED)

set(MORVI_SYSTEM windows)
# The system's libraries by what they do, as the platform's libraries link them. libpng and
# libtiff come with SDL2_image's static library; there is no fontconfig or Xlib.
set(MORVI_PKG_SDL2 SDL2::SDL2-static)
set(MORVI_PKG_SDL2_TTF SDL2_ttf::SDL2_ttf-static)
set(MORVI_PKG_SDL2_IMAGE SDL2_image::SDL2_image-static)
set(MORVI_PKG_JPEG libjpeg-turbo::jpeg-static)
set(MORVI_PKG_PNG)
set(MORVI_PKG_TIFF)
set(MORVI_PKG_FONTCONFIG)
set(MORVI_PKG_MUSIC SDL2_mixer::SDL2_mixer-static winmm)
set(MORVI_PKG_X11)
# libzip built static: its header must not ask for a DLL's symbols.
set(MORVI_PKG_ZIP libzip::zip)
add_compile_definitions(ZIP_STATIC)
# FreeType (in SDL2_ttf's static library) and libtiff need zlib after them, but SDL2_image's
# interface puts it before them whenever a library of ours links pictures before text drawing:
# zlib goes last on every link line.
find_library(MORVI_ZLIB NAMES libz.a z REQUIRED)
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " ${MORVI_ZLIB}")

# Tests run under Wine, in a Wine prefix of the build's own (tests/windows/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine-run
    ${CMAKE_BINARY_DIR}/wine-prefix)

# A program for the desktop: no console window opens beside it (reports still reach a console
# it was started from, see platform/files/windows/ProgramFile.cpp).
set(MORVI_WINDOWS_SUBSYSTEM -mwindows)

# The unit tests set up their fixtures with a few POSIX calls; Windows gets stand-ins.
set(MORVI_TEST_COMPAT_HEADER ${PROJECT_SOURCE_DIR}/tests/windows/compat/PosixForTests.h)
set(MORVI_TEST_COMPAT_INCLUDE ${PROJECT_SOURCE_DIR}/tests/windows/compat)

# Test files that need what Windows does not have: Unix sockets and links in the file system.
set(MORVI_EXCLUDED_TESTS platform/files/tests/InputFileTest.cpp)

# Tests left out of the Windows run, each for a reason of the system, not of the code under test:
# - the MIDI library's tests drive its FluidSynth output with Debian's SoundFont (the Windows
#   output, SDL2_mixer with Timidity, is heard end to end by tests/windows/test_wine.py);
# - TextOutWithoutFonts hides fonts through fontconfig's FONTCONFIG_FILE;
# - the rest read Linux system files (/proc/self/mem, /proc/self/pagemap), make named pipes,
#   Unix sockets or symbolic links, rename the working folder (which Windows does not allow), or
#   expect '/' in the temporary folder's path that Windows writes with '\'.
set(MORVI_SKIPPED_TESTS_midi "*Midi*" "Changes/SoundFontChangeTest.*")
set(MORVI_SKIPPED_TESTS_canvas "TextOutWithoutFonts.*"
  "PictureLoad.FilesBeyondTheSizeLimitOrOfUnknownSizeAreRefusedUnread")
set(MORVI_SKIPPED_TESTS_files "TextFileTest.FailuresNameTheFile"
  "TextFileTest.SystemFilesOfUnknownSizeAreNotRead"
  "FileNamesTest.LinkToAMissingFileIsFoundUnderItsOwnName" "FileNamesTest.ListingCacheListsEachFolderOnce" "FileNamesTest.ResolvesEachRule"
  "UserPicturesFolderTest.*")
set(MORVI_SKIPPED_TESTS_script "LoadTest.UnreadableFileRaisesAndKeepsItsUnit")
set(MORVI_SKIPPED_TESTS_app "Cases/BadInputTest.EndsReportsAndGoesOnAsTheRulesSay/PictureIsASocket"
  "StoryDropTest.*" "StorySwitchTest.*")
set(MORVI_SKIPPED_TESTS_author "StoryCheckTest.NamesWhatIsThereWhenItIsNoFile"
  "StoryCheckTest.StoryFileThatIsNoFileOrBeyondItsLimits")
# The bookmark store's and the reader's settings' tests point the state folder at a scratch
# folder through XDG_STATE_HOME, which Windows does not read (its state is in %LOCALAPPDATA%,
# where tests/windows/test_wine.py finds the real program's bookmark): there they would share
# the user's folder. The pictures folder's tests read XDG's user-dirs.dirs under HOME; Windows
# asks the system for its Pictures folder instead.
set(MORVI_SKIPPED_TESTS_reader "BookmarkStoreTest.*" "ReaderSettingsFileTest.*")
