#!/usr/bin/env python3
"""The reader's keys in the page: a story read with clicks, keys and the wheel, back and forth,
frame by frame as the Linux build reads it, then full screen by the player's key.

Usage: test_keys.py SITE LINUX_MORVI STORY DEMO

SITE's page (keys-site/, built by tests/web/CMakeLists.txt) plays STORY (keys-story/: its first
line holds CP932's NEC and IBM rows, ①Ⅰ㈱ⅰ髙) with DEMO's pictures. LINUX_MORVI plays the same
folder under Xvfb and takes the same steps (xdotool); after every step the page's frame must be
the Linux window's in every row that does not shimmer by itself, so the text (decoded by the
page's own CP932 tables) and the picture are those of the Linux build. Then F11 must make the
page's canvas full screen and Escape leave it (and the player follow the browser when it leaves
by itself), Ctrl+C must put the line on the browser's clipboard, and the page's console hold
no error.
"""

import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import devtools  # noqa: E402
import test_browser as shared  # noqa: E402
import xharness  # noqa: E402

check = shared.check

# Each step: what it is, what the page is given, what the Linux window is given. A step is a
# click, a key (a name of devtools.Browser.KEYS or a letter, and the xdotool name), or the wheel.
STEPS = [
    ("a click reads on", ("click",), ("click",)),
    ("Enter reads on (a new picture)", ("key", "Enter"), ("key", "Return")),
    ("Space reads on", ("key", "Space"), ("key", "space")),
    ("the wheel goes back", ("wheel", 1), ("wheel", 1)),
    ("Page Up goes back", ("key", "PageUp"), ("key", "Prior")),
    ("Down goes forward again", ("key", "Down"), ("key", "Down")),
    ("Page Down goes forward again", ("key", "PageDown"), ("key", "Next")),
    ("L opens the backlog", ("key", "L"), ("key", "l")),
    ("Up chooses an earlier line in the backlog", ("key", "Up"), ("key", "Up")),
    ("Up again, the second line", ("key", "Up"), ("key", "Up")),
    ("Enter goes back to it", ("key", "Enter"), ("key", "Return")),
    ("Space goes forward again", ("key", "Space"), ("key", "space")),
    ("Backspace goes back", ("key", "Backspace"), ("key", "BackSpace")),
]


def story_folder(story, demo):
    """The keys story with the demo's pictures, as the page has them packed."""
    folder = tempfile.mkdtemp(prefix="morvi-keys-")
    os.makedirs(os.path.join(folder, "dat"))
    shutil.copy(os.path.join(story, "dat", "story.txt"), os.path.join(folder, "dat"))
    for picture in ("umi.jpg", "matsu.jpeg"):
        shutil.copy(os.path.join(demo, "dat", picture), os.path.join(folder, "dat"))
    return folder


def linux_frames(program_path, folder):
    """The Linux window's first frame and its frame after each step, and the rows that changed
    by themselves meanwhile."""
    frames, moving = [], set()
    with xharness.XServer() as x:
        program = xharness.Program([program_path, folder], env=x.env())
        try:
            window = x.find_window(program.process.pid)
            shoot = lambda: shared.rows_of(x.screenshot(window))  # noqa: E731
            first, still_moving = shared.settled(shoot, "Linux first frame")
            frames.append(first)
            moving |= still_moving
            for what, _, action in STEPS:
                if action[0] == "click":
                    x.click(window, 10, 10)
                elif action[0] == "wheel":
                    x.xdotool("mousemove", "--window", window, 10, 10)
                    x.xdotool("click", 4 if action[1] > 0 else 5)
                else:
                    x.key(window, action[1])
                frame, still_moving = shared.settled(shoot, f"Linux: {what}", unlike=frames[-1],
                                                     ignore=moving)
                frames.append(frame)
                moving |= still_moving
        finally:
            program.kill()
    return frames, moving


def main():
    site, linux_program, story, demo = (os.path.abspath(a) for a in sys.argv[1:5])
    for path in (os.path.join(site, "morvi.js"), linux_program):
        check(os.path.exists(path), f"{path} is missing: build the web and the default presets")
    folder = story_folder(story, demo)
    try:
        linux, moving = linux_frames(linux_program, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    height, width = len(linux[0]), len(linux[0][0])
    still = [y for y in range(height) if y not in moving]
    check(len(still) >= height - 48, f"{len(moving)} rows of the Linux frame keep changing")
    print(f"     Linux: {len(linux)} frames of {width} x {height}; {len(moving)} rows shimmer",
          flush=True)

    server = shared.serve(site)
    port = server.server_address[1]
    with devtools.Browser(1300, 1000) as browser:
        browser.navigate(f"http://127.0.0.1:{port}/index.html")
        deadline = time.monotonic() + 60
        while True:
            box = shared.canvas_box(browser)
            if box[4] == width and box[5] == height and box[6] > 0:
                break
            check(time.monotonic() < deadline, f"the page's canvas never took the player's size: "
                                               f"{box}; console: {browser.console}")
            time.sleep(0.2)
        left, top, shown_w, shown_h, _, _, scale = box
        middle = (left + shown_w // 2, top + shown_h // 2)

        def shoot():
            return shared.downscaled(browser.screenshot((left, top, shown_w, shown_h)), scale,
                                     width, height)

        web, _ = shared.settled(shoot, "the page's first frame")
        frames = [web]
        shared.save_ppm(shared._picture(web), "00-web.ppm")
        shared.save_ppm(shared._picture(linux[0]), "00-linux.ppm")
        shared.compare(web, linux[0], still, "the first frame (①Ⅰ㈱ⅰ髙)")
        for number, (what, action, _) in enumerate(STEPS, start=1):
            if action[0] == "click":
                browser.click(*middle)
            elif action[0] == "wheel":
                browser.wheel(*middle, action[1])
            else:
                browser.key(action[1])
            web, _ = shared.settled(shoot, f"the page: {what}", unlike=frames[-1], ignore=moving)
            frames.append(web)
            shared.save_ppm(shared._picture(web), f"{number:02}-web.ppm")
            shared.save_ppm(shared._picture(linux[number]), f"{number:02}-linux.ppm")
            shared.compare(web, linux[number], still, f"step {number}, {what},")

        # Full screen: the player's key asks for it, the browser gives the canvas the screen.
        def wait_full_screen(on, what):
            deadline = time.monotonic() + 20
            while browser.evaluate("document.fullscreenElement !== null && "
                                   "document.fullscreenElement.id === 'canvas'") != on:
                check(time.monotonic() < deadline, what)
                time.sleep(0.2)

        browser.key("F11")
        wait_full_screen(True, "F11 did not make the page's canvas full screen")
        # The canvas takes the screen's size (the test's screen is the page's), and the player
        # draws the frame on it at the largest whole scale, centred, as on a desktop.
        deadline = time.monotonic() + 20
        while browser.evaluate("[canvas.width, canvas.height]") != [1300, 1000]:
            check(time.monotonic() < deadline, "in full screen the canvas is "
                                               f"{browser.evaluate('[canvas.width, canvas.height]')}"
                                               ", not the screen's 1300 x 1000")
            time.sleep(0.2)
        full_scale = min(1300 // width, 1000 // height)
        full_box = ((1300 - width * full_scale) // 2, (1000 - height * full_scale) // 2,
                    width * full_scale, height * full_scale)
        shared.save_ppm(browser.screenshot((0, 0, 1300, 1000)), "full-screen-web.ppm")
        full, _ = shared.settled(
            lambda: shared.downscaled(browser.screenshot(full_box), full_scale, width, height),
            "the frame in full screen")
        shared.compare(full, frames[-1], still, "the frame in full screen")
        print(f"     F11: the canvas is full screen, the frame at scale {full_scale} centred",
              flush=True)
        browser.key("Escape")
        wait_full_screen(False, "Escape did not leave full screen")

        def back_as_before(what):
            deadline = time.monotonic() + 20
            while shared.canvas_box(browser)[4:] != [width, height, scale]:
                check(time.monotonic() < deadline, f"{what}: the canvas is "
                                                   f"{shared.canvas_box(browser)}")
                time.sleep(0.2)
            frame, _ = shared.settled(shoot, what)
            shared.compare(frame, frames[-1], still, what)

        back_as_before("the frame after Escape left full screen")
        print("     Escape: full screen left, the frame as before", flush=True)

        # The browser leaves full screen by itself (its Escape never reaches the page): the
        # player must follow, so that F11 enters it again at once.
        browser.key("F11")
        wait_full_screen(True, "F11 did not make the canvas full screen a second time")
        browser.evaluate("document.exitFullscreen(), true")
        wait_full_screen(False, "the page did not leave full screen")
        back_as_before("the frame after the browser left full screen")
        browser.key("F11")
        wait_full_screen(True, "after the browser left full screen, F11 did not enter it again")
        browser.key("Escape")
        wait_full_screen(False, "Escape did not leave full screen the second time")
        print("     the player follows the browser out of full screen", flush=True)

        # Ctrl+C: the line on screen goes to the browser's clipboard as UTF-8 text.
        browser.call("Browser.grantPermissions", session=False, origin=f"http://127.0.0.1:{port}",
                     permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        browser.key("C", modifiers=("Control",))
        deadline = time.monotonic() + 20
        while True:
            copied = browser.evaluate("navigator.clipboard.readText()", await_promise=True)
            if copied == "二行目　クリックで来た":
                break
            check(time.monotonic() < deadline, f"Ctrl+C put {copied!r} on the clipboard")
            time.sleep(0.2)
        print(f"     Ctrl+C: {copied} on the browser's clipboard", flush=True)

        errors = [text for level, text in browser.console if level in ("error", "exception")]
        check(not errors, f"errors on the page's console: {errors}")
    server.shutdown()
    print("ok: the page reads the story with clicks, keys and the wheel as the Linux build does",
          flush=True)


if __name__ == "__main__":
    main()
