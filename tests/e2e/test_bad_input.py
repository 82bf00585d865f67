#!/usr/bin/env python3
"""End to end: the real player given a bad environment, in a private X server.

Usage: test_bad_input.py PATH_TO_MORVI [TEST_NAME ...]

What only the real program can show: no display at all, a story file the user may not read,
no Japanese font, no sound device, no SoundFont, a report too long for a message box, clicks
that are still queued when the story ends, events that reach the window only after it is gone,
and pictures made to freeze the window or fill the memory. Each test checks that the player ends (no hang), with
the exit status the case calls for, says what is wrong on stderr (and in a message box where the
window is on screen), and otherwise plays on. The player runs with --trace, so the lines it shows
arrive on stdout.
"""

import os
import pwd
import resource
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # importing the other tests' helpers leaves no cache behind
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_player as tp  # noqa: E402
import xharness  # noqa: E402

check = tp.check


class Run:
    """The player started with --trace in Folder, its whole family ended on exit."""

    def __init__(self, x, morvi, folder, prefix=(), **env):
        self.x = x
        self.program = xharness.Program([*prefix, morvi, "--trace", folder],
                                        env=x.env(**env) if x else env)
        self.pid = self.program.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        family = tp.descendants(self.pid)
        self.program.kill()
        for pid in family:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        return False

    def window(self, timeout=20.0):
        """The player's window once it is shown; a failure says how the player is doing."""
        windows = self.x.find_windows(timeout=timeout, pid=self.pid)
        if windows:
            return windows[0]
        state = self.program.process.poll()
        state = "still running" if state is None else f"ended with status {state}"
        # Whether the X server answers other clients right now tells a player that cannot
        # reach a working server from a server that has gone away.
        server = self.x.run("xdotool", "getdisplaygeometry", check=False).decode().strip()
        raise AssertionError(f"no visible window of the player after {timeout} s; it is {state}; "
                             f"stderr: {self.stderr()!r}; the X server answers: {server!r}")

    def status(self, timeout=10.0):
        return self.program.status(timeout)

    def stderr(self):
        return self.program.stderr_text()

    def click(self, window):
        self.x.click(window, 160, 120)
        time.sleep(tp.GESTURE_GAP)

    def click_through(self, window, lines):
        """Waits for each of Lines on stdout in turn and clicks once it is shown."""
        for line in lines:
            self.program.expect(line)
            self.click(window)


def story(root, lines, pieces=()):
    return kit.StoryFolder(root, lines, pieces=pieces).path


def test_no_display(x, morvi, root):
    folder = story(root, ["one", "#end", ""])
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["SDL_AUDIODRIVER"] = "dummy"
    with Run(None, morvi, folder, **env) as player:
        status = player.status()
        err = player.stderr()
    check(status == 1, f"exit status {status} without a display, not 1")
    check("morvi: cannot open the display" in err, f"no clear report on stderr: {err!r}")


def test_story_the_user_may_not_read(x, morvi, root):
    # As root every file can be read whatever its mode, so the player runs as nobody then.
    prefix = ()
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        prefix = ("setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                  "--clear-groups", "--")
    folder = story(root, ["one", "#end", ""])
    os.chmod(root, 0o755)
    os.chmod(os.path.join(folder, "dat", "story.txt"), 0o000)
    with Run(x, morvi, folder, prefix=prefix, HOME=root) as player:
        tp.dismiss_box(x)
        status = player.status()
        err = player.stderr()
    check(status == 1, f"exit status {status}, not 1")
    check("morvi: dat/story.txt: cannot open the file: Permission denied" in err,
          f"no clear report on stderr: {err!r}")


def test_story_file_that_is_a_named_pipe(x, morvi, root):
    # Bookmarks are on, as in every real start: the story's checksum for them is read through the
    # same guard as the story, so nothing opens the pipe and waits for a writer.
    folder = story(root, ["one", "#end", ""])
    story_file = os.path.join(folder, "dat", "story.txt")
    os.remove(story_file)
    os.mkfifo(story_file)
    started = time.monotonic()
    with Run(x, morvi, folder) as player:
        deadline = started + 1.0
        while not tp.error_boxes(x, ()) and player.program.process.poll() is None \
                and time.monotonic() < started + 10:
            time.sleep(0.02)
        reported = time.monotonic()
        tp.dismiss_box(x)
        status = player.status()
        err = player.stderr()
    check(reported <= deadline, f"the report came after {reported - started:.1f} s, not within a second")
    check(status == 1, f"exit status {status}, not 1")
    lines = [line for line in err.splitlines() if line.startswith("morvi:")]
    check(len(lines) == 1 and "dat/story.txt: the story file is not a regular file" in lines[0],
          f"not one line naming the pipe on stderr: {err!r}")


def test_startup_error_where_no_box_can_be_seen(x, morvi, root):
    # SDL's dummy video driver shows nothing, so nobody could answer a box: the report's line on
    # stderr is all, and the player ends as a start-up error does (the box's own loop would wait
    # for ever).
    folder = story(root, ["#image missing.bmp", "one", "#end", ""])
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    program = subprocess.run([morvi, folder], env=env, capture_output=True, timeout=20)
    err = program.stderr.decode(errors="replace")
    check(program.returncode == 1, f"exit status {program.returncode}, not 1: {err!r}")
    check('cannot open "dat/missing.bmp"' in err, f"no report on stderr: {err!r}")


def test_no_japanese_font(x, morvi, root):
    config = os.path.join(root, "fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<fontconfig>\n'
                "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                f"<cachedir>{root}/fontcache</cachedir>\n</fontconfig>\n")
    folder = story(os.path.join(root, "s"), ["一行目", "二行目", "#end", ""])
    with Run(x, morvi, folder, FONTCONFIG_FILE=config) as player:
        player.click_through(player.window(), ["一行目", "二行目"])
        status = player.status()
        err = player.stderr()
    check(status == 0, f"exit status {status}, not 0")
    warning = "morvi: warning: no Japanese font found"
    check(err.count(warning) == 1, f"not one warning on stderr: {err!r}")


SILENT_CASES = [
    # name, SDL_AUDIODRIVER, run with the SoundFonts folder hidden, the warning expected, and
    # the environment besides
    ("no sound device", "no-such-driver", False, "morvi: music: no sound device", {}),
    ("no SoundFont", "dummy", True, "morvi: music: no SoundFont; music is silent", {}),
    # ALSA with a card no machine has, as on a machine without a sound card: ALSA's own lines
    # (some nine) stay off stderr.
    ("no ALSA card", "alsa", False, "morvi: music: cannot open sound device; music is silent",
     {"ALSA_CARD": "morvi-no-such-card"}),
]


def test_music_that_cannot_sound(x, morvi, root):
    for index, (name, driver, hide, warning, extra) in enumerate(SILENT_CASES):
        prefix = ()
        if hide:
            # A mount namespace of the player's own, where the system's SoundFonts folder is
            # empty; the rest of the machine sees no change.
            empty = os.path.join(root, "empty")
            os.makedirs(empty, exist_ok=True)
            probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
            if probe.returncode != 0:
                print(f"     skipped {name}: cannot make a mount namespace "
                      f"({probe.stderr.decode(errors='replace').strip()})")
                continue
            prefix = ("unshare", "-m", "sh", "-c",
                      f'mount --bind "{empty}" /usr/share/sounds/sf2 && exec "$0" "$@"')
        folder = story(os.path.join(root, str(index)),
                       ["#midi song.mid", "one", "two", "#end", ""], pieces=["song.mid"])
        with Run(x, morvi, folder, prefix=prefix, SDL_AUDIODRIVER=driver,
                 SDL_SOUNDFONTS="", **extra) as player:
            try:
                window = player.window()
            except AssertionError as error:
                raise AssertionError(f"{name}: {error}") from None
            player.click_through(window, ["one", "two"])
            status = player.status()
            err = player.stderr()
        check(status == 0, f"{name}: exit status {status}, not 0; stderr: {err!r}")
        check(warning in err, f"{name}: no warning on stderr: {err!r}")
        check(err.count(warning) == 1, f"{name}: the warning came more than once: {err!r}")
        others = [line for line in err.splitlines() if not line.startswith("morvi: ")]
        check(not others, f"{name}: lines on stderr that are not the player's: {others!r}")
        check(not tp.error_boxes(x), f"{name}: a message box is open")


def click_to_the_end(x, morvi, folder, shown, **env):
    """Clicks through the lines Shown, then presses three times in a row: the first ends the
    story, the others are still queued. Returns the exit status and what came on stderr."""
    with Run(x, morvi, folder, **env) as player:
        window = player.window()
        player.click_through(window, shown[:-1])
        player.program.expect(shown[-1])
        x.click(window, 160, 120, repeat=3, delay_ms=10)
        return player.status(timeout=5), player.stderr()


def test_clicks_queued_after_the_end(x, morvi, root):
    folder = story(root, ["one", "#end", ""])
    status, err = click_to_the_end(x, morvi, folder, ["one"])
    check(status == 0, f"exit status {status}, not 0")
    check("morvi:" not in err, f"unexpected report: {err!r}")


def test_events_sent_to_a_destroyed_window(x, morvi, root):
    # On a busy machine the X server may handle the window's destruction at the story's end
    # before an event the program sent to that window; Xlib then ends the program with status 1.
    # gone_window.so makes that happen to every such event and names each, so the player must
    # send none.
    shim = os.environ.get("MORVI_GONE_WINDOW")
    check(shim and os.path.exists(shim), f"MORVI_GONE_WINDOW is not the built shim: {shim!r}")
    folder = story(root, ["one", "two", "#end", ""])
    env = {"LD_PRELOAD": shim}
    if "ASAN_OPTIONS" in os.environ:
        # A sanitizer build wants its runtime loaded first; the shim only wraps an Xlib call.
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    status, err = click_to_the_end(x, morvi, folder, ["one", "two"], **env)
    check(status == 0, f"exit status {status}, not 0; stderr: {err!r}")
    check("X Error" not in err, f"an X error: {err!r}")
    check("gone_window:" not in err, f"the player sent itself X events: {err!r}")


def test_window_destroyed_by_another_program(x, morvi, root):
    # xkill or `xdotool windowclose` destroys the window behind SDL's back. Xlib's own handler
    # of the errors that follow ended the player with exit(), whose clean-up raced the audio
    # thread ("corrupted double-linked list", status 134); it closes as if asked instead.
    folder = story(root, ["one", "two", "#end", ""])
    with Run(x, morvi, folder, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull) as player:
        window = player.window()
        player.program.expect("one")
        x.xdotool("windowclose", window)
        status = player.status()
        err = player.stderr()
    check(status == 0, f"exit status {status}, not 0; stderr: {err!r}")
    check("morvi: another program destroyed the window; the player closes" in err,
          f"no word of the window's end: {err!r}")
    check("X Error" not in err, f"an X error: {err!r}")


def kept_places(state):
    """The bookmark files in a state folder that keep a place, by name."""
    folder = os.path.join(state, "morvi")
    names = os.listdir(folder) if os.path.isdir(folder) else []
    kept = {}
    for name in names:
        if name.endswith(".bookmark"):
            with open(os.path.join(folder, name), "rb") as f:
                kept[name] = b"\nplace " in f.read()
    return kept


def test_display_that_goes_away(x, morvi, root):
    # The X server ending under the player, or dropping the player's connection (xkill): Xlib's
    # handler called exit(), whose clean-up then waited for ever on the dead connection, and only
    # kill -9 ended the player; a write to the dropped connection ended it by SIGPIPE without a
    # word; and the bookmark of the reading was not written either way.
    ways = {"the server ends": lambda own, window: (own.process.terminate(), own.process.wait()),
            "the connection is dropped": lambda own, window: own.run("xkill", "-id", str(window))}
    for way, lose in ways.items():
        folder = story(root, ["one", "two", "three", "#end", ""])
        with xharness.XServer() as own, Run(own, morvi, folder) as player:
            window = player.window()
            player.program.expect("one")
            player.click(window)
            player.program.expect("two")
            lose(own, window)
            status = player.status()
            err = player.stderr()
            kept = kept_places(own.state)
        check(status == 1, f"{way}: exit status {status}, not 1; stderr: {err!r}")
        check(err.splitlines()[-1:] ==
              ["morvi: the connection to the X display was lost; the player ends"],
              f"{way}: not one last line on the lost display: {err!r}")
        check(list(kept.values()) == [True], f"{way}: the place was not kept: {kept}")


def test_report_of_a_megabyte_name(x, morvi, root):
    folder = story(root, ["one", "#image " + "x" * (1 << 20) + ".bmp", "two", "#end", ""])
    with Run(x, morvi, folder) as player:
        window = player.window()
        player.program.expect("one")
        x.click(window, 160, 120)
        started = time.monotonic()
        tp.dismiss_box(x, exclude=[window])
        took = time.monotonic() - started
        player.click(window)
        player.program.expect("two")
        player.click(window)
        status = player.status()
        err = player.stderr()
    check(status == 0, f"exit status {status}, not 0")
    check(took < 10, f"the report took {took:.1f} s to show and close")
    report = [line for line in err.splitlines() if line.startswith("morvi: dat/story.txt:2:")]
    check(len(report) == 1, f"not one report line for line 2: {err[:300]!r}")


def smf_file(path, header, *chunks):
    """Writes a MIDI file of the header fields (format, tracks, division) and the chunks given
    as (kind, body) pairs."""
    def chunk(kind, body):
        return kind + len(body).to_bytes(4, "big") + body
    fmt, tracks, division = header
    data = chunk(b"MThd", fmt.to_bytes(2, "big") + tracks.to_bytes(2, "big")
                 + division.to_bytes(2, "big"))
    with open(path, "wb") as f:
        f.write(data + b"".join(chunk(kind, body) for kind, body in chunks))


def test_hostile_music_never_holds_up_the_player(x, morvi, root):
    # A vendor chunk before the track once made FluidSynth's player spin for good inside the
    # audio thread, and the window then waited for ever at the next #midi; the heaviest piece
    # that is played (40,000 notes at once, again every 25 ms) must not slow the window down, a
    # format-3 file is refused with one line, and a signal ends the player whatever plays.
    folder = story(root, ["#midi vendor.mid", "one", "#midi heavy.mid", "two", "#midi four.mid",
                          "three", "#midi heavy.mid", "four", "#end", ""])
    dat = os.path.join(folder, "dat")
    organ = bytes([0x00, 0xC0, 19, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
    smf_file(os.path.join(dat, "vendor.mid"), (0, 1, 480), (b"XFIH", b"\x01\x02\x03"),
             (b"MTrk", organ))
    smf_file(os.path.join(dat, "four.mid"), (3, 1, 480), (b"MTrk", organ))
    notes = b"".join(bytes([0x00, 0x90 | (i % 16), i % 128, 100]) for i in range(40000))
    smf_file(os.path.join(dat, "heavy.mid"), (0, 1, 480), (b"MTrk", notes + b"\x18\xFF\x2F\x00"))
    with Run(x, morvi, folder, SDL_AUDIODRIVER="dummy") as player:
        window = player.window()
        player.click_through(window, ["one", "two", "three"])
        player.program.expect("four")
        time.sleep(1.0)
        started = time.monotonic()
        player.program.process.terminate()
        status = player.status(timeout=10)
        took = time.monotonic() - started
        err = player.stderr()
    check(status == 0, f"exit status {status} after SIGTERM, not 0; stderr: {err!r}")
    print(f"     the player ended {took:.2f} s after SIGTERM")
    check(took < 3, f"the player took {took:.1f} s to end after SIGTERM")
    refusal = "morvi: music: not a Standard MIDI File (format 3; there are formats 0, 1 and 2)"
    check(err.count(refusal) == 1, f"not one line for the format-3 file: {err!r}")
    check(err.count("morvi: music:") == 1, f"other music warnings: {err!r}")


def test_tight_memory_limit_never_crashes(x, morvi, root):
    # Under a small address-space limit (ulimit -v) FluidSynth's SoundFont reader crashed the
    # player, glib under it aborted, and a report of a failed start-up could throw in turn.
    # Whatever the limit, the player now ends with a status of its own (or the loader refuses to
    # start it at all). SDL's dummy video driver keeps the X libraries and message boxes out of
    # the measure; the story ends by itself once its music has started.
    with open(morvi, "rb") as binary:
        if b"__asan_init" in binary.read():
            # AddressSanitizer reserves terabytes of address space for its shadow at start, so
            # under any such limit the sanitizer build ends before its first line of code.
            print("     skipped: a sanitizer build cannot start under an address-space limit")
            return
    folder = story(root, ["#midi song.mid", "#end", ""], pieces=["song.mid"])
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    outcomes = {}
    for megabytes in range(30, 82, 2):
        limit = megabytes << 20
        program = subprocess.run([morvi, folder], env=env, capture_output=True, timeout=30,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                       (limit, limit)))
        err = program.stderr.decode(errors="replace")
        outcomes[megabytes] = (program.returncode, "music is silent" in err)
        check(program.returncode in (0, 1, 127),
              f"at {megabytes} MB the player ended with status {program.returncode}: {err[-300:]!r}")
    check(outcomes[80] == (0, False), f"80 MB is no longer enough for the story and its music: "
                                      f"{outcomes}")


def test_named_pipe_as_soundfont(x, morvi, root):
    # SDL_SOUNDFONTS naming a named pipe nobody writes: under an address-space limit, where music
    # is set up on the window's thread, the window never came; without one the music was silent
    # without a word. Either way the pipe is now passed over with one line and the default
    # SoundFont plays.
    pipe = os.path.join(root, "pipe.sf2")
    os.mkfifo(pipe)
    folder = story(root, ["#midi song.mid", "one", "two", "#end", ""], pieces=["song.mid"])
    line = f"morvi: music: cannot load SoundFont: it is a named pipe, not a file: {pipe}"
    with Run(x, morvi, folder, SDL_AUDIODRIVER="dummy", SDL_SOUNDFONTS=pipe) as player:
        window = player.window()
        player.click_through(window, ["one", "two"])
        status = player.status()
        err = player.stderr()
    check(status == 0, f"exit status {status}, not 0; stderr: {err!r}")
    check(err.splitlines().count(line) == 1 and err.count("morvi:") == 1,
          f"not one line for the pipe: {err!r}")
    with open(morvi, "rb") as binary:
        if b"__asan_init" in binary.read():
            print("     limit skipped: a sanitizer build cannot start under an address-space limit")
            return
    # The story ends by itself once its music has started (as in the test of tight limits).
    folder = story(os.path.join(root, "limited"), ["#midi song.mid", "#end", ""],
                   pieces=["song.mid"])
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy", SDL_SOUNDFONTS=pipe)
    limit = 200 << 20
    program = subprocess.run([morvi, folder], env=env, capture_output=True, timeout=30,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                   (limit, limit)))
    err = program.stderr.decode(errors="replace")
    check(program.returncode == 0, f"under a limit: exit status {program.returncode}: {err!r}")
    # That story shows no line, which the player says too: only music's lines are counted.
    check(err.splitlines().count(line) == 1 and err.count("morvi: music:") == 1,
          f"under a limit: not one line for the pipe: {err!r}")


def test_hostile_pictures_in_the_window(x, morvi, root):
    # Each used to freeze the window or fill the memory: 20,000 empty scans over 4096 x 4096
    # decoded for 32 s, a sparse gigabyte was read whole, pagemap grew to std::bad_alloc.
    # Each is now one report, shown at once; the picture on display stays.
    picture = kit.bright_picture()
    folder = kit.StoryFolder(root, ["#image bright.bmp", "one", "#image scans.jpg", "two",
                                    "#image huge.bmp", "three", "#image map.jpg", "four", "#end",
                                    ""], pictures={"bright.bmp": picture}).path
    dat = os.path.join(folder, "dat")
    with open(os.path.join(dat, "scans.jpg"), "wb") as f:
        f.write(kit.jpeg_of_empty_scans(4096, 4096, 20000))
    with open(os.path.join(dat, "huge.bmp"), "wb") as f:
        f.truncate(1 << 30)
    os.symlink("/proc/self/pagemap", os.path.join(dat, "map.jpg"))
    reports = {
        3: '"dat/scans.jpg" is not a readable JPEG picture: its scans hold no picture data',
        5: '"dat/huge.bmp": the file is 1073741824 bytes; a picture file may have at most',
        7: 'cannot read "dat/map.jpg": it holds more than the 0 bytes its size says',
    }
    with Run(x, morvi, folder) as player:
        window = player.window()
        for shown in ("one", "two", "three"):
            player.program.expect(shown)
            x.click(window, 160, 120)
            started = time.monotonic()
            tp.dismiss_box(x, exclude=[window])
            took = time.monotonic() - started
            check(took < 10, f"the report after {shown!r} took {took:.1f} s to show and close")
            player.click(window)
        player.program.expect("four")
        shot = kit.screenshot(x, window)
        player.click(window)
        status = player.status()
        err = player.stderr()
    check(status == 0, f"exit status {status}, not 0; stderr: {err[:300]!r}")
    check(kit.shows_picture(shot, picture), "the picture on display did not stay")
    for line, report in reports.items():
        found = [r for r in err.splitlines() if r.startswith(f"morvi: dat/story.txt:{line}: ")]
        check(len(found) == 1 and report in found[0],
              f"line {line}: not one report saying {report!r}: {err[:600]!r}")


TESTS = [test_no_display, test_story_the_user_may_not_read, test_story_file_that_is_a_named_pipe,
         test_startup_error_where_no_box_can_be_seen, test_no_japanese_font,
         test_music_that_cannot_sound, test_clicks_queued_after_the_end,
         test_events_sent_to_a_destroyed_window, test_window_destroyed_by_another_program,
         test_display_that_goes_away, test_report_of_a_megabyte_name,
         test_hostile_music_never_holds_up_the_player, test_tight_memory_limit_never_crashes,
         test_named_pipe_as_soundfont, test_hostile_pictures_in_the_window]


def main():
    tp.run_tests(TESTS, "morvi-bad-")


if __name__ == "__main__":
    main()
