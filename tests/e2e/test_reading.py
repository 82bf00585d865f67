#!/usr/bin/env python3
"""End to end: the reader's keys and options in the real player, in a private X server.

Usage: test_reading.py PATH_TO_MORVI [TEST_NAME ...]

The wheel (buttons 4 and 5), Up, Down, Page Up, Page Down and BackSpace going back and forward;
Tab and Ctrl skipping; A reading on by itself; the window's title; F11, Alt+Enter and Escape
with full screen on a 1024 x 768 screen; --scale auto and a scale too large; closing the window
and coming back with --continue. Checked from --trace, screenshots and the window's geometry.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_player as tp  # noqa: E402

check = tp.check
DASH = "\u2015"


class Reader(tp.Player):
    """The player with --trace and further arguments; reads the lines it shows from stdout."""

    def __init__(self, x, morvi, folder, *args, **env):  # pylint: disable=super-init-not-called
        self.x = x
        self.program = tp.xharness.Program([morvi, "--trace", *args], env=x.env(**env), cwd=folder)
        self.pid = self.program.process.pid
        self.window = None

    def drain(self, seconds=0.5):
        """The lines shown until none has come for Seconds, as line numbers."""
        shown = []
        while True:
            try:
                shown.append(self.program.lines.get(timeout=seconds).count("■"))
            except Exception:  # queue.Empty
                return shown

    def expect(self, *lines, timeout=5.0):
        for n in lines:
            self.program.expect(kit.line(n), timeout=timeout)

    def quiet(self, seconds=0.4):
        self.program.expect_silence(seconds)

    def press(self, *keys):
        self.x.xdotool("windowfocus", "--sync", self.window)
        for key in keys:
            self.x.xdotool("key", key)

    def wheel(self, button, repeat=1):
        self.x.xdotool("mousemove", "--window", self.window, 160, 120)
        self.x.xdotool("click", "--repeat", repeat, "--delay", 1, button)

    def title(self):
        return self.x.xdotool("getwindowname", self.window).strip()

    def wait_title(self, title, timeout=3.0):
        deadline = time.monotonic() + timeout
        while self.title() != title:
            check(time.monotonic() < deadline, f"the title stayed {self.title()!r}, not {title!r}")
            time.sleep(0.05)


def two_picture_story(root, count=8):
    """Lines 1 and 2 over the bright picture, the rest over the tall one."""
    lines = ["#image bright.bmp", kit.line(1), kit.line(2), "#image tall.bmp"]
    lines += [kit.line(n) for n in range(3, count + 1)] + ["#end", ""]
    return kit.StoryFolder(root, lines, {"bright.bmp": kit.bright_picture(),
                                         "tall.bmp": kit.tall_picture()})


def test_wheel_and_keys_go_back_and_forward(x, morvi, root):
    bright, tall = kit.bright_picture(), kit.tall_picture()
    folder = two_picture_story(root)
    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        for n in (2, 3):
            player.click()
            player.expect(n)
            time.sleep(tp.GESTURE_GAP)
        player.wheel(4)
        player.expect(2)
        shot, _ = player.wait_line(2)
        check(kit.shows_picture(shot, bright), "line 2 came back without its picture")
        player.press("Up")
        player.expect(1)
        player.wheel(4)
        player.quiet()  # nothing lies before the first line
        player.wheel(5)
        player.expect(2)
        player.press("Down")
        player.expect(3)
        shot, _ = player.wait_line(3)
        check(kit.shows_picture(shot, tall), "line 3 came back without its picture")
        player.press("Page_Down")
        player.quiet()  # the newest line: nothing further read
        player.press("Page_Up", "BackSpace")
        player.expect(2, 1)
        # Back in the history a click and Space go forward; at the newest line a click reads on.
        player.click()
        player.expect(2)
        player.press("space", "Return")
        player.expect(3, 4)
        check(not player.report(), f"unexpected report: {player.report()}")


def test_wheel_bursts_of_100(x, morvi, root):
    folder = two_picture_story(root, count=20)
    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        for n in range(2, 13):
            player.press("space")
            player.expect(n)
        started = time.monotonic()
        player.wheel(4, repeat=100)
        player.expect(*range(11, 0, -1))
        took = time.monotonic() - started
        check(took < 5, f"100 notches took {took:.1f} s")
        player.quiet()
        player.wheel(5)
        player.expect(2)
        shot, _ = player.wait_line(2)
        check(kit.shows_picture(shot, kit.bright_picture()), "line 2 without its picture")


def test_skip_and_auto_with_the_title(x, morvi, root):
    folder = two_picture_story(root, count=12)
    # The title names the story's folder after the program.
    base = f"morvi {DASH} {os.path.basename(folder.path)}"
    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        for n in (2, 3, 4):
            player.press("space")
            player.expect(n)
        player.wheel(4, repeat=3)
        player.expect(3, 2, 1)
        check(player.title() == f"{base} {DASH} back 3 lines",
              f"title {player.title()!r} back in the lines read, before skipping")
        # Tab skips through the lines read and stops at the first line never read.
        player.press("Tab")
        player.expect(2, 3, 4, 5)
        player.quiet()
        player.wait_title(base)

        # Ctrl held skips too; Shift+Tab skips unread lines until Tab again.
        player.press("shift+Tab")
        player.wait_title(f"{base} {DASH} skip all", timeout=1)
        player.expect(6, 7)
        player.press("Tab")
        player.wait_title(base)
        shown = player.drain()
        check(len(shown) < 5, f"Tab did not stop skipping: {shown}")
        last = shown[-1] if shown else 7
        # Auto: 1.5 s plus 80 ms a character; a line of n squares is 2n - 1 characters.
        player.press("a")
        player.wait_title(f"{base} {DASH} auto", timeout=1)
        pressed = time.monotonic()
        player.expect(last + 1, timeout=6)
        waited = time.monotonic() - pressed
        expected = 1.5 + 0.08 * (2 * last - 1)
        check(expected - 0.2 <= waited <= expected + 0.6,
              f"auto-reading waited {waited:.2f} s after line {last}, not about {expected:.2f} s")
        player.press("a")
        player.wait_title(base)
        player.quiet(expected + 0.5)


def test_ctrl_held_skips_until_let_go(x, morvi, root):
    folder = two_picture_story(root, count=30)
    # The title names the story's folder after the program.
    base = f"morvi {DASH} {os.path.basename(folder.path)}"
    with Reader(x, morvi, folder.path, "--skip-unread") as player:
        player.show()
        player.expect(1)
        x.xdotool("windowfocus", "--sync", player.window)
        x.xdotool("keydown", "ctrl")
        player.wait_title(f"{base} {DASH} skip all", timeout=1)
        player.expect(2, 3, 4)
        x.xdotool("keyup", "ctrl")
        player.wait_title(base)
        shown = player.drain()
        check(not shown or shown[-1] < 29, f"letting go of Ctrl did not stop skipping: {shown}")


def fit_of(x, morvi, root, *args):
    folder = two_picture_story(root)
    with Reader(x, morvi, folder.path, *args) as player:
        player.show()
        player.expect(1)
        return x.geometry(player.window), player.program.stderr_text()


def test_scale_auto_and_a_scale_too_large(x, morvi, root):
    geometry, err = fit_of(x, morvi, os.path.join(root, "auto"), "--scale", "auto")
    check(geometry == ((1024 - 640) // 2, (768 - 560) // 2, 640, 560),
          f"--scale auto on 1024 x 768 gave {geometry}")
    check(not err, f"unexpected stderr: {err!r}")
    geometry, err = fit_of(x, morvi, os.path.join(root, "four"), "--scale", "4")
    check(geometry == (192, 104, 640, 560), f"--scale 4 on 1024 x 768 gave {geometry}")
    check(err.strip() == "morvi: --scale 4 makes a window of 1280 x 1120, larger than the "
                         "screen's 1024 x 768; using --scale 2", f"stderr: {err!r}")


def check_full_screen(shot, picture):
    """A 1024 x 768 screen: the frame twice as large at (192, 104), black around it."""
    check((shot.width, shot.height) == (1024, 768), f"screenshot {shot.width} x {shot.height}")
    for px, py in ((0, 0), (1023, 767), (191, 300), (832, 300), (500, 103), (500, 664)):
        check(shot.pixel(px, py) == (0, 0, 0), f"pixel {px},{py} outside the frame is not black")
    for sy in range(0, 200, 9):
        for sx in range(0, 320, 7):
            block = {shot.pixel(192 + 2 * sx + dx, 104 + 2 * sy + dy) for dx in (0, 1)
                     for dy in (0, 1)}
            check(block == {picture.pixel(sx, sy)},
                  f"picture pixel {sx},{sy} is not a crisp 2 x 2 block of its colour: {block}")


def test_full_screen(x, morvi, root):
    bright = kit.bright_picture()
    folder = two_picture_story(root)
    with Reader(x, morvi, folder.path) as player:
        window = player.show()
        player.expect(1)
        player.press("F11")
        deadline = time.monotonic() + 3
        while x.geometry(window) != (0, 0, 1024, 768):
            check(time.monotonic() < deadline, f"F11: the window is {x.geometry(window)}")
            time.sleep(0.05)
        time.sleep(0.3)
        check_full_screen(kit.screenshot(x, window), bright)
        # A click anywhere, in the frame or the black around it, reads on.
        x.xdotool("mousemove", "--window", window, 500, 300, "click", 1)
        player.expect(2)
        time.sleep(tp.GESTURE_GAP)
        x.xdotool("mousemove", "--window", window, 20, 20, "click", 1)
        player.expect(3)
        player.press("Escape")
        deadline = time.monotonic() + 3
        while x.geometry(window) != (352, 244, 320, 280):
            check(time.monotonic() < deadline, f"Escape: the window is {x.geometry(window)}")
            time.sleep(0.05)
        player.press("alt+Return")
        deadline = time.monotonic() + 3
        while x.geometry(window) != (0, 0, 1024, 768):
            check(time.monotonic() < deadline, f"Alt+Enter: the window is {x.geometry(window)}")
            time.sleep(0.05)
        player.quiet()  # Alt+Enter does not read on
        player.press("alt+Return")
        deadline = time.monotonic() + 3
        while x.geometry(window) != (352, 244, 320, 280):
            check(time.monotonic() < deadline, f"Alt+Enter again: window {x.geometry(window)}")
            time.sleep(0.05)

    with Reader(x, morvi, folder.path, "--fullscreen") as player:
        window = player.show()
        player.expect(1)
        deadline = time.monotonic() + 3
        while x.geometry(window) != (0, 0, 1024, 768):
            check(time.monotonic() < deadline, f"--fullscreen: the window is {x.geometry(window)}")
            time.sleep(0.05)
        time.sleep(0.3)
        check_full_screen(kit.screenshot(x, window), bright)


def test_close_and_continue(x, morvi, root):
    bright, tall = kit.bright_picture(), kit.tall_picture()
    folder = two_picture_story(root)
    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        player.press("space", "space", "space")
        player.expect(2, 3, 4)
        player.wheel(4, repeat=2)
        player.expect(3, 2)
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")
        check(not player.report(), f"unexpected report: {player.report()}")

    with Reader(x, morvi, folder.path) as player:
        player.show()
        player.expect(1)
        hint = player.report()
        check("'morvi --continue' resumes there" in hint, f"no word of the bookmark: {hint!r}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    with Reader(x, morvi, folder.path, "--continue") as player:
        player.show()
        player.expect(2)
        shot, _ = player.wait_line(2)
        check(kit.shows_picture(shot, bright), "the line came back without its picture")
        check(not player.report(), f"unexpected report: {player.report()}")
        player.press("Down", "Down")
        player.expect(3, 4)
        shot, _ = player.wait_line(4)
        check(kit.shows_picture(shot, tall), "the history came back without its pictures")
        player.press("space")
        player.expect(5)
        # Read to the end: the place is forgotten, the lines read are kept.
        player.press("space", "space", "space")
        player.expect(6, 7, 8)
        player.press("space")
        check(player.exit_status(timeout=5) == 0, "the story did not end")

    with Reader(x, morvi, folder.path, "--continue") as player:
        player.show()
        player.expect(1)
        report = player.report()
        check("cannot continue: the story was read to its end" in report, f"stderr: {report!r}")
        player.press("Tab")
        player.expect(*range(2, 9))
        check(player.exit_status(timeout=5) == 0, "skipping read lines did not reach the end")


TESTS = [test_wheel_and_keys_go_back_and_forward, test_wheel_bursts_of_100,
         test_skip_and_auto_with_the_title, test_ctrl_held_skips_until_let_go,
         test_scale_auto_and_a_scale_too_large, test_full_screen, test_close_and_continue]


if __name__ == "__main__":
    tp.run_tests(TESTS, "morvi-reading-")
