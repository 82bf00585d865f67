# Shared build rules: warnings, sanitizers and the one-library-per-folder layout.

function(morvi_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string concatenation
  # ("text" + std::string), a false positive fixed in GCC 13 (GCC bug 105651), and, for the same
  # inlining, copies read or written out of bounds inside std::vector's insert and resize of
  # small vectors; all of them would stop the release build on correct code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overread
                                             -Wno-stringop-overflow)
  endif()
  if(MORVI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Test programs of a build for another system get what they need of POSIX there
# (MORVI_TEST_COMPAT_HEADER, MORVI_TEST_COMPAT_INCLUDE: see cmake/WindowsLibraries.cmake).
function(morvi_test_compat target)
  if(MORVI_TEST_COMPAT_HEADER)
    target_compile_options(${target} PRIVATE -include ${MORVI_TEST_COMPAT_HEADER})
    target_include_directories(${target} SYSTEM PRIVATE ${MORVI_TEST_COMPAT_INCLUDE})
  endif()
endfunction()

if(MORVI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzzing build instruments every library for coverage, so libFuzzer sees the paths an input
# takes through the code under test, not only through the harness.
if(MORVI_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# morvi_library(<name> [USES <targets...>] [PACKAGES <targets...>] [PUBLIC_PACKAGES <targets...>]
#               [TEST_DEPS <targets...>] [EXCLUDE <files...>] [SUBFOLDERS <folders...>])
# Builds every .cpp directly in the current folder into the static library morvi_<name>, and every
# .cpp in its tests/ folder into the GoogleTest executable <name>_tests. Sources are globbed so
# that adding a file needs no edit here; CONFIGURE_DEPENDS re-runs the glob on every build.
# SUBFOLDERS adds the .cpp files of those folders, and of their tests/ folders to the tests: the
# code of one operating system (linux, windows).
#
# Layers: USES names the project's libraries this one may use; PACKAGES the system libraries it
# links privately, PUBLIC_PACKAGES those its own headers include. Headers are found by their path
# from the project's top ("platform/text/Cp932.h"), but no target sees the whole tree: each
# library publishes only its own folder, through a folder of links in the build tree, so a file
# that includes a header of a library its target does not use fails to compile.
function(morvi_library name)
  cmake_parse_arguments(ARG "" "" "USES;PACKAGES;PUBLIC_PACKAGES;TEST_DEPS;EXCLUDE;SUBFOLDERS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_folders ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  foreach(sub ${ARG_SUBFOLDERS})
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
    list(APPEND test_folders ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests)
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  # A system's build may take files of another system's folder as they are
  # (MORVI_BORROWED_SOURCES, paths from the project's top: see cmake/WebLibraries.cmake).
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(borrowed ${MORVI_BORROWED_SOURCES})
    get_filename_component(borrowed_folder ${borrowed} DIRECTORY)
    get_filename_component(borrowed_library ${borrowed_folder} DIRECTORY)
    if(borrowed_library STREQUAL here)
      list(APPEND sources ${PROJECT_SOURCE_DIR}/${borrowed})
    endif()
  endforeach()
  set(lib morvi_${name})
  add_library(${lib} STATIC ${sources})
  morvi_publish_folder(${lib} PUBLIC)
  target_link_libraries(${lib} PUBLIC ${ARG_USES} ${ARG_PUBLIC_PACKAGES} PRIVATE ${ARG_PACKAGES})
  morvi_warnings(${lib})

  set(test_sources)
  foreach(test_folder ${test_folders})
    file(GLOB found CONFIGURE_DEPENDS ${test_folder}/*.cpp)
    list(APPEND test_sources ${found})
  endforeach()
  foreach(excluded ${MORVI_EXCLUDED_TESTS})
    list(REMOVE_ITEM test_sources ${PROJECT_SOURCE_DIR}/${excluded})
  endforeach()
  if(test_sources AND MORVI_UNIT_TESTS)
    set(tests ${name}_tests)
    add_executable(${tests} ${test_sources})
    target_link_libraries(${tests} PRIVATE ${lib} ${ARG_PACKAGES} ${ARG_TEST_DEPS} morvi_test_fixtures
                                           GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${tests} PRIVATE MORVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    morvi_warnings(${tests})
    morvi_test_compat(${tests})
    if(CMAKE_CROSSCOMPILING)
      # Under an emulator (Wine) starting a process costs a good part of a second: the whole
      # executable runs as one test.
      set(filter)
      if(MORVI_SKIPPED_TESTS_${name})
        list(JOIN MORVI_SKIPPED_TESTS_${name} ":" filter)
        set(filter "--gtest_filter=-${filter}")
      endif()
      add_test(NAME ${tests} COMMAND ${tests} --gtest_brief=1 ${filter})
      set_tests_properties(${tests} PROPERTIES LABELS ${name} TIMEOUT 900)
    else()
      gtest_discover_tests(${tests} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# morvi_publish_folder(<target> PUBLIC|INTERFACE)
# Makes the current source folder's headers visible to Target and to what links it, under their
# path from the project's top, and nothing else of the tree.
function(morvi_publish_folder target scope)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(stage ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${stage}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${stage}/${relative})
    file(REMOVE_RECURSE ${stage}/${relative})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${relative} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${stage})
endfunction()
