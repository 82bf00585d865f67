#!/usr/bin/env python3
"""End to end: what a reader who starts morvi from the desktop meets, in a private X server.

Usage: test_desktop.py PATH_TO_MORVI [TEST_NAME ...]

--resume (the menu entry's option) and a bare start going on where the reader left off, with the
note in the window, after the story was edited too; Ctrl+C and --clipboard read back
with xclip from both X selections; S and Print Screen saving the frame as a PNG in the pictures
folder, compared with the window's own pixels. Checked from --trace, stderr, xclip and
screenshots.
"""

import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_player as tp  # noqa: E402
from test_reading import Reader, two_picture_story  # noqa: E402

check = tp.check
DASH = "\u2015"


def note_strip(shot):
    """Whether the top of the frame holds the reader's note: light text on a darkened strip, over
    pictures whose every pixel has a channel of 135 or more."""
    dark = light = 0
    for y in range(2, 14):
        for x in range(0, 320, 2):
            r, g, b = shot.pixel(x, y)
            dark += max(r, g, b) < 110
            light += min(r, g, b) > 180
    return dark > 960 and light > 10


def wait_note(player, x, words, timeout=3.0):
    """Waits for the note holding Words: said on stderr and drawn at the top of the window."""
    deadline = time.monotonic() + timeout
    while not any(line.startswith("morvi: ") and words in line for line in player.program.stderr):
        check(time.monotonic() < deadline, f"no note said {words!r}: {player.program.stderr}")
        time.sleep(0.05)
    kit.poll(x, player.window, note_strip, timeout, f"the note {words!r} in the window")


def leave_at_four(x, morvi, folder):
    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        player.press("space", "space", "space")
        player.expect(2, 3, 4)
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")


def test_resume_after_an_edit(x, morvi, root):
    tall = kit.tall_picture()
    folder = two_picture_story(root)
    leave_at_four(x, morvi, folder)
    story = os.path.join(folder.path, "dat", "story.txt")
    with open(story, "rb") as f:
        text = f.read()

    # Unchanged: reading goes on at line 4 with a note in the window.
    # (--scale 1: the screenshots are read at scale 1; the menu entry's scale has its own test.)
    with Reader(x, morvi, folder.path, "--resume", "--scale", "1") as player:
        player.show()
        player.expect(4)
        wait_note(player, x, "continuing where you left off, at line 6")
        player.wait_title("morvi " + DASH + " " + os.path.basename(folder.path))
        shot, _ = player.wait_line(4)
        # Below the note, which covers the top rows.
        check(kit.shows_rows(shot, tall, range(60, 200, 7), step=5),
              "the line came back without its picture")
        player.press("space")
        player.expect(5)
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    # Lines put in above: found again by its text, with the picture in effect there.
    with open(story, "wb") as f:
        f.write("新しい行\r\nもう一行\r\n".encode("cp932") + text)
    with Reader(x, morvi, folder.path, "--resume", "--scale", "1") as player:
        player.show()
        player.expect(5)
        wait_note(player, x, "dat/story.txt has changed since you left off; continuing at "
                                "your line, now line 9")
        shot, _ = player.wait_line(5)
        check(kit.shows_rows(shot, tall, range(60, 200, 7), step=5),
              "the found line came without its picture")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    # The line rewritten: the beginning, saying so, and Tab skips up to where the reader was.
    with open(story, "wb") as f:
        f.write(text.replace(kit.line(5).encode("cp932"), "書き直した行".encode("cp932")))
    with Reader(x, morvi, folder.path, "--resume", "--scale", "1") as player:
        player.show()
        player.expect(1)
        wait_note(player, x, "is not in it any more; starting at the beginning")
        player.press("Tab")
        player.expect(2, 3, 4)
        player.program.expect("書き直した行")  # never read: skipping stops there
        player.quiet()
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    # A story named on the command line without options starts at its beginning as always.
    with Reader(x, morvi, folder.path, folder.path) as player:
        player.show()
        player.expect(1)
        player.quiet()
        check("morvi --continue" in player.report(), f"stderr: {player.report()!r}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")


def selection(x, which):
    return subprocess.run(["xclip", "-o", "-selection", which], env=x.env(),
                          capture_output=True, timeout=5).stdout.decode("utf-8")


def wait_selection(x, which, text, timeout=3.0):
    deadline = time.monotonic() + timeout
    while selection(x, which) != text:
        check(time.monotonic() < deadline,
              f"the {which} selection holds {selection(x, which)!r}, not {text!r}")
        time.sleep(0.05)


def drain(player, seconds=0.5):
    """The lines shown until none has come for Seconds."""
    shown = []
    while True:
        try:
            shown.append(player.program.lines.get(timeout=seconds))
        except Exception:  # queue.Empty
            return shown


def test_copy_and_the_clipboard_option(x, morvi, root):
    first = "夜の海を見ていた"
    lines = ["#image bright.bmp", first, kit.line(2), kit.line(3), "#end", ""]
    folder = kit.StoryFolder(root, lines, {"bright.bmp": kit.bright_picture()})
    # UTF-8 with a byte-order mark: copied back as written.
    with open(os.path.join(folder.path, "dat", "story.txt"), "wb") as f:
        f.write("\r\n".join(lines).encode("utf-8-sig"))
    with Reader(x, morvi, folder.path, folder.path) as player:
        player.show()
        player.program.lines.get(timeout=5)
        player.press("ctrl+c")
        wait_selection(x, "clipboard", first)
        wait_selection(x, "primary", first)
        wait_note(player, x, "the line is on the clipboard")
        # Ctrl may have read on a line before C came; the line copied is on screen again.
        shown = drain(player)
        check(not shown or shown[-1] == first, f"after Ctrl+C the screen shows {shown}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    with Reader(x, morvi, folder.path, "--clipboard", folder.path) as player:
        player.show()
        player.program.lines.get(timeout=5)
        wait_selection(x, "clipboard", first)
        player.press("space")
        player.expect(2)
        wait_selection(x, "clipboard", kit.line(2))
        wait_selection(x, "primary", kit.line(2))
        player.press("Up")
        player.program.lines.get(timeout=5)
        wait_selection(x, "clipboard", first)
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")


def test_screenshot(x, morvi, root):
    folder = two_picture_story(os.path.join(root, "story"))
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="$HOME/Bilder"\n')
    with Reader(x, morvi, folder.path, folder.path, HOME=home) as player:
        player.show()
        player.expect(1)
        shot, _ = player.wait_line(1)
        player.press("s")
        wait_note(player, x, "screenshot saved as " + os.path.join(home, "Bilder"))
        player.press("Print")
        deadline = time.monotonic() + 3
        while len(glob.glob(os.path.join(home, "Bilder", "morvi-*.png"))) < 2:
            check(time.monotonic() < deadline, "Print Screen saved nothing")
            time.sleep(0.05)
        window_shot = kit.screenshot(x, player.window)
        for png in glob.glob(os.path.join(home, "Bilder", "morvi-*.png")):
            raw = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True,
                                 timeout=10, check=True).stdout
            saved = tp.xharness.Picture.from_ppm(raw)
            check((saved.width, saved.height) == (320, 280), f"{png}: {saved.width} x {saved.height}")
            # The shade shimmers from frame to frame; the picture's rows above it do not. The
            # window's top rows hold the note (up to three lines) saying where the file went.
            for y in range(60, 200, 9):
                for xx in range(0, 320, 11):
                    check(saved.pixel(xx, y) == window_shot.pixel(xx, y),
                          f"{png}: pixel ({xx}, {y}) differs from the window's")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")


def test_a_resized_window_and_its_kept_scale(x, morvi, root):
    bright = kit.bright_picture()
    folder = two_picture_story(os.path.join(root, "story"))
    state = os.path.join(root, "state")
    with Reader(x, morvi, folder.path, folder.path, XDG_STATE_HOME=state) as player:
        player.show()
        player.expect(1)
        # As the window manager's resize (or maximize) does it: the picture is enlarged by 2, the
        # largest whole number that fits 700 x 620, centred on black.
        x.xdotool("windowmove", "--sync", player.window, 0, 0)  # all of it on the screen
        x.xdotool("windowsize", "--sync", player.window, 700, 620)

        def fitted(shot):
            return (shot.width, shot.height) == (700, 620) and all(
                shot.pixel(30 + 2 * px + dx, 30 + 2 * py + dy) == bright.pixel(px, py)
                for py in range(0, 200, 13) for px in range(0, 320, 17)
                for dx in (0, 1) for dy in (0, 1))

        shot, _ = kit.poll(x, player.window, fitted, 5.0, "the picture enlarged by 2 and centred")
        for corner in ((0, 0), (29, 29), (699, 619), (670, 590), (0, 619), (699, 0)):
            check(shot.pixel(*corner) == (0, 0, 0), f"not black at {corner}: {shot.pixel(*corner)}")
        # A click anywhere, the black around the picture too, reads on.
        x.click(player.window, 5, 5)
        player.expect(2)
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")
    with open(os.path.join(state, "morvi", "window")) as f:
        check(f.read() == "morvi window 1\nscale 2\n", "the scale was not kept")

    # The menu entry's --resume opens at the scale kept; a story named without options opens
    # at 1 as always.
    with Reader(x, morvi, folder.path, "--resume", folder.path, XDG_STATE_HOME=state) as player:
        player.show()
        player.expect(2)
        check(x.geometry(player.window)[2:] == (640, 560),
              f"--resume opened at {x.geometry(player.window)}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")
    with Reader(x, morvi, folder.path, folder.path, XDG_STATE_HOME=state) as player:
        player.show()
        player.expect(1)
        check(x.geometry(player.window)[2:] == (320, 280),
              f"a plain start opened at {x.geometry(player.window)}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")


TESTS = [test_resume_after_an_edit, test_copy_and_the_clipboard_option, test_screenshot,
         test_a_resized_window_and_its_kept_scale]


if __name__ == "__main__":
    tp.run_tests(TESTS, "morvi-desktop-")
