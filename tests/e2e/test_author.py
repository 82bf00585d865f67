#!/usr/bin/env python3
"""End to end: what an author of today brings to the real player, in a private X server.

Usage: test_author.py PATH_TO_MORVI [TEST_NAME ...]

Stories saved as UTF-8 with PNG pictures, the story file named on the command line as a file
manager hands it over, --from, and --watch with the story edited on disk while the player runs.
The player runs with --trace, so the lines it shows arrive on stdout; screenshots show which
picture and line are on screen.
"""

import os
import shutil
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
    """The player started with --trace and Args, its whole family ended on exit."""

    def __init__(self, x, morvi, args, **env):
        self.x = x
        self.program = xharness.Program([morvi, "--trace", *args], env=x.env(**env))
        self.pid = self.program.process.pid
        self.window = None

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

    def show(self):
        windows = self.x.find_windows(timeout=20, pid=self.pid)
        check(windows, f"no window; stderr: {self.program.stderr_text()!r}")
        self.window = windows[0]
        return self.window

    def click(self):
        self.x.click(self.window, 160, 120)


def title(x, window):
    return x.xdotool("getwindowname", window).strip()


def wait_title(x, window, wanted, seconds=5):
    """Waits until the window's title is Wanted: it changes with the frame after the event."""
    deadline = time.monotonic() + seconds
    while (now := title(x, window)) != wanted:
        check(time.monotonic() < deadline, f"the title stayed {now!r}")
        time.sleep(0.05)


def png_of(image, path):
    """Image (storykit.Image) written as a PNG by ImageMagick, from the BMP storykit writes."""
    bmp = path + ".bmp"
    with open(bmp, "wb") as f:
        f.write(image.bmp())
    subprocess.run(["convert", bmp, "png24:" + path], check=True)
    os.remove(bmp)


def write_story(folder, lines, encoding="utf-8-sig"):
    with open(os.path.join(folder, "dat", "story.txt"), "wb") as f:
        f.write("\r\n".join(lines).encode(encoding) + b"\r\n")


def test_utf8_story_with_a_png_named_by_its_story_file(x, morvi, root):
    # A story saved the way today's editors save it: UTF-8 with a byte-order mark, a PNG picture,
    # a character Shift-JIS has no form for. It is opened by its story file, as a file manager
    # opens it (Exec=morvi %f).
    folder = os.path.join(root, "月の浜辺")
    os.makedirs(os.path.join(folder, "dat"))
    picture = kit.bright_picture()
    png_of(picture, os.path.join(folder, "dat", "umi.png"))
    write_story(folder, ["#image umi.png", "月の浜辺 😀", kit.line(2), "#end", ""])
    with Run(x, morvi, [os.path.join(folder, "dat", "story.txt")]) as player:
        player.program.expect("月の浜辺 😀")  # --trace prints it as written
        window = player.show()
        shot, _ = kit.poll(x, window, lambda s: kit.shows_picture(s, picture), 5,
                           "the PNG picture on screen")
        check(kit.text_band(shot) != [(0, 0, 0)] * (40 * 320), "no text in the text band")
        player.click()
        player.program.expect(kit.line(2))
        kit.poll(x, window, lambda s: kit.shown_line(s) == 2, 5, "line 2 on screen")
        player.click()
        check(player.program.status(10) == 0, "the story did not end well")


def linear(value):
    v = value / 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def srgb(light):
    v = light * 12.92 if light <= 0.0031308 else 1.055 * light ** (1 / 2.4) - 0.055
    return round(min(max(v, 0), 1) * 255)


def test_see_through_png_over_a_picture_and_every_character(x, morvi, root):
    # A PNG whose left half is transparent and whose right half is red covering half, over a
    # picture; then a line of characters Shift-JIS has no form for, shown and traced as written.
    folder = os.path.join(root, "sign")
    os.makedirs(os.path.join(folder, "dat"))
    picture = kit.bright_picture()
    with open(os.path.join(folder, "dat", "sky.bmp"), "wb") as f:
        f.write(picture.bmp())
    subprocess.run(["convert", "-size", "160x240", "xc:none", "-size", "160x240",
                    "xc:rgba(255,0,0,0.5)", "+append",
                    "png32:" + os.path.join(folder, "dat", "sign.png")], check=True)
    characters = "café 你好 们 안녕 😀"
    write_story(folder, ["#image sky.bmp", kit.line(1), "#image sign.png", characters, "#end", ""],
                encoding="utf-8")
    with Run(x, morvi, [folder]) as player:
        player.program.expect(kit.line(1))
        window = player.show()
        kit.poll(x, window, lambda s: kit.shows_picture(s, picture), 5, "the picture on screen")
        player.click()
        player.program.expect(characters)
        # Half of the sign's alpha as ImageMagick writes it (127 or 128 of 255).
        def blended(shot):
            for y in range(0, 200, 13):
                for px in range(0, 160, 11):
                    if shot.pixel(px, y) != picture.pixel(px, y):
                        return False
                for px in range(160, 320, 11):
                    under = picture.pixel(px, y)
                    seen = shot.pixel(px, y)
                    for alpha in (127 / 255, 128 / 255):
                        want = (srgb(linear(255) * alpha + linear(under[0]) * (1 - alpha)),
                                srgb(linear(under[1]) * (1 - alpha)),
                                srgb(linear(under[2]) * (1 - alpha)))
                        if all(abs(a - b) <= 2 for a, b in zip(seen, want)):
                            break
                    else:
                        return False
            return True
        shot, _ = kit.poll(x, window, blended, 5,
                           "the picture through the sign's transparent half, blended in its red half")
        check(kit.text_band(shot) != [(0, 0, 0)] * (40 * 320), "no text in the text band")
        player.click()
        check(player.program.status(10) == 0, "the story did not end well")


def test_from_starts_at_a_line_with_its_picture(x, morvi, root):
    first, second = kit.bright_picture(), kit.tall_picture()
    folder = kit.StoryFolder(root, ["#image a.bmp", kit.line(1), "#image b.bmp", kit.line(2),
                                    kit.line(3), "@later", kit.line(4), "#end", ""],
                             pictures={"a.bmp": first, "b.bmp": second}).path
    for start, line in (("5", 3), ("@later", 4)):
        with Run(x, morvi, ["--from", start, folder]) as player:
            player.program.expect(kit.line(line))
            window = player.show()
            shot, _ = kit.poll(x, window, lambda s: kit.shown_line(s) == line, 5,
                               f"line {line} on screen")
            check(kit.shows_picture(shot, second), f"--from {start}: not the picture in effect")
    # A line past the end is a command line that cannot be followed: no window at all.
    result = subprocess.run([morvi, "--from", "99", folder], env=x.env(), capture_output=True,
                            text=True, timeout=20)
    check(result.returncode == 2, f"--from 99: exit status {result.returncode}")
    check(result.stderr == "morvi: --from 99: dat/story.txt has only 9 lines\n",
          f"--from 99 says {result.stderr!r}")


def test_watch_shows_a_saved_change_at_the_same_place(x, morvi, root):
    folder = kit.StoryFolder(root, [kit.line(1), kit.line(2), kit.line(3), "#end", ""]).path
    with Run(x, morvi, ["--watch", folder]) as player:
        player.program.expect(kit.line(1))
        window = player.show()
        player.click()
        player.program.expect(kit.line(2))
        # The line on display is rewritten (as an editor saves: a new file renamed over it).
        time.sleep(0.3)
        story = os.path.join(folder, "dat", "story.txt")
        with open(story + ".new", "wb") as f:
            f.write("\r\n".join([kit.line(1), kit.line(5), kit.line(3), "#end", ""])
                    .encode("cp932") + b"\r\n")
        saved = time.monotonic()
        os.rename(story + ".new", story)
        player.program.expect(kit.line(5), timeout=5)
        took = time.monotonic() - saved
        check(took < 1.0, f"the change took {took:.2f} s to reach the screen")
        kit.poll(x, window, lambda s: kit.shown_line(s) == 5, 5, "the new line on screen")

        # Broken: said once on stderr, the title says the story on screen is not the one on
        # disk, and the line stays; mended, reading goes on at once.
        with open(story, "wb") as f:
            f.write(b"x\r\n" * 10000)
        base = f"morvi \u2015 {os.path.basename(folder)}"
        problem = f"{base} \u2015 not reloaded: dat/story.txt has a problem"
        deadline = time.monotonic() + 5
        while title(x, window) != problem:
            check(time.monotonic() < deadline, f"the title stayed {title(x, window)!r}")
            time.sleep(0.05)
        check(not tp.error_boxes(x, exclude=[window]), "a box stopped the player")
        check(kit.shown_line(kit.screenshot(x, window)) == 5, "the line on screen changed")
        write_story(folder, [kit.line(1), kit.line(6), "#end", ""], encoding="cp932")
        player.program.expect(kit.line(6), timeout=5)
        check(title(x, window) == base, f"the title stayed {title(x, window)!r}")
        reports = [line for line in player.program.stderr if line.startswith("morvi:")]
        check(reports == ["morvi: dat/story.txt:10000: the story is too long; a story may have at "
                          "most 9999 lines"], f"reports: {reports}")
        player.click()
        check(player.program.status(10) == 0, "the story did not end well")


def test_watch_a_story_rewritten_a_hundred_times_a_second(x, morvi, root):
    folder = kit.StoryFolder(root, [kit.line(1), "#end", ""]).path
    story = os.path.join(folder, "dat", "story.txt")
    with Run(x, morvi, ["--watch", folder]) as player:
        player.program.expect(kit.line(1))
        window = player.show()
        started = time.monotonic()
        cpu = player.program.cpu_seconds()
        count = 0
        while time.monotonic() - started < 3:
            count += 1
            n = 2 + count % 5
            with open(story, "wb") as f:  # truncated, then written: half-written for a moment
                f.write(kit.line(n).encode("cp932") + b"\r\n#end\r\n\r\n")
            time.sleep(0.01)
        write_story(folder, [kit.line(8), "#end", ""], encoding="cp932")
        kit.poll(x, window, lambda s: kit.shown_line(s) == 8, 5, "the last version on screen")
        used = player.program.cpu_seconds() - cpu
        check(used < 2.0, f"{used:.2f} s of processor time for 3 s of rewriting")
        # No box stopped the player, and the title no longer says there is a problem.
        check(not tp.error_boxes(x, exclude=[window]), "a box stopped the player")
        check(title(x, window) == f"morvi \u2015 {os.path.basename(folder)}",
              f"the title stayed {title(x, window)!r}")
        player.click()
        check(player.program.status(10) == 0, "the story did not end well")
    check(count > 150, f"only {count} rewrites")


def test_watch_waits_for_pictures_and_passes_over_a_half_written_save(x, morvi, root):
    # A story whose first picture is not drawn yet: an empty window waits for it, and the story
    # starts once it is there. A picture whose #image failed later on shows as soon as it is
    # there, without the story being saved again.
    first, second = kit.bright_picture(), kit.tall_picture()
    folder = kit.StoryFolder(root, ["#image first.bmp", "お話の始まり", "#image second.bmp",
                                    kit.line(2), kit.line(3), "#end", ""]).path
    dat = os.path.join(folder, "dat")
    base = f"morvi \u2015 {os.path.basename(folder)}"
    problem = f"{base} \u2015 not reloaded: dat/story.txt has a problem"
    with Run(x, morvi, ["--watch", folder]) as player:
        window = player.show()
        wait_title(x, window, problem)
        check(player.program.process.poll() is None, "the player ended without its picture")
        check(not tp.error_boxes(x, exclude=[window]), "a box stopped the player")
        with open(os.path.join(dat, "first.bmp"), "wb") as f:
            f.write(first.bmp())
        player.program.expect("お話の始まり", timeout=5)
        kit.poll(x, window, lambda s: kit.shows_picture(s, first), 5, "the first picture")
        wait_title(x, window, base)

        player.click()  # #image second.bmp fails, in a box
        deadline = time.monotonic() + 5
        while not (boxes := tp.error_boxes(x, exclude=[window])):
            check(time.monotonic() < deadline, "no box said the picture is missing")
            time.sleep(0.05)
        x.key(boxes[0], "Return")
        player.click()  # the step the error ended goes on with the next click
        player.program.expect(kit.line(2), timeout=5)
        with open(os.path.join(dat, "second.bmp"), "wb") as f:
            f.write(second.bmp())
        kit.poll(x, window, lambda s: kit.shows_picture(s, second), 5,
                 "the second picture once it is there")
        player.program.expect(kit.line(2))  # the place shown again, now with its picture

        # A save cut off inside its last line's character is not loaded: the line stays.
        story = os.path.join(dat, "story.txt")
        whole = "\r\n".join(["#image first.bmp", "お話の始まり", "#image second.bmp",
                              kit.line(2), kit.line(3), "#end", "続きの行"]).encode("utf-8-sig")
        def save(data):  # as editors save: a new file renamed over the old
            with open(story + ".new", "wb") as f:
                f.write(data)
            os.rename(story + ".new", story)

        save(whole[:-1])
        wait_title(x, window, problem)
        shot = kit.screenshot(x, window)
        check(kit.shown_line(shot) == 2 and kit.shows_picture(shot, second),
              "the half-written save moved the place")
        save(whole + b"\r\n")
        player.program.expect(kit.line(2), timeout=5)  # reloaded, at the same line
        wait_title(x, window, base)
        player.click()
        player.program.expect(kit.line(3), timeout=5)


TESTS = [test_utf8_story_with_a_png_named_by_its_story_file,
         test_see_through_png_over_a_picture_and_every_character,
         test_from_starts_at_a_line_with_its_picture,
         test_watch_shows_a_saved_change_at_the_same_place,
         test_watch_a_story_rewritten_a_hundred_times_a_second,
         test_watch_waits_for_pictures_and_passes_over_a_half_written_save]


def main():
    if not shutil.which("convert"):
        print("skipped: needs ImageMagick's convert")
        return
    tp.run_tests(TESTS, "morvi-author-")


if __name__ == "__main__":
    main()
