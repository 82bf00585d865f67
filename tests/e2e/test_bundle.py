#!/usr/bin/env python3
"""End to end: a story shared with --bundle, played from its zip by the real player in a private
X server.

Usage: test_bundle.py PATH_TO_MORVI [TEST_NAME ...]

The story folder holds a working file the story never names; the zip leaves it out and plays
as the folder does: the same lines, the picture on screen from the zip.
"""

import os
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # importing the other tests' helpers leaves no cache behind
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_player as tp  # noqa: E402
import test_reading as tr  # noqa: E402

check = tp.check


def test_bundled_zip_plays(x, morvi, root):
    bright = kit.bright_picture()
    story = kit.StoryFolder(os.path.join(root, "Tale"),
                            ["#image bright.bmp", kit.line(1), kit.line(2), "#end", ""],
                            {"bright.bmp": bright, "unused.bmp": kit.tall_picture()})
    out = os.path.join(root, "out")
    os.makedirs(out)
    done = subprocess.run([morvi, "--bundle", "--out", out, story.path], capture_output=True,
                          text=True, timeout=60)
    check(done.returncode == 0, f"--bundle failed: {done.stderr}")
    zip_path = os.path.join(out, "Tale.zip")
    check(f"{zip_path}: the story, 2 files" in done.stdout, f"unexpected report: {done.stdout}")
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
    check(names == ["Tale/dat/bright.bmp", "Tale/dat/story.txt"], f"zip holds {names}")
    # Refused a second time: the zip is there already.
    again = subprocess.run([morvi, "--bundle", "--out", out, story.path], capture_output=True,
                           text=True, timeout=60)
    check(again.returncode == 1 and "exists already" in again.stderr,
          f"a second bundle was not refused: {again.returncode} {again.stderr}")

    with tr.Reader(x, morvi, root, zip_path) as player:
        player.show()
        player.expect(1)
        shot, _ = player.wait_line(1)
        check(kit.shows_picture(shot, bright), "line 1 without the zip's picture")
        player.press("space")
        player.expect(2)
        check(not player.report(), f"unexpected report: {player.report()}")


TESTS = [test_bundled_zip_plays]


if __name__ == "__main__":
    tp.run_tests(TESTS, "morvi-bundle-")
