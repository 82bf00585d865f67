#pragma once

#include <string>

// Libraries the program opens when a story first needs them (FluidSynth, libzip, SDL2_image), so
// that a story that never needs one never maps it. They are never closed: what they made (a
// synthesizer's threads, a mounted zip, a decoder's tables) may live until the program ends.

namespace platform {

// Opens File (a soname), or says why not in Problem and gives null.
void* OpenLibrary(const char* file, std::string& problem);

// The address of Name in Library (opened from File), or null; the first name missing is said
// in Problem, so that one look-up after another reports where the library fell short.
void* LookUpInLibrary(void* library, const char* file, const char* name, std::string& problem);

template <typename Function>
void LookUp(void* library, const char* file, const char* name, Function*& function,
            std::string& problem) {
  function = reinterpret_cast<Function*>(LookUpInLibrary(library, file, name, problem));
}

}  // namespace platform
