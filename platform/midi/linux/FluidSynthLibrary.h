#pragma once
// FluidSynth, loaded when music first plays rather than with the program: a story without music
// never maps it, nor the libraries it brings (glib, libsndfile and its codecs, PulseAudio, JACK,
// readline...). The functions the output calls are looked up once, by name, from the library's
// own header's declarations, so their types are FluidSynth's.

#include <fluidsynth.h>

#include <string>

namespace platform {

#define MORVI_FLUIDSYNTH_FUNCTIONS(X) \
  X(new_fluid_settings)               \
  X(delete_fluid_settings)            \
  X(fluid_settings_setint)            \
  X(fluid_settings_setnum)            \
  X(new_fluid_synth)                  \
  X(delete_fluid_synth)               \
  X(fluid_set_log_function)           \
  X(fluid_synth_add_sfloader)         \
  X(fluid_synth_sfload)               \
  X(fluid_synth_sfunload)             \
  X(fluid_synth_system_reset)         \
  X(fluid_synth_all_sounds_off)       \
  X(fluid_synth_reverb_on)            \
  X(fluid_synth_chorus_on)            \
  X(fluid_synth_write_float)          \
  X(fluid_synth_noteon)               \
  X(fluid_synth_noteoff)              \
  X(fluid_synth_key_pressure)         \
  X(fluid_synth_cc)                   \
  X(fluid_synth_program_change)       \
  X(fluid_synth_channel_pressure)     \
  X(fluid_synth_pitch_bend)           \
  X(fluid_synth_sysex)                \
  X(new_fluid_defsfloader)            \
  X(fluid_sfloader_set_callbacks)

struct TFluidSynth {
#define MORVI_FLUIDSYNTH_MEMBER(name) decltype(&::name) name = nullptr;
  MORVI_FLUIDSYNTH_FUNCTIONS(MORVI_FLUIDSYNTH_MEMBER)
#undef MORVI_FLUIDSYNTH_MEMBER
};

// The library's file name as the dynamic loader knows it (its soname).
inline constexpr const char* kFluidSynthLibrary = "libfluidsynth.so.3";

// Loads the library and looks its functions up, the first time it is called, from any thread;
// afterwards returns what the first call found. Null when the library or one of its functions
// cannot be found; then Problem (when given) says why.
const TFluidSynth* LoadFluidSynth(std::string* problem = nullptr);

// FluidSynth's functions, once LoadFluidSynth has succeeded; calling it before is a fault.
const TFluidSynth& Fluid();

}  // namespace platform
