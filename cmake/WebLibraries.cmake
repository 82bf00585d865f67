# The libraries of the web build, built static for WebAssembly by scripts/build-web and found
# through the CMake files they install, and how the player is linked for the page.

# Ours, named: Emscripten's system root, searched first, holds an SDL2 configuration that asks
# for its port of SDL2 (-sUSE_SDL=2), which downloads.
foreach(package SDL2 SDL2_ttf SDL2_image libjpeg-turbo)
  set(${package}_DIR "${MORVI_WEB_DEPS}/lib/cmake/${package}" CACHE PATH "" FORCE)
endforeach()
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(libjpeg-turbo CONFIG REQUIRED)

# The player reports through C++ exceptions: Emscripten catches them only when asked to
# (JavaScript's own unwinding, which ASYNCIFY works with).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(MORVI_SYSTEM web)
# What the browser does as Linux does, through Emscripten's POSIX layer over the page's file
# system in memory: those files of linux/ are built as they are, beside the web/ folders' own;
# libzip, SDL2_image and libtiff are linked, as on Windows. Code page 932 is not among them:
# Emscripten's iconv has none (platform/text/web/).
set(MORVI_BORROWED_SOURCES
  platform/files/linux/FileSystem.cpp platform/files/linux/InputFile.cpp
  platform/files/linux/StateFiles.cpp platform/files/linux/UserFolders.cpp
  platform/files/linux/WorkingFolder.cpp platform/files/windows/ZipLibrary.cpp
  platform/pictures/windows/PictureLibraries.cpp)

set(MORVI_PKG_SDL2 SDL2::SDL2-static)
set(MORVI_PKG_SDL2_TTF SDL2_ttf::SDL2_ttf-static)
set(MORVI_PKG_SDL2_IMAGE SDL2_image::SDL2_image-static)
set(MORVI_PKG_JPEG libjpeg-turbo::jpeg-static)
set(MORVI_PKG_PNG)   # libpng and libtiff come with SDL2_image's static library
set(MORVI_PKG_TIFF)
set(MORVI_PKG_FONTCONFIG)
set(MORVI_PKG_MUSIC)
set(MORVI_PKG_X11)
find_package(libzip REQUIRED CONFIG)
set(MORVI_PKG_ZIP libzip::zip)
# FreeType and libtiff need zlib after them: zlib goes last on every link line.
find_library(MORVI_ZLIB NAMES libz.a z REQUIRED)
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " ${MORVI_ZLIB}")

# morvi_web_program(<target> [SITE <folder>] [STORY <file>@<path>...]): the player as the page
# runs it, in SITE (${CMAKE_BINARY_DIR}/site): morvi.js and morvi.wasm, the story the page plays
# and the font packed into morvi.data (the page's file system in memory, where an installed copy
# has them), and our own index.html (Emscripten's generated page fails at -O2). The story is the
# demo, or the files STORY names, packed at their paths under the demo's folder (a test's page).
# - ASYNCIFY lets the player's own frame loop run as it is: where it waits (SDL_Delay in SDL's
#   wait for events) the program is suspended and the browser runs until the time is up.
# - The page's JavaScript reaches the player's file system, its run dependencies and one C
#   function of its own (see app/web/index.html).
# - SDL2 built from its source wants two of Emscripten's JavaScript functions, which
#   Emscripten's own port of it pulls in (cmake/web-library-functions.txt: their names begin
#   with '$', which a command line would expand): without them opening audio never returns.
set(MORVI_WEB_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(MORVI_WEB_DEMO /usr/share/morvi/demo)
function(morvi_web_program target)
  cmake_parse_arguments(ARG "" "SITE" "STORY" ${ARGN})
  set(site ${CMAKE_BINARY_DIR}/site)
  if(ARG_SITE)
    set(site ${ARG_SITE})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site} OUTPUT_NAME morvi
                                             SUFFIX .js)
  if(ARG_STORY)
    set(story_files)
    set(story_packs)
    foreach(pair ${ARG_STORY})
      string(REPLACE "@" ";" parts ${pair})
      list(GET parts 0 file)
      list(GET parts 1 path)
      list(APPEND story_files ${file})
      list(APPEND story_packs "SHELL:--preload-file ${file}@${MORVI_WEB_DEMO}/${path}")
    endforeach()
  else()
    file(GLOB_RECURSE story_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*)
    set(story_packs "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/demo@${MORVI_WEB_DEMO}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${story_files} ${MORVI_WEB_FONT}
    ${PROJECT_SOURCE_DIR}/cmake/web-library-functions.txt)
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=1
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/cmake/web-library-functions.txt"
    ${story_packs}
    "SHELL:--preload-file ${MORVI_WEB_FONT}@${MORVI_WEB_FONT}")
  # The state folder in IndexedDB (platform/files/web/StateFolder.js, run before the player);
  # what the page uses to put stories into the file system, start the player on one and hand it
  # another while it plays (platform/sdl/web/PageDrop.cpp).
  set(state_js ${PROJECT_SOURCE_DIR}/platform/files/web/StateFolder.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${state_js})
  target_link_options(${target} PRIVATE -lidbfs.js "SHELL:--pre-js ${state_js}"
    -sEXPORTED_FUNCTIONS=_main,_morvi_open_dropped
    -sEXPORTED_RUNTIME_METHODS=FS,ccall,addRunDependency,removeRunDependency)
  configure_file(${PROJECT_SOURCE_DIR}/app/web/index.html ${site}/index.html COPYONLY)
endfunction()
