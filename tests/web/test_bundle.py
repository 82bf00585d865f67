#!/usr/bin/env python3
"""A story shared with --bundle, its web folder served as any static host would serve it and
played in headless Chromium.

Usage: test_bundle.py LINUX_MORVI DEMO

A story that is not the demo (the demo's pictures, lines of its own) is bundled by the Linux
build of this source tree, which takes the web player from build-web/site. Its web folder,
served by Python's HTTP server, must show without a click the Linux build's first frame of the
same story (test_browser.py's comparison: the picture exact, blended text at most one level off
at a few pixels), and the page's console must hold no error.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import devtools  # noqa: E402
import test_browser as tb  # noqa: E402

check = tb.check

LINES = ["#image umi.jpg", "A story shared as a web page.", "And its second line.", "#end", ""]


def main():
    linux_morvi, demo = (os.path.abspath(a) for a in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="morvi-web-bundle-") as root:
        story = os.path.join(root, "Shared")
        os.makedirs(os.path.join(story, "dat"))
        shutil.copy(os.path.join(demo, "dat", "umi.jpg"), os.path.join(story, "dat"))
        with open(os.path.join(story, "dat", "story.txt"), "wb") as f:
            f.write("\r\n".join(LINES).encode("cp932") + b"\r\n")
        out = os.path.join(root, "out")
        os.makedirs(out)
        done = subprocess.run([linux_morvi, "--bundle", "--out", out, story],
                              capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, f"--bundle failed: {done.stdout}{done.stderr}")
        web = os.path.join(out, "Shared-web")
        check(os.path.isdir(web), f"no web folder: {done.stdout}")
        for name in ("index.html", "morvi.js", "morvi.wasm", "morvi.data", "story.zip"):
            check(os.path.isfile(os.path.join(web, name)), f"the web folder lacks {name}")
        check(not os.path.exists(os.path.join(web, "soundfont.sf2")),
              "a story without music got a SoundFont")

        tb.LINUX_MORVI, tb.DEMO, tb.SITE = linux_morvi, story, web
        linux_first, _, moving = tb.linux_frames()
        height, width = len(linux_first), len(linux_first[0])
        still = [y for y in range(height) if y not in moving]

        server = tb.serve(web)
        port = server.server_address[1]
        with devtools.Browser(1300, 1000) as browser:
            browser.navigate(f"http://127.0.0.1:{port}/index.html")
            deadline = time.monotonic() + 60
            while True:
                box = tb.canvas_box(browser)
                if box[4] == width and box[5] == height and box[6] > 0:
                    break
                check(time.monotonic() < deadline,
                      f"the page's canvas never took the player's size: {box}; console: "
                      f"{browser.console}")
                time.sleep(0.2)
            left, top, shown_w, shown_h, _, _, scale = box

            def shoot():
                return tb.downscaled(browser.screenshot((left, top, shown_w, shown_h)), scale,
                                     width, height)

            web_first, _ = tb.settled(shoot, "the bundle's page, first frame")
            tb.save_ppm(tb._picture(web_first), "bundle-web-first.ppm")
            tb.save_ppm(tb._picture(linux_first), "bundle-linux-first.ppm")
            tb.compare(web_first, linux_first, still, "the bundle's first frame")
            errors = [text for level, text in browser.console if level in ("error", "exception")]
            check(not errors, f"errors on the page's console: {errors}")
        server.shutdown()
    print("ok: the bundle's web folder plays its story as the Linux build does", flush=True)


if __name__ == "__main__":
    main()
