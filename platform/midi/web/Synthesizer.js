// The page's synthesizer, for platform/midi/web/WebSynthOutput.cpp: FluidSynth built for
// WebAssembly (libfluidsynth.js) driven through js-synthesizer (js-synthesizer.js), both served
// beside the page, and the General MIDI SoundFont, fetched from soundfont.sf2 beside the page
// (or the URL in <body data-soundfont="...">). Nothing of it is fetched before the story first
// plays music.
//
// libfluidsynth.js is an Emscripten program of its own that keeps its state in a global named
// Module, as the player's morvi.js does: it is run inside a function of its own, with a Module of
// its own, and handed to js-synthesizer explicitly.
//
// The output calls these functions from SDL's audio callback, so rendering keeps time with the
// audio device as on the desktop. With ?capture in the page's address, every block the output
// renders is also kept in window.morviMusicCapture, for tests that listen to it.

mergeInto(LibraryManager.library, {
  $MorviSynth: {
    state: 0,  // 0: nothing asked, 1: loading, 2: ready, -1: failed (see problem)
    problem: ['', ''],  // the cause and what it concerns
    generation: 0,  // counts set-ups, so that a load that ends after morvi_synth_end is dropped
    scripts: null,  // a promise of libfluidsynth.js's Module, with js-synthesizer ready for it
    fluid: null,  // libfluidsynth.js's Module
    sfload: null,
    synth: null,
    soundFont: null,  // the SoundFont's bytes as fetched
    soundFontUrl: '',
    left: null,
    right: null,

    fail: function(cause, subject) {
      MorviSynth.state = -1;
      MorviSynth.problem = [cause, subject];
    },

    // Runs libfluidsynth.js with a Module of its own and resolves to that Module once its
    // WebAssembly has started.
    loadFluidSynth: function(url) {
      return fetch(url).then(function(response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.text();
      }).then(function(text) {
        var run = new Function('document', 'window',
            text + '\n;return {module: Module, addFunction: addFunction, ' +
            'removeFunction: removeFunction, addOnPostRun: addOnPostRun};');
        var made = run(document, window);
        var fluid = made.module;
        // js-synthesizer looks for these on the module, where later builds of it put them.
        fluid.addFunction = fluid.addFunction || made.addFunction;
        fluid.removeFunction = fluid.removeFunction || made.removeFunction;
        fluid.addOnPostRun = fluid.addOnPostRun || made.addOnPostRun;
        return fluid;
      });
    },

    loadScript: function(url) {
      return new Promise(function(resolve, reject) {
        var script = document.createElement('script');
        script.src = url;
        script.onload = resolve;
        script.onerror = function() { reject(new Error('cannot load')); };
        document.head.appendChild(script);
      });
    },

    capture: function() {
      if (window.morviMusicCapture === undefined) {
        var asked = new URLSearchParams(location.search).has('capture');
        // The blocks rendered (interleaved stereo at the output's rate), and for each piece
        // played the number of frames captured before its first frame.
        window.morviMusicCapture = asked ? {rate: 0, blocks: [], frames: 0, starts: []} : null;
      }
      return window.morviMusicCapture;
    },
  },

  // Starts loading the synthesizer and the SoundFont, once; Rate, Voices and Gain set up the
  // synthesizer when both are there.
  morvi_synth_begin__deps: ['$MorviSynth'],
  morvi_synth_begin: function(rate, voices, gain) {
    if (MorviSynth.state !== 0) return;
    MorviSynth.state = 1;
    var generation = ++MorviSynth.generation;
    var soundFontUrl = (document.body && document.body.dataset.soundfont) || 'soundfont.sf2';
    MorviSynth.soundFontUrl = soundFontUrl;
    var capture = MorviSynth.capture();
    if (capture) capture.rate = rate;
    // The scripts are run once per page, whatever set-ups follow.
    MorviSynth.scripts = MorviSynth.scripts || MorviSynth.loadFluidSynth('libfluidsynth.js')
        .then(function(fluid) {
      return MorviSynth.loadScript('js-synthesizer.js').then(function() {
        JSSynth.Synthesizer.initializeWithFluidSynthModule(fluid);
        MorviSynth.fluid = fluid;
        MorviSynth.sfload =
            fluid.cwrap('fluid_synth_sfload', 'number', ['number', 'string', 'number']);
        // FluidSynth's own lines are noise here, as on Linux; its WebAssembly must have
        // started before anything is asked of it.
        return JSSynth.waitForReady().then(function() { JSSynth.disableLogging(); });
      });
    });
    var scripts = MorviSynth.scripts.catch(function(error) {
      throw ['cannot load the synthesizer; music is silent', 'libfluidsynth.js, ' +
             'js-synthesizer.js (' + error.message + ')'];
    });
    var soundFont = fetch(soundFontUrl).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).catch(function(error) {
      throw ['no SoundFont; music is silent', soundFontUrl + ' (' + error.message + ')'];
    });
    Promise.all([scripts, soundFont]).then(function(done) {
      if (generation !== MorviSynth.generation) return;
      var synth = new JSSynth.Synthesizer();
      synth.init(rate, {initialGain: gain, polyphony: voices});
      MorviSynth.synth = synth;
      MorviSynth.soundFont = new Uint8Array(done[1]);
      MorviSynth.state = 2;
    }, function(problem) {
      if (generation !== MorviSynth.generation) return;
      if (Array.isArray(problem)) {
        MorviSynth.fail(problem[0], problem[1]);
      } else {
        MorviSynth.fail('cannot start the synthesizer; music is silent', String(problem));
      }
    });
  },

  morvi_synth_state__deps: ['$MorviSynth'],
  morvi_synth_state: function() {
    return MorviSynth.state;
  },

  // Copies why the synthesizer failed (Which 0: the cause, 1: what it concerns) into Out.
  morvi_synth_problem__deps: ['$MorviSynth'],
  morvi_synth_problem: function(which, out, size) {
    stringToUTF8(MorviSynth.problem[which], out, size);
  },

  // Copies the SoundFont's address, as the page gave it, into Out.
  morvi_synth_soundfont_name__deps: ['$MorviSynth'],
  morvi_synth_soundfont_name: function(out, size) {
    stringToUTF8(MorviSynth.soundFontUrl, out, size);
  },

  morvi_synth_soundfont_size__deps: ['$MorviSynth'],
  morvi_synth_soundfont_size: function() {
    return MorviSynth.soundFont ? MorviSynth.soundFont.length : 0;
  },

  // Copies Length bytes of the SoundFont at Offset to Out; false beyond its end.
  morvi_synth_read_soundfont__deps: ['$MorviSynth'],
  morvi_synth_read_soundfont: function(offset, out, length) {
    var bytes = MorviSynth.soundFont;
    if (!bytes || offset < 0 || offset + length > bytes.length) return 0;
    HEAPU8.set(bytes.subarray(offset, offset + length), out);
    return 1;
  },

  // Loads the SoundFont of Length bytes at Bytes, or the whole SoundFont fetched when Bytes is 0;
  // returns its id, or -1.
  morvi_synth_load__deps: ['$MorviSynth'],
  morvi_synth_load: function(bytes, length) {
    // As js-synthesizer's loadSFont does, but at once: it answers through a promise.
    var fluid = MorviSynth.fluid, name = '/morvi-soundfont.sf2';
    fluid.FS.writeFile(name, bytes ? HEAPU8.subarray(bytes, bytes + length)
                                   : MorviSynth.soundFont);
    var id = MorviSynth.sfload(MorviSynth.synth.getRawSynthesizer(), name, 1);
    fluid.FS.unlink(name);
    return id;
  },

  morvi_synth_unload__deps: ['$MorviSynth'],
  morvi_synth_unload: function(id) {
    // Not js-synthesizer's unloadSFont, which renders until every voice has ended; FluidSynth
    // frees the SoundFont once no voice uses it.
    if (id >= 0) MorviSynth.fluid._fluid_synth_sfunload(MorviSynth.synth.getRawSynthesizer(), id, 0);
  },

  morvi_synth_event__deps: ['$MorviSynth'],
  morvi_synth_event: function(status, data1, data2) {
    var synth = MorviSynth.synth, channel = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: synth.midiNoteOff(channel, data1); break;
      case 0x90: synth.midiNoteOn(channel, data1, data2); break;
      case 0xA0: synth.midiKeyPressure(channel, data1, data2); break;
      case 0xB0: synth.midiControl(channel, data1, data2); break;
      case 0xC0: synth.midiProgramChange(channel, data1); break;
      case 0xD0: synth.midiChannelPressure(channel, data1); break;
      case 0xE0: synth.midiPitchBend(channel, data1 | (data2 << 7)); break;
    }
  },

  morvi_synth_sysex__deps: ['$MorviSynth'],
  morvi_synth_sysex: function(data, length) {
    MorviSynth.synth.midiSysEx(HEAPU8.subarray(data, data + length));
  },

  morvi_synth_reset__deps: ['$MorviSynth'],
  morvi_synth_reset: function() {
    MorviSynth.synth.midiSystemReset();
  },

  morvi_synth_sounds_off__deps: ['$MorviSynth'],
  morvi_synth_sounds_off: function() {
    MorviSynth.synth.midiAllSoundsOff(-1);
  },

  morvi_synth_effects__deps: ['$MorviSynth'],
  morvi_synth_effects: function(on) {
    MorviSynth.synth.setReverbOn(!!on);
    MorviSynth.synth.setChorusOn(!!on);
  },

  // Renders Frames frames into Out, interleaved stereo 32-bit float.
  morvi_synth_render__deps: ['$MorviSynth'],
  morvi_synth_render: function(out, frames) {
    if (!MorviSynth.left || MorviSynth.left.length < frames) {
      MorviSynth.left = new Float32Array(frames);
      MorviSynth.right = new Float32Array(frames);
    }
    var left = MorviSynth.left.subarray(0, frames), right = MorviSynth.right.subarray(0, frames);
    MorviSynth.synth.render([left, right]);
    var at = out >> 2;
    for (var i = 0; i < frames; ++i) {
      HEAPF32[at + 2 * i] = left[i];
      HEAPF32[at + 2 * i + 1] = right[i];
    }
  },

  // Keeps a copy of a block the output hands the device, with ?capture; Starts: a piece starts
  // with this block.
  morvi_synth_capture__deps: ['$MorviSynth'],
  morvi_synth_capture: function(samples, frames, starts) {
    var capture = MorviSynth.capture();
    if (!capture) return;
    if (starts) capture.starts.push(capture.frames);
    capture.blocks.push(HEAPF32.slice(samples >> 2, (samples >> 2) + 2 * frames));
    capture.frames += frames;
  },

  morvi_synth_end__deps: ['$MorviSynth'],
  morvi_synth_end: function() {
    if (MorviSynth.synth) MorviSynth.synth.close();
    MorviSynth.synth = null;
    MorviSynth.soundFont = null;
    MorviSynth.state = 0;
    ++MorviSynth.generation;
  },
});
