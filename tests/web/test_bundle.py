#!/usr/bin/env python3
"""A story shared with --bundle, its web folder served as any static host would serve it and
played in headless Chromium.

Usage: test_bundle.py LINUX_MORVI DEMO

A story that is not the demo (the demo's pictures, lines of its own) is bundled by the Linux
build of this source tree, which takes the web player from build-web/site. Its web folder,
served by Python's HTTP server, must show without a click the Linux build's first frame of the
same story (test_browser.py's comparison: the picture exact, blended text at most one level off
at a few pixels), and the page's console must hold no error.

Then the demo, a story with music, is bundled and its folder served as an author would serve it,
by `python3 -m http.server`: the page fetches the story's zip, its music is heard (the samples
the page renders, not silence) from the SoundFont cut for the story, and after a few lines and a
reload the bookmark kept in the browser brings the reader back to the same frame.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import devtools  # noqa: E402
import test_browser as tb  # noqa: E402
import test_music as tm  # noqa: E402
import test_open as to  # noqa: E402

check = tb.check
# The web player --bundle takes from this source tree.
SITE_OF_BUILD = os.path.join(HERE, "..", "..", "build-web", "site")

LINES = ["#image umi.jpg", "A story shared as a web page.", "And its second line.", "#end", ""]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def http_server(folder):
    """`python3 -m http.server` over Folder, as the README tells authors; returns the process and
    its address once it answers."""
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                               "--directory", folder, str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}/"
    deadline = time.monotonic() + 20
    while True:
        try:
            urllib.request.urlopen(base + "index.html", timeout=2).close()
            return server, base
        except OSError:
            check(time.monotonic() < deadline, "python3 -m http.server never answered")
            time.sleep(0.2)



def test_demo_bundle(linux_morvi, demo, root):
    out = os.path.join(root, "demo-out")
    os.makedirs(out)
    done = subprocess.run([linux_morvi, "--bundle", "--out", out, demo], capture_output=True,
                          text=True, timeout=120)
    check(done.returncode == 0, f"--bundle of the demo failed: {done.stdout}{done.stderr}")
    web = os.path.join(out, os.path.basename(demo) + "-web")
    for name in ("story.zip", "soundfont.sf2", "js-synthesizer.js", "libfluidsynth.js"):
        check(os.path.isfile(os.path.join(web, name)), f"the demo's web folder lacks {name}")
    whole = os.path.getsize(os.path.join(SITE_OF_BUILD, "soundfont.sf2"))
    cut = os.path.getsize(os.path.join(web, "soundfont.sf2"))
    check(cut < whole, f"the demo's SoundFont is not cut: {cut} bytes of {whole}")
    print(f"     the demo's SoundFont: {cut} bytes, cut from {whole}", flush=True)

    tb.DEMO = demo
    _, _, moving = tb.linux_frames()
    server, base = http_server(web)
    try:
        with devtools.Browser(800, 700) as browser:
            shoot, click = to.open_page(browser, base + "index.html?scale=1&capture")
            shown = tb.settled(shoot, "the demo's page, first frame")[0]
            # The first click lets the browser start the audio; the music is then heard.
            for n in (1, 2, 3):
                click()
                shown = tb.settled(shoot, f"the demo's page after {n} clicks", unlike=shown,
                                   ignore=moving)[0]
            deadline = time.monotonic() + 60
            while True:
                state = browser.evaluate("window.morviMusicCapture ? [window.morviMusicCapture"
                                         ".frames, window.morviMusicCapture.rate] : [0, 0]")
                if state[1] and state[0] >= 4 * state[1]:
                    break
                check(time.monotonic() < deadline, f"the page rendered no music: {state}; "
                                                   f"console: {browser.console[-10:]}")
                time.sleep(0.3)
            frames, rate = state
            music = tm.captured(browser, frames - 3 * rate, 3 * rate)
            loudness = tm.rms(music)
            silent = sum(1 for v in music if v == 0.0) / len(music)
            print(f"     the bundle's music: RMS {loudness:.4f}, {silent:.1%} exact zeros",
                  flush=True)
            check(loudness >= tm.MIN_RMS and silent < 0.05,
                  f"the bundle's music is not heard: RMS {loudness:.4f}, {silent:.1%} zeros")
            to.wait_bookmark_kept(browser)

            shoot, click = to.open_page(browser)
            noted = to.steady(shoot, "the demo's page resumed, with its note", ignore=moving)
            later = tb.settled(shoot, "the demo's page resumed, its note gone", unlike=noted,
                               ignore=moving)[0]
            still = [y for y in range(len(shown)) if y not in moving]
            tb.compare(later, shown, still, "the demo resumed after a reload")
            tb.save_ppm(tb._picture(later), "bundle-demo-resumed.ppm")
            errors = [text for level, text in browser.console if level in ("error", "exception")]
            check(not errors, f"errors on the page's console: {errors}")
    finally:
        server.terminate()
        server.wait(timeout=10)
    print("ok: the demo's bundle, served by python3 -m http.server, plays with its music and "
          "keeps its bookmark across a reload", flush=True)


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
        test_demo_bundle(linux_morvi, demo, root)


if __name__ == "__main__":
    main()
