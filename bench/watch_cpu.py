#!/usr/bin/env python3
"""What --watch costs: the player's CPU share at rest with and without it, and how soon a saved
change reaches the screen.

Usage: watch_cpu.py PATH_TO_MORVI [SECONDS]

Starts a private Xvfb and plays a story of one picture and no music (so that no synthesizer
runs) twice, without and with --watch, each for SECONDS (default 30) at rest, and reports each
process's user + system CPU time as a share of one core. Then, with --watch, saves the line on
screen changed ten times (as editors save: a new file renamed over the old one) and reports the
time from each save to the new line on --trace's output.
"""

import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import storykit as kit  # noqa: E402
import xharness  # noqa: E402


def story(root, text):
    kit.StoryFolder(root, ["#image a.bmp", text, "#end", ""],
                    pictures={"a.bmp": kit.bright_picture()})
    return root


def at_rest(x, morvi, folder, args, seconds):
    program = xharness.Program([morvi, "--trace", *args, folder], env=x.env(SDL_AUDIODRIVER="dummy"))
    try:
        program.expect("one", timeout=20)
        time.sleep(2.0)  # past start-up
        cpu, wall = program.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return 100.0 * (program.cpu_seconds() - cpu) / (time.monotonic() - wall)
    finally:
        program.kill()


def reload_delays(x, morvi, folder, count=10):
    program = xharness.Program([morvi, "--trace", "--watch", folder],
                               env=x.env(SDL_AUDIODRIVER="dummy"))
    path = os.path.join(folder, "dat", "story.txt")
    delays = []
    try:
        program.expect("one", timeout=20)
        time.sleep(1.0)
        for i in range(count):
            text = f"version {i}"
            with open(path + ".new", "wb") as f:
                f.write(f"#image a.bmp\r\n{text}\r\n#end\r\n\r\n".encode("cp932"))
            saved = time.monotonic()
            os.rename(path + ".new", path)
            program.expect(text, timeout=10)
            delays.append(1000 * (time.monotonic() - saved))
            time.sleep(0.5)
    finally:
        program.kill()
    return delays


def main():
    morvi = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    with xharness.XServer(1024, 768) as x, tempfile.TemporaryDirectory() as root:
        folder = story(root, "one")
        plain = at_rest(x, morvi, folder, [], seconds)
        watching = at_rest(x, morvi, folder, ["--watch"], seconds)
        delays = reload_delays(x, morvi, folder)
    print(f"at rest over {seconds:.0f} s: {plain:.2f} % of one core without --watch, "
          f"{watching:.2f} % with it")
    print(f"save to screen: median {statistics.median(delays):.0f} ms, "
          f"longest {max(delays):.0f} ms over {len(delays)} saves")


if __name__ == "__main__":
    main()
