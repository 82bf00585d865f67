#!/usr/bin/env python3
"""The web build in a real browser: headless Chromium driven over the DevTools protocol.

Usage: test_browser.py SITE LINUX_MORVI DEMO

The page (SITE, served by `python3 -m http.server` on a free port) plays the demo with no
click: its first frame, screenshot from the page, must show the Linux build's first frame of the
same story (LINUX_MORVI playing DEMO in a private X server), pixel for pixel at a whole scale, in
every row but those that shimmer as time goes (the sea under the shade: rows seen to change by
themselves in the Linux window). A click on the page must then show the next line, again as
the Linux build shows it after a click. The page's console must say that the demo plays, and
hold no error. (Its music is test_music.py's.)
"""

import http.server
import os
import socketserver
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import devtools  # noqa: E402
import xharness  # noqa: E402

SHOTS = os.environ.get("MORVI_WEB_SHOTS", os.path.join(os.getcwd(), "web-shots"))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def save_ppm(picture, name):
    """Writes Picture as a PPM beside the test's output, for a person to look at."""
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    with open(path, "wb") as f:
        f.write(f"P6 {picture.width} {picture.height} 255\n".encode())
        for y in range(picture.height):
            f.write(bytes(c for x in range(picture.width) for c in picture.pixel(x, y)))
    return path


def rows_of(picture):
    return [[picture.pixel(x, y) for x in range(picture.width)] for y in range(picture.height)]


def differing_rows(a, b):
    return [y for y in range(len(a)) if a[y] != b[y]]


def downscaled(picture, scale, width, height):
    """The player's own pixels from a screenshot at Scale device pixels each, checking that every
    Scale x Scale block is of one colour (a crisp, whole scale)."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = picture.pixel(x * scale, y * scale)
            for dy in range(scale):
                for dx in range(scale):
                    if picture.pixel(x * scale + dx, y * scale + dy) != colour:
                        raise AssertionError(
                            f"player pixel ({x}, {y}) is not one colour on screen at scale {scale}"
                            f": a blurred or fractional scale")
            row.append(colour)
        rows.append(row)
    return rows


def is_blank(rows):
    return all(pixel == rows[0][0] for row in rows for pixel in row)


# ---- the Linux build's frames

def linux_frames():
    """The Linux window's first frame and its frame after one click, and the rows that changed
    by themselves while nothing was done (the shimmering sea)."""
    with xharness.XServer() as x:
        program = xharness.Program([LINUX_MORVI, DEMO], env=x.env())
        try:
            window = x.find_window(program.process.pid)
            first, moving = settled(lambda: rows_of(x.screenshot(window)), "Linux first frame")
            x.click(window, 10, 10)
            second, moving_after = settled(lambda: rows_of(x.screenshot(window)),
                                           "Linux frame after a click", unlike=first,
                                           ignore=moving)
        finally:
            program.kill()
    return first, second, moving | moving_after


def settled(shoot, what, unlike=None, ignore=frozenset(), timeout=20.0):
    """Screenshots until the picture is not blank, differs from Unlike (when given) in a row
    not in Ignore, and two seconds of shots agree but for a few rows that keep changing;
    returns the last shot and those rows."""
    deadline = time.monotonic() + timeout
    shots = []
    while time.monotonic() < deadline:
        rows = shoot()
        if is_blank(rows) or (unlike is not None and
                              not set(differing_rows(rows, unlike)) - set(ignore)):
            shots.clear()
        else:
            shots.append((time.monotonic(), rows))
        # The rows that shots over the last two seconds disagree on move by themselves.
        if len(shots) >= 2 and shots[-1][0] - shots[0][0] >= 2.0:
            moving = set()
            for _, rows_before in shots[:-1]:
                moving.update(differing_rows(rows_before, shots[-1][1]))
            if len(moving) <= 48:
                return shots[-1][1], moving
            shots = shots[len(shots) // 2:]
        time.sleep(0.2)
    raise AssertionError(f"{what}: no settled, non-blank frame within {timeout} s")


def compare(web, linux, rows, what):
    """Rows of the page's frame against the Linux build's. The picture must be exact. Where text
    is blended onto it, a few anti-aliased pixels come out one level apart (the blending's
    rounding differs between SDL's x86 code and its plain C, which the web build runs): at most
    MAX_OFF_BY_ONE pixels may be one level off in a channel, and none more."""
    off_by_one, wrong = [], []
    for y in rows:
        for x in range(len(linux[y])):
            a, b = web[y][x], linux[y][x]
            if a == b:
                continue
            (off_by_one if max(abs(p - q) for p, q in zip(a, b)) == 1 else wrong).append(
                (x, y, a, b))
    check(not wrong, f"{what} differs from the Linux build's at {len(wrong)} pixels, first "
                     f"{wrong[:5]} (page, Linux); see {SHOTS}")
    check(len(off_by_one) <= MAX_OFF_BY_ONE,
          f"{what} is one level off the Linux build's at {len(off_by_one)} pixels, more than "
          f"{MAX_OFF_BY_ONE}: {off_by_one[:5]}; see {SHOTS}")
    print(f"     {what}: as the Linux build's ({len(off_by_one)} pixels one level off)",
          flush=True)


MAX_OFF_BY_ONE = 16


# ---- the page

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = lambda *a, **k: QuietHandler(*a, directory=folder, **k)  # noqa: E731
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def canvas_box(browser):
    return browser.evaluate(
        "(() => { const c = document.getElementById('canvas'); if (!c) return [0, 0, 0, 0, 0, 0, 0];"
        " const r = c.getBoundingClientRect();"
        " return [r.left, r.top, r.width, r.height, c.width, c.height,"
        " Number(c.dataset.scale || 0)]; })()")


def main():
    global SITE, LINUX_MORVI, DEMO
    SITE, LINUX_MORVI, DEMO = (os.path.abspath(a) for a in sys.argv[1:4])
    for path in (os.path.join(SITE, "morvi.js"), LINUX_MORVI):
        check(os.path.exists(path), f"{path} is missing: build the web and the default presets")
    linux_first, linux_second, moving = linux_frames()
    height, width = len(linux_first), len(linux_first[0])
    print(f"     Linux window {width} x {height}; rows that move by themselves: "
          f"{sorted(moving)[:3]}...{sorted(moving)[-3:] if moving else ''} ({len(moving)})",
          flush=True)
    still = [y for y in range(height) if y not in moving]
    check(len(still) >= height - 48, f"{len(moving)} rows of the Linux frame keep changing")

    server = serve(SITE)
    port = server.server_address[1]
    # A page of 1300 x 1000 pixels: the player fits at scale 2 (for the demo's 320 x 280, 3).
    with devtools.Browser(1300, 1000) as browser:
        browser.navigate(f"http://127.0.0.1:{port}/index.html")
        deadline = time.monotonic() + 60
        while True:
            box = canvas_box(browser)
            if box[4] == width and box[5] == height and box[6] > 0:
                break
            check(time.monotonic() < deadline, f"the page's canvas never took the player's size "
                                               f"{width} x {height}: {box}; console: "
                                               f"{browser.console}")
            time.sleep(0.2)
        left, top, shown_w, shown_h, _, _, scale = box
        expected_scale = max(1, min(1300 // width, 1000 // height))
        check(scale == expected_scale, f"the page shows the player at scale {scale}, "
                                       f"not the largest whole one that fits, {expected_scale}")
        check((shown_w, shown_h) == (width * scale, height * scale),
              f"the canvas is {shown_w} x {shown_h} on the page, not {scale} times the player")
        print(f"     page: canvas at ({left}, {top}), scale {scale}", flush=True)

        def shoot():
            return downscaled(browser.screenshot((left, top, shown_w, shown_h)), scale, width,
                              height)

        web_first, _ = settled(shoot, "the page's first frame (no click)")
        save_ppm(_picture(web_first), "web-first.ppm")
        save_ppm(_picture(linux_first), "linux-first.ppm")
        compare(web_first, linux_first, still, "the page's first frame")

        browser.click(left + shown_w // 2, top + shown_h // 2)
        web_second, _ = settled(shoot, "the page's frame after a click", unlike=web_first,
                                ignore=moving)
        save_ppm(_picture(web_second), "web-second.ppm")
        save_ppm(_picture(linux_second), "linux-second.ppm")
        check(differing_rows(web_first, web_second), "a click changed nothing on the page")
        compare(web_second, linux_second, still, "the page's frame after a click")

        console = "\n".join(f"{level}: {text}" for level, text in browser.console)
        print("     console:\n       " + console.replace("\n", "\n       "), flush=True)
        check("playing the demo story in" in console, "the page's console does not say the demo "
                                                      "plays")
        errors = [text for level, text in browser.console if level in ("error", "exception")]
        check(not errors, f"errors on the page's console: {errors}")
    server.shutdown()
    print("ok: the page plays the demo as the Linux build does, first frame without a click",
          flush=True)


def _picture(rows):
    return devtools.Picture(len(rows[0]), len(rows), rows)


if __name__ == "__main__":
    main()
