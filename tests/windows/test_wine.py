#!/usr/bin/env python3
"""The Windows build as a user gets it: the zip unpacked, morvi.exe run under Wine.

Usage: test_wine.py ZIP VERSION WINE_PREFIX [LINUX_MORVI] [TEST_NAME ...]

--version, --check and --walk of the demo give what the Linux build gives (the golden files its
own tests hold it to, and the Linux program's output itself when LINUX_MORVI exists); the
player's end-to-end tests of tests/e2e/test_player.py run against morvi.exe in a private X
server: screenshots of the first frame, the shade and the text, clicks through xdotool, the
music written by SDL's disk driver, #end ending the process with status 0. Then the demo played
from the zip with its own font and patches, a read-only story folder, names with drive letters
and '\\', and a machine without a Japanese font.

The story zips of tests/e2e/test_zip.py play there too, and the demo packed as a zip checks and
walks as its folder does.

Wine: its background server outlives one program and remembers the screen it saw first, so
every X server here has the same 1024 x 768 screen and the server is stopped at the end. With no
window manager under Xvfb, Wine waits two seconds for one whenever a window is taken down (its
"wait_for_withdrawn_state"), so a program ends up to 2 s after #end here; the player tests allow
3 s for that instead of the Linux build's 1 s.
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import storykit as kit  # noqa: E402
import test_player as player_tests  # noqa: E402
import test_zip as zip_tests  # noqa: E402
import xharness  # noqa: E402

ZIP, VERSION, PREFIX = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
LINUX_MORVI = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
CHOSEN = sys.argv[5:]
GOLDEN = os.path.join(SOURCE, "tests", "cli", "golden")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wine_env(**extra):
    env = dict(os.environ)
    env.update(WINEPREFIX=PREFIX, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv=")
    env.update(extra)
    return env


def make_prefix():
    """A Wine prefix of the tests' own, made without a display so that no screen is remembered,
    with no Japanese font of Windows in it."""
    if os.path.exists(os.path.join(PREFIX, ".made")):
        return
    env = wine_env()
    env.pop("DISPLAY", None)
    subprocess.run(["wineboot", "--init"], env=env, capture_output=True, check=True, timeout=300)
    for key, value in [(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                        ("Auto", "1"))]:
        subprocess.run(["wine", "reg", "add", key, "/v", value[0], "/d", value[1], "/f"],
                       env=env, capture_output=True, check=True, timeout=120)
    subprocess.run(["wineserver", "--wait"], env=env, timeout=120)
    open(os.path.join(PREFIX, ".made"), "w").close()


def wrapper(folder, exe):
    """A command that runs Exe under Wine, for the harness that starts programs by path."""
    path = os.path.join(folder, "morvi-wine")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n")
        for key in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
            f.write(f"export {key}='{wine_env()[key]}'\n")
        f.write(f"exec wine '{exe}' \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def run(morvi, args, cwd, **env):
    result = subprocess.run([morvi, *args], cwd=cwd, capture_output=True, timeout=120,
                            env=wine_env(**env))
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def windows_path(path):
    """A Linux path as Windows programs under Wine name it: drive Z: and '\\'."""
    return "Z:" + path.replace("/", "\\")


# ---- the command line against the Linux build

def test_version_check_walk(x, morvi, root, unpacked):
    status, out, err = run(morvi, ["--version"], root)
    check(status == 0 and out == f"morvi {VERSION}\n".encode(), f"--version: {status} {out!r} {err}")
    demo = os.path.join(unpacked, "demo")
    for mode, golden in (("--check", "demo-check.txt"), ("--walk", "demo-walk.txt")):
        with open(os.path.join(GOLDEN, golden), "rb") as f:
            expected = f.read()
        # In the demo folder, and named from elsewhere with a drive letter and '\'.
        for cwd, args in ((demo, [mode]), (root, [mode, windows_path(demo)])):
            status, out, err = run(morvi, args, cwd)
            check(status == 0, f"{' '.join(args)}: exit status {status}: {err}")
            check(out == expected, f"{' '.join(args)}: the output differs from the Linux "
                                   f"build's golden {golden}:\n{out.decode(errors='replace')}")
        if os.path.exists(LINUX_MORVI):
            linux = subprocess.run([LINUX_MORVI, mode], cwd=demo, capture_output=True, timeout=60)
            check(linux.stdout == out, f"{mode}: the Windows output differs from the Linux one")
    # A story folder whose path has spaces and Japanese in it.
    japanese = os.path.join(root, "物語 の森")
    shutil.copytree(demo, japanese)
    status, out, err = run(morvi, ["--walk", windows_path(japanese)], root)
    check(status == 0 and out == expected, f"--walk in {japanese}: {status} {err}")


# ---- the player, by the Linux build's own end-to-end tests

PLAYER_TESTS = [player_tests.test_first_frame_and_shade, player_tests.test_clicks_and_commands,
                player_tests.test_story_ends, player_tests.test_music_starts_and_stops,
                player_tests.test_close_window_during_music,
                player_tests.test_image_without_name_during_click,
                zip_tests.test_zip_plays_and_continues]


def audio_loudness(path):
    with open(path, "rb") as f:
        data = f.read()
    samples = array.array("f")
    samples.frombytes(data[:len(data) // 4 * 4])
    loud = [abs(v) for v in samples]
    return len(samples), (sum(v * v for v in loud) / max(len(loud), 1)) ** 0.5, max(loud or [0])


def test_demo_from_the_zip(x, morvi, root, unpacked):
    """Started where there is no story, the program plays the demo beside it: its pictures,
    Japanese text in the IPAGothic that comes in the zip, its music through Timidity and the
    zip's patches; clicked through to #end, it ends with status 0."""
    audio = os.path.join(root, "demo.raw")
    player = player_tests.Player(x, morvi, root, SDL_AUDIODRIVER="disk",
                                 SDL_DISKAUDIOFILE=windows_path(audio))
    with player:
        window = player.show()
        _, _, width, height = x.geometry(window)
        check((width, height) == (kit.WIDTH, kit.HEIGHT), f"the window is {width} x {height}")
        shot, _ = kit.poll(x, window, lambda s: kit.shown_line(s) > 0, 10, "the demo's first line")
        check(not kit.is_uniform(shot), "the demo's first frame is blank")
        player_tests.wait_for_sound(audio, timeout=15)
        subprocess.run(["import", "-window", str(window), os.path.join(SHOTS, "windows-demo.png")],
                       env=x.env(), timeout=10)
        for _ in range(60):
            if player.program.process.poll() is not None:
                break
            time.sleep(player_tests.GESTURE_GAP)
            try:
                x.click(window, 160, 120)
            except RuntimeError:
                break  # the window went between the check and the click
        status = player.exit_status(timeout=10)
        check(status == 0, f"the demo ended with status {status}")
        err = player.program.stderr_text()
        check("playing the demo story in" in err, f"no word of the demo on stderr: {err}")
        check("warning" not in err and "music:" not in err, f"unexpected report: {err}")
    count, rms, peak = audio_loudness(audio)
    print(f"     demo audio: {count / 2 / 44100:.1f} s, RMS {rms:.4f}, peak {peak:.3f}", flush=True)
    check(rms > 0.005, f"the demo's music is nearly silent (RMS {rms:.4f})")


def test_read_only_story_folder(x, morvi, root, unpacked):
    """A story on a read-only medium plays: nothing is written beside it; the bookmark made when
    the window closes goes to %LOCALAPPDATA%\\morvi."""
    folder = kit.StoryFolder(os.path.join(root, "cd"), [kit.line(1), kit.line(2), kit.line(3), ""])
    for dirpath, _, files in os.walk(folder.path):
        for name in files:
            os.chmod(os.path.join(dirpath, name), 0o444)
        os.chmod(dirpath, 0o555)
    state = os.path.join(PREFIX, "drive_c", "users", os.environ.get("USER", "root"), "AppData",
                         "Local", "morvi")
    shutil.rmtree(state, ignore_errors=True)
    with player_tests.Player(x, morvi, folder.path) as player:
        player.show()
        player.wait_line(1)
        player.click()
        player.wait_line(2)
        x.close_window(player.window)
        check(player.exit_status(timeout=10) == 0, "the player did not end cleanly")
        check(not player.report(), f"unexpected report: {player.report()}")
    kept = os.listdir(state) if os.path.isdir(state) else []
    check(len(kept) == 1 and kept[0].endswith(".bookmark"), f"bookmarks kept: {kept}")
    check(sorted(os.listdir(os.path.join(folder.path, "dat"))) == ["story.txt"],
          "something was written into the story folder")


def test_without_japanese_font(x, morvi, root, unpacked):
    """morvi.exe alone, without the zip's fonts folder, on a Windows without Japanese fonts:
    one warning, and the story is still checked and played."""
    alone = os.path.join(root, "alone")
    os.makedirs(alone)
    shutil.copy(os.path.join(unpacked, "morvi.exe"), alone)
    bare = wrapper(alone, os.path.join(alone, "morvi.exe"))
    folder = kit.StoryFolder(os.path.join(root, "story"), [kit.line(1), kit.line(2)])
    status, out, err = run(bare, ["--check"], folder.path)
    warnings = [line for line in err.splitlines() if line.startswith("morvi: warning:")]
    check(len(warnings) == 1 and "font found" in warnings[0], f"warnings: {warnings}")
    check(status == 0 or b"cannot draw" in out, f"--check: status {status}: {out!r}")
    with player_tests.Player(x, bare, folder.path) as player:
        player.show()
        # Nothing on screen tells when the first line is up: no picture, no text drawn.
        time.sleep(2)
        player.click()
        check(player.exit_status(timeout=10) == 0, "the player did not end cleanly")


def test_demo_as_a_zip(x, morvi, root, unpacked):
    """The demo packed as one zip with '\\' in its names checks and walks as its folder does,
    named with a drive letter."""
    packed = os.path.join(root, "Demo Story.zip")
    demo = os.path.join(unpacked, "demo")
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
        for where, _, files in os.walk(demo):
            for name in files:
                full = os.path.join(where, name)
                z.write(full, os.path.relpath(full, demo).replace("/", "\\"))
    for mode, golden in (("--check", "demo-check.txt"), ("--walk", "demo-walk.txt")):
        with open(os.path.join(GOLDEN, golden), "rb") as f:
            expected = f.read()
        status, out, err = run(morvi, [mode, windows_path(packed)], root)
        check((status, out) == (0, expected), f"{mode} of the zip: {status} {err}\n"
                                             f"{out.decode(errors='replace')}")


OWN_TESTS = [test_version_check_walk, test_demo_as_a_zip, test_read_only_story_folder, test_without_japanese_font,
             test_demo_from_the_zip]
SHOTS = os.path.dirname(os.path.abspath(ZIP))


def main():
    player_tests.END_SECONDS = 3.0
    make_prefix()
    failed, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="morvi-wine-") as scratch:
        with zipfile.ZipFile(ZIP) as z:
            z.extractall(scratch)
        unpacked = os.path.join(scratch, f"morvi-{VERSION}")
        morvi = wrapper(scratch, os.path.join(unpacked, "morvi.exe"))
        tests = [(t, True) for t in OWN_TESTS] + [(t, False) for t in PLAYER_TESTS]
        try:
            with xharness.XServer(1024, 768) as x:
                for test, own in tests:
                    if CHOSEN and test.__name__ not in CHOSEN:
                        continue
                    ran += 1
                    started = time.monotonic()
                    with tempfile.TemporaryDirectory(prefix="morvi-wine-test-") as root:
                        try:
                            if own:
                                test(x, morvi, root, unpacked)
                            else:
                                test(x, morvi, root)
                        except AssertionError as error:
                            failed.append(test.__name__)
                            print(f"FAIL {test.__name__}: {error}", flush=True)
                            continue
                    print(f"ok   {test.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
        finally:
            subprocess.run(["wineserver", "--kill"], env=wine_env(), timeout=60)
    print(f"{ran - len(failed)} passed, {len(failed)} failed")
    sys.exit(1 if failed or ran == 0 else 0)


if __name__ == "__main__":
    main()
