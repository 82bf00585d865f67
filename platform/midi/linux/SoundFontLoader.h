#pragma once
// Hands FluidSynth the cut-down SoundFonts of SoundFontSubset.h. FluidSynth reads a SoundFont
// through a loader's file callbacks, which are given nothing but a name; the name SubsetName makes
// carries the path and the programs, and the loader's callbacks read the cut-down file it
// describes; the name WholeName makes, the whole SoundFont. Either is opened only when it is a
// regular file, without waiting. Other names are left to the loaders after it.

#include <fluidsynth.h>

#include <string>

#include "platform/midi/SoundFontSubset.h"

namespace platform {

// The name under which the loader reads the SoundFont at Path cut down to Programs.
std::string SubsetName(const std::string& path, const TPrograms& programs);

// The name under which the loader reads the whole SoundFont at Path.
std::string WholeName(const std::string& path);

// A loader for fluid_synth_add_sfloader, which takes it over. Its SoundFonts are read whole when
// loaded (set "synth.dynamic-sample-loading" to 0 for them): they hold only what a piece uses,
// and the audio thread then never reads a file.
fluid_sfloader_t* NewSubsetLoader(fluid_settings_t* settings);

}  // namespace platform
