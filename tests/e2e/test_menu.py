#!/usr/bin/env python3
"""End to end: what the reader draws over the story in the real player, in a private X server.

Usage: test_menu.py PATH_TO_MORVI [TEST_NAME ...]

The menu (right click, Escape) over a darkened still of the frame, its Continue row; the
backlog (L) and going back to a line clicked in it; the help (F1, ?); the text hidden (H) and
shown again; M, + and - for the music's volume, kept in the settings file. Checked from --trace,
screenshots and the settings file. With MORVI_SHOTS set to a folder, the screenshots of the
menu, the backlog and the help are kept there as PNG for a person to look at.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_player as tp  # noqa: E402
import test_reading as tr  # noqa: E402

check = tp.check

# Where the menu's rows and the backlog's lines lie in the 320 x 280 frame.
MENU_TOP, MENU_ROW = 36, 22
BACKLOG_TOP, BACKLOG_ROW = 28, 16


def keep(x, player, name):
    """The window as a PNG in MORVI_SHOTS, when that is set."""
    folder = os.environ.get("MORVI_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        x.run("import", "-window", str(player.window), "-depth", "8",
              os.path.join(folder, name + ".png"))


def brightness(shot, rows=range(0, 200, 5)):
    return sum(sum(shot.pixel(px, y)) for y in rows for px in range(0, kit.WIDTH, 5))


def white_rows(shot, top, bottom):
    """Rows of the frame holding text-white pixels, between Top and Bottom."""
    return [y for y in range(top, bottom)
            if any(kit.is_text_pixel(shot.pixel(px, y)) for px in range(0, kit.WIDTH, 2))]


def test_menu_backlog_and_help(x, morvi, root):
    folder = tr.two_picture_story(root, count=12)
    with tr.Reader(x, morvi, folder.path, XDG_STATE_HOME=os.path.join(root, "state")) as player:
        player.show()
        player.expect(1)
        for n in range(2, 7):
            player.press("space")
            player.expect(n)
        story, _ = player.wait_line(6)

        # The menu: right click, over a still of the frame made darker.
        x.xdotool("mousemove", "--window", player.window, 160, 120)
        x.xdotool("click", 3)
        menu, _ = kit.poll(x, player.window, lambda s: brightness(s) < brightness(story) / 2, 3,
                           "the menu over a darkened frame")
        keep(x, player, "menu")
        check(len(white_rows(menu, MENU_TOP, MENU_TOP + 10 * MENU_ROW)) > 60,
              "the menu's rows hold no text")
        # Clicks on the menu read nothing on; Continue goes back to the story.
        x.click(player.window, 5, 5)
        player.quiet()
        x.click(player.window, 60, MENU_TOP + MENU_ROW // 2)
        shot, _ = player.wait_line(6)
        check(kit.shows_picture(shot, kit.tall_picture()), "the story did not come back whole")
        player.press("space")
        player.expect(7)

        # The backlog: L; line 3 is the third row; clicking it goes back there.
        player.press("l")
        backlog, _ = kit.poll(x, player.window,
                              lambda s: brightness(s) < brightness(story) / 2, 3, "the backlog")
        keep(x, player, "backlog")
        rows = white_rows(backlog, BACKLOG_TOP, BACKLOG_TOP + 7 * BACKLOG_ROW)
        check(len({(y - BACKLOG_TOP) // BACKLOG_ROW for y in rows}) == 7,
              f"the backlog does not show the 7 lines read: rows {rows}")
        x.click(player.window, 100, BACKLOG_TOP + 2 * BACKLOG_ROW + BACKLOG_ROW // 2)
        player.expect(3)
        player.wait_line(3)
        player.press("Down")
        player.expect(4)

        # The help: F1, any key closes it; ? opens it too.
        player.press("F1")
        kit.poll(x, player.window, lambda s: brightness(s) < brightness(story) / 2, 3, "the help")
        keep(x, player, "help")
        player.press("space")
        player.wait_line(4)
        player.quiet()
        player.press("question")
        kit.poll(x, player.window, lambda s: kit.shown_line(s) != 4, 3, "the help by ?")
        player.press("Escape")
        player.wait_line(4)

        # H hides the text, any key shows it again without reading on.
        player.press("h")
        kit.poll(x, player.window, lambda s: kit.shown_line(s) == 0, 3, "the text hidden")
        keep(x, player, "hidden")
        player.press("Return")
        player.wait_line(4)
        player.quiet()
        check(not player.report(), f"unexpected report: {player.report()}")


def test_volume_keys_are_kept(x, morvi, root):
    folder = tr.two_picture_story(root)
    state = os.path.join(root, "state")
    with tr.Reader(x, morvi, folder.path, XDG_STATE_HOME=state) as player:
        player.show()
        player.expect(1)
        player.press("minus", "minus", "m")
        kit.poll(x, player.window, lambda s: len(white_rows(s, 0, 20)) > 3, 3,
                 "the volume said at the top")
        keep(x, player, "volume")
        player.quiet()
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")
    with open(os.path.join(state, "morvi", "settings"), encoding="utf-8") as file:
        text = file.read()
    check("volume=80\nmuted=yes\n" in text, f"settings: {text!r}")


TESTS = [test_menu_backlog_and_help, test_volume_keys_are_kept]


if __name__ == "__main__":
    tp.run_tests(TESTS, "morvi-menu-")
