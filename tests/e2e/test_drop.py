#!/usr/bin/env python3
"""End to end: stories dropped onto the real player's window, in a private X server.

Usage: test_drop.py PATH_TO_MORVI [TEST_NAME ...]

Drops are sent with the X drag-and-drop protocol by tests/e2e/xdnd.py, as a file manager sends
them. The player runs with --trace, so the lines it shows arrive on stdout; screenshots show
which picture and line are on screen; SDL's disk audio driver shows when the music stops.
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # importing the other tests' helpers leaves no cache behind
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_bad_input as tb  # noqa: E402
import test_player as tp  # noqa: E402
import xdnd  # noqa: E402

check = tp.check


def story(root, name, lines, pictures=None, pieces=()):
    return kit.StoryFolder(os.path.join(root, name), lines, pictures, pieces).path


def dropped(x, window, **what):
    xdnd.drop(x.display, window, **what)


def refused(x, player, window, says, **what):
    """Drops What, and checks that one box says Says and that closing it leaves the player on."""
    before = player.stderr()
    dropped(x, window, **what)
    tp.dismiss_box(x, exclude=[window])
    said = player.stderr()[len(before):]
    check(says in said, f"the report does not say {says!r}: {said!r}")
    check(said.count("morvi:") == 1, f"not one report: {said!r}")


def test_drops(x, morvi, root):
    picture = kit.bright_picture()
    first = story(root, "first", ["#midi song.mid", kit.line(1), kit.line(2), kit.line(3),
                                  "#end", ""], pieces=["song.mid"])
    second = story(root, "物語 の 森 (2)", ["#image pic.bmp", kit.line(4), kit.line(5), "#end", ""],
                   pictures={"pic.bmp": picture})
    broken = story(root, "broken", ["#image gone.bmp", kit.line(6), "#end", ""])
    empty = os.path.join(root, "no story here")
    os.makedirs(empty)
    notes = os.path.join(root, "notes.txt")
    with open(notes, "w") as f:
        f.write("not a story\n")
    audio = os.path.join(root, "audio.raw")

    with tb.Run(x, morvi, first, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio) as player:
        window = player.window()
        player.program.expect(kit.line(1))
        tp.wait_for_sound(audio)

        refused(x, player, window, "notes.txt\" is not a story", paths=[notes])
        refused(x, player, window, "no story here\" holds no story", paths=[empty])
        refused(x, player, window, "2 things were dropped at once", paths=[second, broken])
        refused(x, player, window, "is not a file or folder", text="just some text")
        refused(x, player, window, "dat/story.txt:1: cannot open \"dat/gone.bmp\"",
                paths=[broken])
        # The story goes on where it was.
        player.click(window)
        player.program.expect(kit.line(2))

        # A good drop: the music of the story before stops, the new one starts in the window.
        dropped(x, window, paths=[os.path.join(second, "dat")])
        player.program.expect(kit.line(4))
        shot, _ = kit.poll(x, window, lambda s: kit.shown_line(s) == 4, 5, "line 4 on screen")
        check(kit.shows_picture(shot, picture), "the dropped story's picture is not on screen")
        time.sleep(0.5)
        start = os.path.getsize(audio)
        deadline = time.monotonic() + 10
        while os.path.getsize(audio) < start + tp.BYTES_PER_SECOND and time.monotonic() < deadline:
            time.sleep(0.1)
        after = tp.audio_samples(audio, start - start % 8)
        loud = sum(1 for v in after if v != 0.0)
        check(loud == 0, f"{loud} of {len(after)} samples after the drop are not silent")

        player.click(window)
        player.program.expect(kit.line(5))
        player.click(window)
        status = player.status()
        check(status == 0, f"exit status {status} at the dropped story's end")


TESTS = [test_drops]


def main():
    tp.run_tests(TESTS, "morvi-drop-")


if __name__ == "__main__":
    main()
