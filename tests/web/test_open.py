#!/usr/bin/env python3
"""Stories opened in the web page, and the bookmark that brings the reader back after a reload.

Usage: test_open.py SITE LINUX_MORVI

A small story made here as a .zip is served beside the page (SITE, with Python's HTTP server)
and opened with ?story=URL. The page must show, pixel for pixel, what the Linux build
(LINUX_MORVI in a private X server) shows for the same zip: its first frame without a click, and
the frame after three clicks. The page is then reloaded: the player comes back at the bookmark
as a bare `morvi` does (--resume), first with the note that says so (as Linux's `morvi --resume`
draws it), then the same frame as before the reload, and a click reads on to the line after it.
A second story picked with the page's .zip button while the first plays takes its place, as a
story dropped onto the Linux window does; a file that is no zip picked then is refused in the
player's words while the story reads on; a story folder picked with the folder button plays.
A URL the server does not have, one that says it is larger than a story's zip may be, and a file
that is no zip are reported in the page: the last in the player's words, the others in the
page's.
"""

import atexit
import io
import os
import shutil
import sys
import tempfile
import threading
import time
import zipfile

import http.server
import socketserver

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import devtools  # noqa: E402
import storykit as kit  # noqa: E402
import test_browser as tb  # noqa: E402
import xharness  # noqa: E402

check = tb.check
WIDTH, HEIGHT = kit.WIDTH, kit.HEIGHT
CENTRE = (WIDTH // 2, HEIGHT // 2)  # a click there reads on (one at the top takes a note away)


def story_zip(lines, pictures):
    """A story's zip as an author makes one of a story folder: Tale/dat/story.txt (Shift-JIS,
    Windows line ends) and the {name: Image} pictures beside it."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Tale/dat/story.txt", "\r\n".join(lines).encode("cp932") + b"\r\n")
        for name, image in pictures.items():
            z.writestr("Tale/dat/" + name, image.bmp())
    return out.getvalue()


def stripes():
    return kit.Image(320, 240, lambda x, y: ((x * 5) % 256, 80 + (y * 3) % 150, 200 - x % 90))


def dark():
    return kit.Image(320, 240, lambda x, y: (30 + y % 60, 20 + (x + y) % 40, 90 + x % 100))


TALE = story_zip(["#image first.bmp", kit.line(1), kit.line(2), "#image second.bmp",
                  kit.line(3), kit.line(4), kit.line(5), kit.line(6), "#end", ""],
                 {"first.bmp": kit.bright_picture(), "second.bmp": stripes()})
OTHER = story_zip(["#image third.bmp", kit.line(7), kit.line(8), "#end", ""],
                  {"third.bmp": dark()})
SERVED = {"/t/tale.zip": TALE, "/t/notzip.zip": b"this is a story's text, not a zip\n"}


def steady(shoot, what, unlike=None, ignore=frozenset(), timeout=30.0):
    """Shoots until two shots in a row agree outside Ignore, are not blank and differ from
    Unlike (when given) outside Ignore: a frame quicker to catch than test_browser's settled,
    for one that shows only for a few seconds (a note)."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        rows = shoot()
        fresh = not tb.is_blank(rows) and (
            unlike is None or set(tb.differing_rows(rows, unlike)) - set(ignore))
        if fresh and last is not None and not set(tb.differing_rows(rows, last)) - set(ignore):
            return rows
        last = rows if fresh else None
        time.sleep(0.1)
    raise AssertionError(f"{what}: no steady frame within {timeout} s")


# ---- the Linux build's frames

def linux_frames(folder):
    """The frames the Linux build shows for the tale and the other story, and the rows that
    move by themselves (the shade's shimmer)."""
    tale, other = os.path.join(folder, "tale.zip"), os.path.join(folder, "other.zip")
    for path, data in ((tale, TALE), (other, OTHER)):
        with open(path, "wb") as f:
            f.write(data)
    frames = {}
    with xharness.XServer() as x:
        def shoot(window):
            return lambda: tb.rows_of(x.screenshot(window))

        program = xharness.Program([LINUX_MORVI, tale], env=x.env())
        try:
            window = x.find_window(program.process.pid)
            frames["first"], moving = tb.settled(shoot(window), "Linux first frame")
            before = frames["first"]
            for n in (1, 2, 3):
                x.click(window, *CENTRE)
                before, more = tb.settled(shoot(window), f"Linux frame after {n} clicks",
                                          unlike=before, ignore=moving)
                moving |= more
            frames["three"] = before
            x.close_window(window)
            check(program.status() == 0, "the Linux player did not end when its window closed")
        finally:
            program.kill()

        # The desktop menu's start: at the bookmark the close kept, with a note saying so.
        program = xharness.Program([LINUX_MORVI, "--resume", "--scale", "1", tale], env=x.env())
        try:
            window = x.find_window(program.process.pid)
            frames["noted"] = steady(shoot(window), "Linux frame resumed, with its note",
                                     ignore=moving)
            check(set(tb.differing_rows(frames["noted"], frames["three"])) - moving,
                  "the Linux player resumed without a note")
            later = tb.settled(shoot(window), "Linux frame resumed, its note gone",
                               unlike=frames["noted"], ignore=moving)[0]
            check(not set(tb.differing_rows(later, frames["three"])) - moving,
                  "the Linux player did not resume at the frame it was closed at")
            x.click(window, *CENTRE)
            frames["four"] = tb.settled(shoot(window), "Linux frame after resuming and a click",
                                        unlike=later, ignore=moving)[0]
        finally:
            program.kill()

        program = xharness.Program([LINUX_MORVI, other], env=x.env())
        try:
            window = x.find_window(program.process.pid)
            frames["other"] = tb.settled(shoot(window), "Linux first frame of the other story")[0]
        finally:
            program.kill()
    return frames, moving


# ---- the page

class Handler(http.server.SimpleHTTPRequestHandler):
    """The site's files, and the stories of SERVED from memory."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/t/huge.zip":
            # Says it sends more than a story's zip may be, and sends nothing: the page must
            # stop at the header.
            self.send_response(200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(600 << 20))
            self.end_headers()
            self.close_connection = True
            return None
        data = SERVED.get(self.path.split("?")[0])
        if data is None:
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve(folder):
    server = socketserver.ThreadingTCPServer(
        ("127.0.0.1", 0), lambda *a, **k: Handler(*a, directory=folder, **k))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_page(browser, url=None):
    """Navigates to Url (reloads the page without one) and waits for the canvas to take the player's size; returns the screen
    box of the canvas and a function that shoots its player pixels."""
    # The page before is marked, so that its canvas is not taken for the new one's.
    browser.evaluate("window.morviTestOldPage = true")
    if url is None:
        browser.call("Page.reload")
    else:
        browser.navigate(url)
    deadline = time.monotonic() + 90
    while True:
        box = tb.canvas_box(browser)
        if (box[4] == WIDTH and box[5] == HEIGHT and box[6] > 0
                and not browser.evaluate("window.morviTestOldPage === true")):
            break
        check(time.monotonic() < deadline, f"the page's canvas never took the player's size: "
                                           f"{box}; console: {browser.console[-10:]}; problem: "
                                           f"{problem(browser)!r}")
        time.sleep(0.2)
    left, top, shown_w, shown_h, _, _, scale = box

    def shoot():
        return tb.downscaled(browser.screenshot((left, top, shown_w, shown_h)), scale, WIDTH,
                             HEIGHT)

    def click():
        browser.click(left + shown_w // 2, top + shown_h // 2)

    return shoot, click


def problem(browser):
    """The page's word about the story it could not open; empty when it shows none."""
    return browser.evaluate(
        "(() => { const p = document.getElementById('story-problem');"
        " return p && !p.hidden ? p.textContent : ''; })()")


def wait_for_problem(browser, what):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        said = problem(browser)
        if said:
            return said
        time.sleep(0.2)
    raise AssertionError(f"{what}: the page said nothing; console: {browser.console[-10:]}")


# The bookmark in the page's file system, and whether IndexedDB holds it as it is now.
BOOKMARK_KEPT = """(async () => {
  const folder = Module.morviStateFolder;
  if (!folder) return 'no state folder';
  const names = Module.FS.readdir(folder).filter((n) => n.endsWith('.bookmark'));
  if (names.length !== 1) return 'bookmarks in the page: ' + names.length;
  const path = folder + '/' + names[0];
  const now = new TextDecoder().decode(Module.FS.readFile(path));
  const db = await new Promise((ok, fail) => {
    const r = indexedDB.open(folder); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  try {
    const store = db.transaction('FILE_DATA').objectStore('FILE_DATA');
    const entry = await new Promise((ok, fail) => {
      const r = store.get(path); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
    if (!entry) return 'not in IndexedDB';
    return new TextDecoder().decode(entry.contents) === now ? 'kept' : 'older in IndexedDB';
  } finally { db.close(); }
})()"""


def wait_bookmark_kept(browser):
    deadline = time.monotonic() + 30
    said = None
    while time.monotonic() < deadline:
        result = browser.call("Runtime.evaluate", expression=BOOKMARK_KEPT, awaitPromise=True,
                              returnByValue=True)
        said = result.get("result", {}).get("value", result.get("exceptionDetails"))
        if said == "kept":
            return
        time.sleep(0.2)
    raise AssertionError(f"the bookmark did not reach IndexedDB: {said}")


def pick(browser, path, button="zip-input"):
    """Picks Path with one of the page's buttons (by its input's id), as a reader does in the
    browser's dialog; Chromium gives a folder's files with their paths below it."""
    node = browser.call("Runtime.evaluate",
                        expression=f"document.getElementById('{button}')")["result"]
    browser.call("DOM.enable")
    browser.call("DOM.setFileInputFiles", files=[path], objectId=node["objectId"])


def main():
    global SITE, LINUX_MORVI
    SITE, LINUX_MORVI = (os.path.abspath(a) for a in sys.argv[1:3])
    for path in (os.path.join(SITE, "morvi.js"), LINUX_MORVI):
        check(os.path.exists(path), f"{path} is missing: build the web and the default presets")
    folder = tempfile.mkdtemp(prefix="morvi-open-")
    atexit.register(shutil.rmtree, folder, True)
    frames, moving = linux_frames(folder)
    still = [y for y in range(HEIGHT) if y not in moving]
    print(f"     Linux frames taken; {len(moving)} rows move by themselves", flush=True)

    def compare(web, name, what):
        tb.save_ppm(tb._picture(web), f"open-{name}-web.ppm")
        tb.save_ppm(tb._picture(frames[name]), f"open-{name}-linux.ppm")
        tb.compare(web, frames[name], still, what)

    server = serve(SITE)
    base = f"http://127.0.0.1:{server.server_address[1]}"
    # ?scale=1: one device pixel a player pixel, so that screenshots are quick to read.
    tale = f"{base}/index.html?scale=1&story={base}/t/tale.zip"
    with devtools.Browser(800, 700) as browser:
        shoot, click = open_page(browser, tale)
        first = tb.settled(shoot, "the tale's first frame in the page")[0]
        compare(first, "first", "the tale's first frame (no click)")
        shown = first
        for n in (1, 2, 3):
            click()
            shown = tb.settled(shoot, f"the page after {n} clicks", unlike=shown,
                               ignore=moving)[0]
        compare(shown, "three", "the tale after three clicks")
        wait_bookmark_kept(browser)

        # A later visit: the bookmark kept in IndexedDB brings the reader back.
        shoot, click = open_page(browser)
        noted = steady(shoot, "the page resumed, with its note", ignore=moving)
        compare(noted, "noted", "the tale resumed, with the note that says so")
        later = tb.settled(shoot, "the page resumed, its note gone", unlike=noted,
                           ignore=moving)[0]
        compare(later, "three", "the tale resumed, its note gone")
        click()
        four = tb.settled(shoot, "the page after resuming and a click", unlike=later,
                          ignore=moving)[0]
        compare(four, "four", "the line after the one resumed at")

        # Another story picked while the tale plays takes its place.
        other = os.path.join(folder, "other.zip")
        pick(browser, other)
        picked = tb.settled(shoot, "the page after the other story was picked", unlike=four,
                            ignore=moving)[0]
        compare(picked, "other", "the picked story's first frame")
        check(not problem(browser), f"the page complains of the picked story: {problem(browser)}")

        # A file picked that is no story: the player's report in the page, and the story on
        # screen reads on (a box of its own would have taken the page's one canvas).
        bad = os.path.join(folder, "notes.zip")
        with open(bad, "wb") as f:
            f.write(SERVED["/t/notzip.zip"])
        pick(browser, bad)
        said = wait_for_problem(browser, "a picked file that is no zip")
        check(said.startswith("morvi: ") and "notes.zip" in said and "not a zip file" in said,
              f"the page does not give the player's report of a picked file that is no zip: "
              f"{said!r}")
        print(f"     picked, no zip: {said!r}", flush=True)
        still_there = tb.settled(shoot, "the page after a refused pick")[0]
        compare(still_there, "other", "the story on screen after a refused pick")
        click()
        eighth = tb.settled(shoot, "a click after a refused pick", unlike=still_there,
                            ignore=moving)[0]

        # A story folder picked (the other story unpacked): read from its first line.
        with zipfile.ZipFile(io.BytesIO(OTHER)) as z:
            z.extractall(os.path.join(folder, "unpacked"))
        pick(browser, os.path.join(folder, "unpacked", "Tale"), "folder-input")
        from_folder = tb.settled(shoot, "the page after a story folder was picked", unlike=eighth,
                                 ignore=moving)[0]
        compare(from_folder, "other", "the picked folder's first frame")
        check(not problem(browser), f"the page complains of the picked folder: {problem(browser)}")

        console = "\n".join(f"{level}: {text}" for level, text in browser.console)
        errors = [text for level, text in browser.console if level in ("error", "exception")]
        check(not errors, f"errors on the page's console: {errors}")

        # What cannot be read is said in the page.
        browser.navigate(f"{base}/index.html?story={base}/t/missing.zip")
        said = wait_for_problem(browser, "a story the server does not have")
        check("404" in said and "missing.zip" in said,
              f"the page's word on a missing story names neither it nor the 404: {said!r}")
        check("Play the demo" in said, f"the page offers no way on from a missing story: {said!r}")
        print(f"     missing story: {said!r}", flush=True)

        browser.navigate(f"{base}/index.html?story={base}/t/huge.zip")
        said = wait_for_problem(browser, "a story larger than a zip may be")
        check("larger than" in said and "512 MiB" in said,
              f"the page's word on a story too large does not say so: {said!r}")

        browser.navigate(f"{base}/index.html?story={base}/t/notzip.zip")
        said = wait_for_problem(browser, "a story that is no zip")
        check("morvi:" in said and "not a zip file" in said and "notzip.zip" in said,
              f"the page does not give the player's report of a file that is no zip: {said!r}")
        print(f"     no zip: {said!r}", flush=True)
    server.shutdown()
    print("     console of the first page:\n       " + console.replace("\n", "\n       "),
          flush=True)
    print("ok: stories open by URL and by the page's button, and a reload resumes at the "
          "bookmark, as the Linux build shows them", flush=True)


if __name__ == "__main__":
    main()
