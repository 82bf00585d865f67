#!/usr/bin/env python3
"""The real morvi binary from the command line.

Usage: test_cli.py MORVI SOURCE_DIR

Without any display: --help, --version, bad command lines, a folder that does not exist,
--check and --walk (golden outputs for the demo story and for a story made on Windows, with
upper-case folders, '\\' paths, Japanese names and jumps). With a display of its own (Xvfb, when
installed): --trace, Space and Enter stepping, and --scale 2.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import io
import tempfile
import time
import unittest
import zipfile

sys.dont_write_bytecode = True  # importing the end-to-end helpers leaves no cache behind
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import storykit  # noqa: E402

MORVI = None
SOURCE = None


def headless_env():
    """An environment with no display at all, so that any attempt to open a window fails."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.pop("SDL_VIDEODRIVER", None)
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


def run(*args, cwd=None):
    result = subprocess.run([MORVI, *args], cwd=cwd, env=headless_env(), capture_output=True,
                            timeout=120)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def run_to(stdout, *args, cwd=None):
    """Runs morvi with its standard output going to Stdout (an open file)."""
    result = subprocess.run([MORVI, *args], cwd=cwd, env=headless_env(), stdout=stdout,
                            stderr=subprocess.PIPE, timeout=120)
    return result.returncode, result.stderr.decode("utf-8")


def write_story(folder, lines, story_path="dat/story.txt"):
    """Writes the lines in Shift-JIS (code page 932) with CR LF line ends, as Windows editors do."""
    path = os.path.join(folder, story_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("cp932") + b"\r\n" for line in lines))


def write_checks_bmp(path, width, height):
    """A 24-bit Windows bitmap whose pixels alternate red and blue like a chessboard."""
    row_bytes = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(height)):  # bottom-up
        row = bytearray()
        for x in range(width):
            row += b"\x00\x00\xff" if (x + y) % 2 == 0 else b"\xff\x00\x00"  # blue, green, red
        pixels += row + b"\x00" * (row_bytes - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def windows_made_folder(folder):
    """A story folder as it comes from Windows: DAT in capitals, names in mixed case, a picture
    in a Japanese-named subfolder reached by a '\\' path, and 表 (0x95 0x5C), whose second byte
    is a backslash."""
    demo = os.path.join(SOURCE, "demo", "dat")
    os.makedirs(os.path.join(folder, "DAT", "絵"))
    shutil.copy(os.path.join(demo, "yuuhi.bmp"), os.path.join(folder, "DAT", "絵", "表.Bmp"))
    shutil.copy(os.path.join(demo, "umi.jpg"), os.path.join(folder, "DAT", "ソ.JPG"))
    shutil.copy(os.path.join(demo, "tsuki.mid"), os.path.join(folder, "DAT", "Theme.mid"))
    write_story(folder, [
        "// made on Windows",
        "#midi theme.MID",
        "#image 絵\\表.bmp",
        "はじめ",
        "#goto @b",
        "@a",
        "A の行",
        "#goto @c",
        "@b",
        "B の行",
        "#GOTO @a",
        "@c",
        "#image ソ.jpg",
        "C の行",
        "#image missing.bmp",
        "D の行",
        "#End",
        "",
    ], story_path="DAT/STORY.TXT")


WINDOWS_WALK = """\
#midi theme.MID
#image 絵\\表.bmp
はじめ
#goto @b
B の行
#GOTO @a
A の行
#goto @c
#image ソ.jpg
C の行
#image missing.bmp
error: dat/story.txt:15: cannot open "dat/missing.bmp": No such file or directory
D の行
#End
"""


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("Usage: morvi [OPTION]... [FOLDER]\n"))
        for option in ("--scale N", "--trace", "--check", "--walk", "--steps N", "--version"):
            self.assertIn(option, out)
        self.assertEqual(run("--version")[:2], (0, "morvi 0.1.0\n"))

    def test_bad_command_lines(self):
        cases = [
            (["--fast"], "morvi: unknown option '--fast'\n"),
            (["--scale", "9"], "morvi: '--scale' needs a whole number from 1 to 8, not '9'\n"),
            (["a", "b"], "morvi: more than one folder given: 'b'\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertEqual(err, message + "Try 'morvi --help' for more information.\n")

    def test_what_was_typed_is_escaped(self):
        # An ESC sequence typed (or pasted) on the command line comes back escaped, as text from
        # a story does in every report; it would retitle the terminal or clear it.
        cases = [
            (["--\x1b[2J"], "morvi: unknown option '--\\x1b[2J'\n"),
            (["--scale", "\x1b]0;owned\x07"],
             "morvi: '--scale' needs a whole number from 1 to 8, not '\\x1b]0;owned\\x07'\n"),
            (["--auto-delay=\x1b[H"], "morvi: '--auto-delay' needs milliseconds, as in 1500 or "
             "1500,80 (the pause, and what each character adds), not '\\x1b[H'\n"),
            (["--from", "\x9b2J"], "morvi: '--from' needs a line number of 1 or more, or a label "
             "such as @start, not '\\u009b2J'\n"),
            (["--walk", "--steps", "5\r"],
             "morvi: '--steps' needs a whole number of 0 or more, not '5\\x0d'\n"),
            (["a", "b\x1b]2;owned\x07"],
             "morvi: more than one folder given: 'b\\x1b]2;owned\\x07'\n"),
            ([os.fsdecode(b"a"), os.fsdecode(b"\x82\xa0\x1b")],
             "morvi: more than one folder given: '\\x82\\xa0\\x1b'\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(err, message + "Try 'morvi --help' for more information.\n")
        # The folder the player was started in, named when it falls back to its demo story.
        with tempfile.TemporaryDirectory() as parent:
            folder = os.path.join(parent, "story\x1b]0;owned\x07")
            os.mkdir(folder)
            _, _, err = run(cwd=folder)
            escaped = os.path.join(os.path.realpath(parent), "story\\x1b]0;owned\\x07")
            self.assertTrue(err.startswith(f"morvi: no story in {escaped} (it has no "), err)

    def test_no_story_anywhere_plays_the_demo(self):
        # Without a display the demo cannot open its window, but the player has said by then
        # which story it chose. A folder named on the command line, or --check, gets no demo.
        with tempfile.TemporaryDirectory() as folder:
            code, _, err = run(cwd=folder)
            self.assertEqual(code, 1)
            demo = os.path.realpath(os.path.join(SOURCE, "demo"))
            self.assertEqual(err.splitlines()[0],
                             f"morvi: no story in {os.path.realpath(folder)} (it has no "
                             f"dat/story.txt); playing the demo story in {demo}")
            self.assertIn("morvi: cannot open the display", err)
            for args in ([folder], ["--check"], ["--walk"]):
                code, out, err = run(*args, cwd=folder)
                self.assertNotIn("demo", out + err, args)
                self.assertEqual(code, 1, args)

    def test_the_folder_argument_names_a_story_three_ways(self):
        # The story folder, its dat folder and its story file (as a file manager hands it over)
        # check and walk the same story.
        demo = os.path.join(SOURCE, "demo")
        expected = run("--walk", demo)
        # A trailing separator, as shell completion writes a folder, changes nothing.
        for path in (os.path.join(demo, "dat"), os.path.join(demo, "dat", "story.txt"),
                     os.path.join(demo, "dat", "..", "dat", "story.txt"), demo + os.sep,
                     os.path.join(demo, "dat") + os.sep, os.path.join(demo, "dat") + os.sep * 2):
            with self.subTest(path=path):
                self.assertEqual(run("--walk", path), expected)
                self.assertEqual(run("--check", path)[:2],
                                 (0, "dat/story.txt: no problems found\n"))
        with tempfile.TemporaryDirectory() as folder:
            # A file that is no story, and a folder that holds none, say what a story looks like.
            notes = os.path.join(folder, "notes.txt")
            with open(notes, "w") as f:
                f.write("not a story\n")
            code, out, err = run("--check", notes)
            self.assertEqual((code, out), (2, ""))
            self.assertEqual(err, f"morvi: '{notes}' is no story: name a story folder (one that "
                                  "holds dat/story.txt), its dat folder or its dat/story.txt\n"
                                  "Try 'morvi --help' for more information.\n")
            os.makedirs(os.path.join(folder, "empty", "dat"))
            code, out, _ = run("--walk", os.path.join(folder, "empty", "dat"))
            self.assertEqual(code, 1)
            self.assertEqual(out, "error: dat/story.txt: the story file was not found in "
                                  f"{os.path.realpath(os.path.join(folder, 'empty', 'dat'))} (a "
                                  "story folder holds its story as dat/story.txt)\n"
                                  "(the player does not start)\n")

    def test_folder_that_does_not_exist(self):
        code, out, err = run("--check", "/nonexistent/story")
        self.assertEqual(code, 2)
        self.assertEqual(err, "morvi: cannot open the story folder '/nonexistent/story': "
                              "No such file or directory\n")


def options_in(text):
    """The long and short options named in Text: --name and -x."""
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-z])(?![\w-])", text))


class ManualPage(unittest.TestCase):
    def test_every_option_of_help_has_its_paragraph(self):
        _, usage, _ = run("--help")
        with open(os.path.join(SOURCE, "docs", "morvi.1.in"), encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.M | re.S)
        self.assertIsNotNone(section, "the manual page has no OPTIONS section")
        # The tag line of each paragraph (the line after .TP) names the options it describes.
        lines = section[1].splitlines()
        tags = "\n".join(lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP")
        in_help, in_page = options_in(usage), options_in(tags)
        self.assertTrue(in_help)
        self.assertEqual(in_help - in_page, set(), "options --help lists but the manual does not")


class Check(unittest.TestCase):
    def test_demo_story(self):
        code, out, err = run("--check", os.path.join(SOURCE, "demo"))
        with open(os.path.join(SOURCE, "tests", "cli", "golden", "demo-check.txt"),
                  encoding="utf-8") as f:
            self.assertEqual(out, f.read())
        self.assertEqual(code, 0, err)

    def test_errors_give_status_1(self):
        with tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["一行目", "#goto @どこ", "#end", ""])
            code, out, _ = run("--check", folder)
        self.assertEqual(code, 1)
        self.assertEqual(out, "dat/story.txt:2: error: #goto @どこ: no line holds the label @どこ\n"
                              "1 error, 0 warnings\n")

    def test_windows_made_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            windows_made_folder(folder)
            code, out, _ = run("--check", folder)
        self.assertEqual(code, 1)
        case = "in other letter case: found here, but not on systems where case matters"
        self.assertEqual(out.splitlines(), [
            f"dat/story.txt: warning: exists only as DAT/STORY.TXT, {case}",
            f"dat/story.txt:2: warning: dat/theme.MID exists only as DAT/Theme.mid, {case}",
            f"dat/story.txt:3: warning: dat/絵/表.bmp exists only as DAT/絵/表.Bmp, {case}",
            f"dat/story.txt:13: warning: dat/ソ.jpg exists only as DAT/ソ.JPG, {case}",
            "dat/story.txt:15: error: dat/missing.bmp: no such file",
            "1 error, 4 warnings",
        ])


class HostileFiles(unittest.TestCase):
    """Files a story downloaded from anywhere may hold, with --check and --walk (which decode
    pictures as the player does): each is refused quickly, with one message naming the file and
    the limit, and nothing reaches the terminal raw."""

    def test_pictures_beyond_their_limits(self):
        with tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["one", "#image scans.jpg", "#image huge.bmp", "#image huge.jpg",
                                 "#image " + "../" * 30 + "proc/self/pagemap", "#image os2.bmp",
                                 "#image grey.jpg", "two", "#end", ""])
            dat = os.path.join(folder, "dat")
            with open(os.path.join(dat, "scans.jpg"), "wb") as f:
                f.write(storykit.jpeg_of_empty_scans(4096, 4096, 20000))
            for name in ("huge.bmp", "huge.jpg"):
                with open(os.path.join(dat, name), "wb") as f:
                    f.truncate(1 << 30)  # sparse: a gigabyte of holes
            with open(os.path.join(dat, "os2.bmp"), "wb") as f:
                f.write(struct.pack("<2sIHHIIHHHH", b"BM", 26, 0, 0, 26, 12, 4096, 4096, 1, 24))
            with open(os.path.join(dat, "grey.jpg"), "wb") as f:
                f.write(storykit.jpeg_of_empty_scans(320, 240, 3))
            code, out, _ = run("--check", folder)
            walk_code, walk, _ = run("--walk", folder)
        limit = "a picture file may have at most 134217728 bytes (128 MiB)"
        reports = [
            '"dat/scans.jpg" is not a readable JPEG picture: its scans hold no picture data',
            f'"dat/huge.bmp": the file is 1073741824 bytes; {limit}',
            f'"dat/huge.jpg": the file is 1073741824 bytes; {limit}',
            'cannot read "dat/' + "../" * 30 + 'proc/self/pagemap": it holds more than the 0 '
            "bytes its size says, like the system's files under /proc whose size is not known "
            "in advance; such a file is not read",
            '"dat/os2.bmp" is not a readable bitmap: Error reading its pixels: the file is cut '
            "short (0 of 50331648 bytes)",
            '"dat/grey.jpg" is not a readable JPEG picture: its scans hold no picture data',
        ]
        leaves = ("dat/" + "../" * 30 + "proc/self/pagemap: the name leads out of the story "
                  "folder; the player reads it there, but it does not travel with the story when "
                  "the folder is copied")
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [
            f"dat/story.txt:2: error: {reports[0]}",
            f"dat/story.txt:3: error: {reports[1]}",
            f"dat/story.txt:4: error: {reports[2]}",
            f"dat/story.txt:5: warning: {leaves}",
            f"dat/story.txt:5: error: {reports[3]}",
            f"dat/story.txt:6: error: {reports[4]}",
            f"dat/story.txt:7: error: {reports[5]}",
            "6 errors, 1 warning",
        ])
        self.assertEqual(walk_code, 1)
        errors = [line for line in walk.splitlines() if line.startswith("error: ")]
        self.assertEqual(errors, [f"error: dat/story.txt:{n}: {report}"
                                  for n, report in zip(range(2, 8), reports)])

    def test_story_beyond_its_limits(self):
        cases = [
            # A sparse file of 200 MB: refused from its size, nothing of it read.
            ("200 MB", lambda path: os.truncate(path, 200 << 20),
             "dat/story.txt: error: the file is 209715200 bytes; a story file may have at most "
             "16777216 bytes (16 MiB)\n"),
            ("a line of 5 MB", lambda path: open(path, "ab").write(b"x" * (5 << 20) + b"\r\n"),
             "dat/story.txt:2: error: the line is too long; a line may have at most 4194304 "
             "bytes (4 MiB)\n"),
        ]
        for what, grow, report in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                write_story(folder, ["one"])
                grow(os.path.join(folder, "dat", "story.txt"))
                code, out, _ = run("--check", folder)
                self.assertEqual((code, out), (1, report + "1 error, 0 warnings\n"))
                code, out, _ = run("--walk", folder)
                self.assertEqual(code, 1)
                self.assertEqual(out, "error: " + report.replace(" error:", "", 1)
                                 + "(the player does not start)\n")

    def test_control_characters_are_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["\x1b]0;owned\x07one", "#goto @\x1b[2Jx", "@\x1b[2Jx",
                                 "#image \x1b[H.bmp", "two", "#end", ""])
            code, out, _ = run("--check", folder)
            walk_code, walk, _ = run("--walk", folder)
        self.assertEqual(code, 1)
        self.assertEqual(out, "dat/story.txt:4: error: dat/\\x1b[H.bmp: no such file\n"
                              "1 error, 0 warnings\n")
        self.assertEqual(walk_code, 1)
        self.assertEqual(walk, "\\x1b]0;owned\\x07one\n#goto @\\x1b[2Jx\n#image \\x1b[H.bmp\n"
                               'error: dat/story.txt:4: cannot open "dat/\\x1b[H.bmp": No such '
                               "file or directory\ntwo\n#end\n")
        self.assertNotIn("\x1b", out + walk)


@unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
class UnwritableOutput(unittest.TestCase):
    """Output that never reaches its reader is a failure: the program says so and fails."""

    def test_every_mode_says_so_and_fails(self):
        demo = os.path.join(SOURCE, "demo")
        for args in (["--help"], ["--version"], ["--check", demo], ["--walk", demo]):
            with self.subTest(args=args), open("/dev/full", "w") as full:
                code, err = run_to(full, *args)
                self.assertEqual(code, 1)
                self.assertEqual(err, "morvi: cannot write the output: No space left on device\n")


class From(unittest.TestCase):
    """--from names a line or a label; one the story lacks is a command line that cannot be
    followed (exit status 2) in every mode, before any window."""

    def test_places_the_story_lacks_are_refused(self):
        demo = os.path.join(SOURCE, "demo")
        lines = len(open(os.path.join(demo, "dat", "story.txt"), "rb").read().split(b"\r\n")) - 1
        cases = [
            (["--from", "9999"], f"morvi: --from 9999: dat/story.txt has only {lines} lines\n"),
            (["--from", "@nowhere"],
             "morvi: --from @nowhere: no line of dat/story.txt holds the label @nowhere\n"),
            (["--from", "@OMOIDE"],
             "morvi: --from @OMOIDE: no line of dat/story.txt holds the label @OMOIDE (line 25 "
             "has @omoide; labels must match in case)\n"),
            (["--from", "0"], "morvi: '--from' needs a line number of 1 or more, or a label such "
                              "as @start, not '0'\nTry 'morvi --help' for more information.\n"),
            (["--from=-2"], "morvi: '--from' needs a line number of 1 or more, or a label such as "
                            "@start, not '-2'\nTry 'morvi --help' for more information.\n"),
        ]
        for args, message in cases:
            for mode in ([], ["--check"], ["--walk"]):
                with self.subTest(args=args, mode=mode):
                    code, out, err = run(*mode, *args, demo)
                    self.assertEqual((code, out, err), (2, "", message))

    def test_check_and_walk_from_a_place(self):
        demo = os.path.join(SOURCE, "demo")
        code, out, _ = run("--walk", "--steps", "3", "--from", "@omoide", demo)
        self.assertEqual(code, 0)
        self.assertEqual(out, "(from line 25, with #image matsu.jpeg and #midi tsuki.mid in "
                              "effect)\nふるさとにも、同じ月が出ているだろうか。\n"
                              "母の声を、少しだけ思い出した。\n#goto @yoake\n#midi\n"
                              "波の音だけが、聞こえる。\n(stopped after 3 steps)\n")
        with tempfile.TemporaryDirectory() as folder:
            # Only what a reading from line 4 meets: the missing picture above it is not said.
            write_story(folder, ["#image gone.bmp", "one", "#end", "two", "#image also.bmp",
                                 "three", "#end", ""])
            code, out, _ = run("--check", "--from", "4", folder)
            self.assertEqual(code, 1)
            self.assertEqual(out, "dat/story.txt: note: checked as read from line 4: what a "
                                  "reading from there does not meet is not reported\n"
                                  "dat/story.txt:5: error: dat/also.bmp: no such file\n"
                                  "1 error, 0 warnings\n")


def zip_of(folder, path, top=""):
    """Packs the files under Folder into the zip Path, each under Top; names not in ASCII are
    stored in UTF-8 with the zip's mark, as zipfile writes them."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for where, _, files in os.walk(folder):
            for name in files:
                full = os.path.join(where, name)
                z.write(full, top + os.path.relpath(full, folder))
    return path


class Zip(unittest.TestCase):
    """A story's .zip checks, walks and starts from a place as its folder does, and a zip that
    cannot be trusted or read is refused with one line that names it."""

    def test_a_zip_reads_as_its_folder(self):
        with tempfile.TemporaryDirectory() as root:
            folder = os.path.join(root, "story")
            windows_made_folder(folder)
            packed = zip_of(folder, os.path.join(root, "story.zip"))
            in_a_folder = zip_of(folder, os.path.join(root, "Folder.ZIP"), top="My Story/")
            demo = zip_of(os.path.join(SOURCE, "demo"), os.path.join(root, "demo.zip"))
            for args in (["--check"], ["--walk"], ["--walk", "--from", "@c"],
                         ["--check", "--from", "9"]):
                expected = run(*args, folder)
                self.assertEqual(expected[0], 1, args)  # the story lacks a picture
                for zipped in (packed, in_a_folder):
                    with self.subTest(args=args, zip=zipped):
                        self.assertEqual(run(*args, zipped), expected)
            code, out, _ = run("--check", demo)
            with open(os.path.join(SOURCE, "tests", "cli", "golden", "demo-check.txt"),
                      encoding="utf-8") as f:
                self.assertEqual((code, out), (0, f.read()))
            self.assertEqual(run("--walk", demo), run("--walk", os.path.join(SOURCE, "demo")))

    def test_zips_that_are_refused(self):
        def made(entries):
            out = io.BytesIO()
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
                for name, data in entries:
                    z.writestr(name, data)
            return bytearray(out.getvalue())

        story = [("dat/story.txt", "一行目\r\n".encode("cp932"))]
        overlapping = made(story + [("dat/a.bmp", b"BM" * 100)])
        # The second entry's record points at the first entry's data.
        second = overlapping.rfind(b"PK\x01\x02")
        overlapping[second + 42:second + 46] = bytes(4)
        encrypted = made(story)
        for signature, flags in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
            at = encrypted.find(signature) + flags
            encrypted[at] |= 1
        whole = made(story)
        cases = [
            ("notes.zip", b"just some notes\n", "it is not a zip file"),
            ("cut.zip", whole[:len(whole) - 30], "it is cut short: its list of entries is missing"),
            ("escape.zip", made(story + [("../../outside.txt", b"x")]),
             "the entry \"../../outside.txt\" leads out of the zip with \"..\""),
            ("absolute.zip", made(story + [("/etc/x", b"x")]),
             "the entry \"/etc/x\" has an absolute name"),
            ("locked.zip", encrypted,
             "\"dat/story.txt\" is encrypted; morvi plays no encrypted zip"),
            ("bomb.zip", overlapping, "two of its entries share the same bytes, as zip bombs do"),
            ("nothing.zip", made([("readme.txt", b"x")]),
             None),
        ]
        with tempfile.TemporaryDirectory() as root:
            for name, data, why in cases:
                path = os.path.join(root, name)
                with open(path, "wb") as f:
                    f.write(data)
                message = (f"morvi: the story's zip \"{path}\" is refused: {why}\n" if why else
                           f"morvi: the story's zip \"{path}\" holds no story: a story's zip holds "
                           "dat/story.txt at its top, or in the one folder at its top\n")
                for mode in (["--check"], ["--walk"], []):
                    with self.subTest(zip=name, mode=mode):
                        self.assertEqual(run(*mode, path), (2, "", message))
            self.assertEqual(run("--check", os.path.join(root, "missing.zip")),
                             (2, "", f"morvi: cannot open the story's zip "
                                     f"\"{os.path.join(root, 'missing.zip')}\": No such file or "
                                     "directory\n"))
            good = os.path.join(root, "good.zip")
            with open(good, "wb") as f:
                f.write(whole)
            self.assertEqual(run("--watch", good),
                             (2, "", f"morvi: --watch follows a story folder, not a .zip: unpack "
                                     f"'{good}' and watch its folder\nTry 'morvi --help' for "
                                     "more information.\n"))
            self.assertEqual(sorted(os.listdir(root)), sorted([c[0] for c in cases] + ["good.zip"]))


class Walk(unittest.TestCase):
    def test_demo_story(self):
        code, out, err = run("--walk", os.path.join(SOURCE, "demo"))
        with open(os.path.join(SOURCE, "tests", "cli", "golden", "demo-walk.txt"),
                  encoding="utf-8") as f:
            self.assertEqual(out, f.read())
        self.assertEqual(code, 0, err)

    def test_windows_made_story_with_jumps_and_commands(self):
        with tempfile.TemporaryDirectory() as folder:
            windows_made_folder(folder)
            code, out, _ = run("--walk", folder)
        self.assertEqual(out, WINDOWS_WALK)
        self.assertEqual(code, 1)

    def test_steps_limit_and_endless_story(self):
        with tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["@top", "again", "#goto @top", ""])
            code, out, _ = run("--walk", "--steps", "3", folder)
        self.assertEqual(code, 0)
        self.assertEqual(out, "again\n#goto @top\nagain\n#goto @top\nagain\n"
                              "(stopped after 3 steps)\n")

    def test_a_goto_to_a_label_no_line_holds_is_marked(self):
        # The player reads on after such a #goto (and says so on stderr); the walk shows where.
        with tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["one", "#goto @nowhere", "two", "#goto start", "three", "#end",
                                 ""])
            code, out, err = run("--walk", folder)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "one\n#goto @nowhere (no line holds the label; reading goes on "
                              "after it)\ntwo\n#goto start (the target is no label; reading "
                              "goes on after it)\nthree\n#end\n")

    def test_story_that_cannot_start(self):
        cases = [
            (["#image", "never"], "#image\nerror: dat/story.txt:1: #image needs a file name\n"
                                  "(the player does not start)\n"),
            (["one", "two"], "one\n(end: line 2 is the file's last line, which ends the story "
                             "unshown)\n"),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines), tempfile.TemporaryDirectory() as folder:
                write_story(folder, lines)
                self.assertEqual(run("--walk", folder)[1], expected)
        with tempfile.TemporaryDirectory() as folder:
            code, out, _ = run("--walk", folder)
            self.assertEqual(code, 1)
            self.assertEqual(out, f"error: dat/story.txt: the story file was not found in "
                                  f"{os.path.realpath(folder)} (a story folder holds its story "
                                  f"as dat/story.txt)\n(the player does not start)\n")


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool") and shutil.which("import"),
                     "needs Xvfb, xdotool and ImageMagick")
class OnScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
        import xharness
        cls.xharness = xharness

    def window_of(self, server, program):
        """The program's window once its id has stopped changing: SDL may replace the X window
        when it first draws into it (a renderer needing another visual)."""
        previous = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if program.process.poll() is not None:
                self.fail(f"morvi ended early: {''.join(program.stderr)}")
            windows = server.find_windows(timeout=1.0, pid=program.process.pid)
            if windows and windows == previous:
                return windows[0]
            previous = windows
            time.sleep(0.3)
        self.fail("no stable window of morvi")

    def play(self, server, folder, *args):
        program = self.xharness.Program([MORVI, "--trace", *args, folder], server.env())
        self.addCleanup(program.kill)
        return program

    def test_keys_step_like_a_click(self):
        with self.xharness.XServer() as server, tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["一", "二", "三", "四", "#end", ""])
            program = self.play(server, folder)
            window = self.window_of(server, program)
            program.expect("一")
            server.key(window, "space")
            program.expect("二")
            server.key(window, "Return")
            program.expect("三")
            server.key(window, "KP_Enter")
            program.expect("四")
            server.key(window, "a")
            program.expect_silence(0.5)
            server.key(window, "space")  # #end
            self.assertEqual(program.wait(), 0)

    def test_trace_shows_control_characters_escaped(self):
        with self.xharness.XServer() as server, tempfile.TemporaryDirectory() as folder:
            write_story(folder, ["\x1b[2J一\tつ", "\x1b]0;title\x07二", "#end", ""])
            program = self.play(server, folder)
            window = self.window_of(server, program)
            program.expect("\\x1b[2J一\tつ")
            server.key(window, "space")
            program.expect("\\x1b]0;title\\x07二")
            server.key(window, "space")
            self.assertEqual(program.wait(), 0)

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_trace_that_cannot_be_written(self):
        with self.xharness.XServer() as server, tempfile.TemporaryDirectory() as folder, \
                open("/dev/full", "w") as full:
            write_story(folder, ["一", "二", "#end", ""])
            process = subprocess.Popen([MORVI, "--trace", folder], env=server.env(), stdout=full,
                                       stderr=subprocess.PIPE)
            self.addCleanup(process.kill)
            windows = server.find_windows(timeout=30, pid=process.pid)
            self.assertTrue(windows, "no window")
            time.sleep(0.5)
            for _ in range(2):
                server.key(windows[0], "space")
                time.sleep(0.3)
            _, err = process.communicate(timeout=20)
            self.assertEqual(process.returncode, 1)
            reports = [line for line in err.decode("utf-8").splitlines()
                       if line.startswith("morvi:")]
        # Said once; the story played on to its end.
        self.assertEqual(reports, ["morvi: cannot write the --trace output: No space left on "
                                   "device; the story plays on"])

    def test_scale_2_enlarges_each_pixel_and_clicks_still_step(self):
        with self.xharness.XServer() as server, tempfile.TemporaryDirectory() as folder:
            # A picture of one-pixel checks in red and blue: any smoothing or a half-pixel
            # shift of the enlargement mixes neighbours into a block.
            os.makedirs(os.path.join(folder, "dat"))
            write_checks_bmp(os.path.join(folder, "dat", "c.bmp"), 320, 240)
            write_story(folder, ["#image c.bmp", "one", "two", "#end", ""])
            program = self.play(server, folder, "--scale", "2")
            window = self.window_of(server, program)
            program.expect("one")
            x, y, width, height = server.geometry(window)
            self.assertEqual((width, height), (640, 560))
            # Centred by its real size on the 1024 x 768 screen.
            self.assertEqual((x, y), ((1024 - 640) // 2, (768 - 560) // 2))
            time.sleep(0.5)  # a few frames of the 50 ms render procedure
            shot = server.screenshot(window)
            self.assertEqual((shot.width, shot.height), (640, 560))
            blocks = 0
            for sy in range(0, 200):  # above the shaded band, which changes from frame to frame
                for sx in range(0, 640, 2):
                    block = {shot.pixel(sx + dx, sy * 2 + dy) for dx in (0, 1) for dy in (0, 1)}
                    self.assertEqual(len(block), 1, f"block at ({sx}, {sy * 2}) is not one colour")
                    blocks += 1
            self.assertEqual(blocks, 200 * 320)
            self.assertNotEqual(shot.pixel(0, 0), shot.pixel(2, 0))
            self.assertEqual(shot.pixel(0, 0), shot.pixel(2, 2))
            # The lower right corner, beyond 320 x 280, is still part of the picture to click.
            server.click(window, 630, 550)
            program.expect("two")


def main():
    global MORVI, SOURCE
    MORVI, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
