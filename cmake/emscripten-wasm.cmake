# Building for the web with Debian's Emscripten (scripts/build-web). MORVI_WEB_DEPS is where the
# libraries built for the web are installed.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/node-for-wasm"
    CACHE FILEPATH "Runs programs built for the web under Node")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's linker runs its JavaScript optimizer under Node, which needs Debian's acorn
# (node-acorn, in /usr/share/nodejs): a Node not of Debian's packaging does not look there.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

if(MORVI_WEB_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${MORVI_WEB_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVI_WEB_DEPS)
