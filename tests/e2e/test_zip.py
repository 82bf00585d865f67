#!/usr/bin/env python3
"""End to end: stories packed as one .zip, played by the real player in a private X server.

Usage: test_zip.py PATH_TO_MORVI [TEST_NAME ...]

The zips are made here as a story's author would make them on Windows: folder names in capitals,
'\\' between parts, a picture's name in Shift-JIS without the zip's UTF-8 mark. The player runs
with --trace (the lines it shows arrive on stdout); screenshots show the pictures, read from the
zip without unpacking it.
"""

import io
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # importing the other tests' helpers leaves no cache behind
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storykit as kit  # noqa: E402
import test_bad_input as tb  # noqa: E402
import test_player as tp  # noqa: E402
import test_reading as tr  # noqa: E402
import xdnd  # noqa: E402

check = tp.check
MOON = "\u6708"  # the picture's name, "月.bmp", stored in Shift-JIS


def story_zip(path, lines, pictures, top=""):
    """Writes a story's zip to Path: dat/story.txt from Lines, the {name: Image} Pictures in
    DAT\\, each entry under the folder Top when it is given. Returns Path."""
    def stored_name(name):
        # zipfile writes names that are not ASCII as UTF-8 with the zip's mark; Shift-JIS names
        # are put in afterwards, over an ASCII stand-in of the same length.
        raw = name.encode("cp932")
        return raw, "#" * len(raw)

    out = io.BytesIO()
    swaps = []
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(top + "DAT\\STORY.TXT", "\r\n".join(lines).encode("cp932") + b"\r\n")
        for name, image in pictures.items():
            raw, stand_in = stored_name(top + "DAT\\" + name)
            z.writestr(stand_in, image.bmp())
            swaps.append((stand_in.encode(), raw))
    data = out.getvalue()
    for stand_in, raw in swaps:
        check(data.count(stand_in) == 2, "a stand-in name is not found once in each header")
        data = data.replace(stand_in, raw)
    with open(path, "wb") as f:
        f.write(data)
    return path


def two_picture_lines():
    return ["#image first.BMP", kit.line(1), kit.line(2), f"#image {MOON}.bmp", kit.line(3),
            kit.line(4), "#end", ""]


def test_zip_plays_and_continues(x, morvi, root):
    bright, tall = kit.bright_picture(), kit.tall_picture()
    story_zip(os.path.join(root, "Story.zip"), two_picture_lines(),
              {"FIRST.bmp": bright, f"{MOON}.bmp": tall})
    elsewhere = os.path.join(root, "elsewhere")
    os.makedirs(elsewhere)
    # Named relative to the working folder, as the Windows build's tests under Wine need too.
    with tr.Reader(x, morvi, elsewhere, os.path.join("..", "Story.zip")) as player:
        player.show()
        player.expect(1)
        shot, _ = player.wait_line(1)
        check(kit.shows_picture(shot, bright), "line 1 without the zip's first picture")
        player.press("space", "space")
        player.expect(2, 3)
        shot, _ = player.wait_line(3)
        check(kit.shows_picture(shot, tall), "line 3 without the picture of the Shift-JIS name")
        check(not player.report(), f"unexpected report: {player.report()}")
        x.close_window(player.window)
        check(player.exit_status(timeout=5) == 0, "the player did not end cleanly")

    # The bookmark belongs to the zip: --continue from another folder comes back to line 3.
    with tr.Reader(x, morvi, root, "--continue", "Story.zip") as player:
        player.show()
        player.expect(3)
        shot, _ = player.wait_line(3)
        check(kit.shows_picture(shot, tall), "--continue came back without the picture")
        check(not player.report(), f"unexpected report: {player.report()}")
    check(not os.listdir(elsewhere), "playing the zip wrote into the working folder")
    check(sorted(os.listdir(root)) == ["Story.zip", "elsewhere"], "the zip was unpacked")


def test_zip_dropped_and_refused(x, morvi, root):
    bright = kit.bright_picture()
    first = kit.StoryFolder(os.path.join(root, "first"), [kit.line(1), kit.line(2), "#end", ""])
    # A zip made of a story folder: the story's files are in the one folder at its top.
    story = story_zip(os.path.join(root, "dropped.ZIP"),
                      ["#image pic.bmp", kit.line(4), kit.line(5), "#end", ""],
                      {"PIC.BMP": bright}, top="My Story\\")
    bad = os.path.join(root, "bad.zip")
    with open(bad, "wb") as f:
        f.write(b"PK\x03\x04 not really a zip")
    with tb.Run(x, morvi, first.path) as player:
        window = player.window()
        player.program.expect(kit.line(1))
        refusal = f"the story's zip \"{bad}\" is refused: it is cut short"
        xdnd.drop(x.display, window, paths=[bad])
        tp.dismiss_box(x, exclude=[window])
        check(refusal in player.stderr(), f"no refusal: {player.stderr()!r}")
        # The story goes on where it was, then the zip dropped takes its place.
        player.click(window)
        player.program.expect(kit.line(2))
        xdnd.drop(x.display, window, paths=[story])
        player.program.expect(kit.line(4))
        shot, _ = kit.poll(x, window, lambda s: kit.shown_line(s) == 4, 5, "line 4 on screen")
        check(kit.shows_picture(shot, bright), "the dropped zip's picture is not on screen")


TESTS = [test_zip_plays_and_continues, test_zip_dropped_and_refused]


if __name__ == "__main__":
    tp.run_tests(TESTS, "morvi-zip-")
