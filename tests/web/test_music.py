#!/usr/bin/env python3
"""Music in the web page, heard from what the page's synthesizer renders.

Usage: test_music.py SITE LINUX_MORVI DEMO

The page (SITE, served on a free port) plays the demo with ?capture, which keeps every block the
music output renders. Before the reader's first click the browser holds the audio back: nothing
is rendered, and the first frame shows all the same. After a click the demo's first piece must
sound (loud enough, not silence) and match the Linux build's rendering of the same piece
(LINUX_MORVI playing DEMO, its music written by SDL's disk audio driver) sample for sample up to
a correlation of MIN_CORRELATION over SECONDS seconds from the first note, with no shift between
the two. Both renderings are written as WAV files beside the test's output, for a person to
listen to. A story without music, played in the same page, must fetch neither the SoundFont nor
the synthesizer; a SoundFont that is missing or is no SoundFont, and synthesizer scripts that are
missing, are said once on the console, and the story plays on.
"""

import array
import base64
import http.server
import math
import os
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import devtools  # noqa: E402

OUT = os.environ.get("MORVI_WEB_SHOTS", os.path.join(os.getcwd(), "web-shots"))
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"  # the one build-web puts beside the page
RATE = 44100
SECONDS = 15
# The page runs FluidSynth 2.3.0 built for WebAssembly, the Linux build Debian's 2.3.1, with the
# same events at the same frames: measured, 1.0000 (the 15 s agreed to the last bit of 16-bit
# samples). The margin is for another build of the same FluidSynth, not for a shift or a wrong
# instrument, which fall far below it.
MIN_CORRELATION = 0.99
# Enough to be heard: the demo's piece sits far above it once it has begun.
MIN_RMS = 0.01
SYNTHESIZER_FILES = ("soundfont.sf2", "libfluidsynth.js", "js-synthesizer.js")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# ---- samples

def first_sound(samples):
    """The index of the first frame (interleaved stereo) that is not silent."""
    for i, value in enumerate(samples):
        if value != 0.0:
            return i // 2
    raise AssertionError("the music is silence from start to end")


def correlation(a, b):
    n = min(len(a), len(b))
    mean_a, mean_b = sum(a[:n]) / n, sum(b[:n]) / n
    cov = var_a = var_b = 0.0
    for x, y in zip(a[:n], b[:n]):
        x -= mean_a
        y -= mean_b
        cov += x * y
        var_a += x * x
        var_b += y * y
    return cov / math.sqrt(var_a * var_b) if var_a > 0 and var_b > 0 else 0.0


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples))


def write_wav(samples, name):
    """16-bit stereo WAV of interleaved float samples, for a person to listen to."""
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name)
    pcm = array.array("h", (max(-32767, min(32767, int(v * 32767))) for v in samples))
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(pcm.tobytes())
    return path


# ---- the Linux build

def linux_music(root):
    """SECONDS seconds of the Linux build's music for the demo, from its first sound on."""
    audio = os.path.join(root, "linux.raw")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="disk",
               SDL_DISKAUDIOFILE=audio, SDL_SOUNDFONTS=SOUNDFONT,
               XDG_STATE_HOME=os.path.join(root, "state"))
    program = subprocess.Popen([LINUX_MORVI, DEMO], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 120
        while True:
            samples = read_floats(audio)
            try:
                start = first_sound(samples)
            except AssertionError:
                start = None
            if start is not None and len(samples) // 2 >= start + (SECONDS + 1) * RATE:
                return samples[2 * start:2 * (start + SECONDS * RATE)]
            if program.poll() is not None:
                raise AssertionError(f"the Linux build ended: {program.stderr.read()!r}")
            check(time.monotonic() < deadline, "the Linux build wrote too little music")
            time.sleep(0.5)
    finally:
        program.kill()
        program.wait()


def read_floats(path):
    samples = array.array("f")
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 8 * 8])
    return samples


# ---- the page

class Site:
    """SITE over HTTP on a free port, with every path asked for noted. Extra pages (name: text)
    are served beside the site's own."""

    def __init__(self, folder, extra):
        self.asked = []
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def do_GET(self):
                path = self.path.split("?")[0].lstrip("/")
                site.asked.append(path)
                if path in extra:
                    body = extra[path].encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                super().do_GET()

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingTCPServer):
            def handle_error(self, request, client_address):
                pass  # a page left while a file was on its way

        self.server = Server(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def close(self):
        self.server.shutdown()


def quiet_page(index):
    """The page with a story of its own instead of the demo: three lines and no music, written
    into the page's file system before the player starts."""
    story = "first line\\nsecond line\\nthird line\\n\\n"
    setup = ("<script>\n"
             "Module.arguments = ['/tmp/quiet'];\n"
             "Module.preRun = [() => { FS.mkdirTree('/tmp/quiet/dat');\n"
             f"  FS.writeFile('/tmp/quiet/dat/story.txt', '{story}'); }}];\n"
             "</script>\n")
    marker = '<script async src="morvi.js">'
    check(marker in index, "index.html no longer loads morvi.js as this test expects")
    return index.replace(marker, setup + marker)


def wait_for_canvas(browser):
    deadline = time.monotonic() + 60
    while True:
        box = browser.evaluate(
            "(() => { const c = document.getElementById('canvas'); if (!c) return [0, 0, 0, 0, 0];"
            " const r = c.getBoundingClientRect(); return [r.left, r.top, r.width, r.height,"
            " c.width]; })()")
        if box[4] > 1:
            return box
        check(time.monotonic() < deadline, f"the page never started: {browser.console}")
        time.sleep(0.2)


def click(browser, box):
    left, top, width, height, _ = box
    browser.click(left + width // 2, top + height // 2)


def captured_frames(browser):
    return browser.evaluate("window.morviMusicCapture ? window.morviMusicCapture.frames : -1")


def captured(browser, first, count):
    """Count frames the page captured, from its frame First on, fetched in pieces of a megabyte."""
    samples = array.array("f")
    chunk = 128 * 1024
    for at in range(first, first + count, chunk):
        frames = min(chunk, first + count - at)
        encoded = browser.evaluate(
            f"(() => {{ const c = window.morviMusicCapture; const out = new Float32Array("
            f"{2 * frames}); let at = 0, skip = {2 * at};"
            " for (const b of c.blocks) { if (skip >= b.length) { skip -= b.length; continue; }"
            " const part = b.subarray(skip, skip + out.length - at); out.set(part, at);"
            " at += part.length; skip = 0; if (at >= out.length) break; }"
            " let s = ''; const bytes = new Uint8Array(out.buffer);"
            " for (let i = 0; i < bytes.length; i += 8192)"
            "   s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));"
            " return btoa(s); })()")
        samples.frombytes(base64.b64decode(encoded))
    return samples


def press(browser, key):
    code = ord(key.upper())
    for kind in ("keyDown", "keyUp"):
        browser.call("Input.dispatchKeyEvent", type=kind, key=key, code=f"Key{key.upper()}",
                     windowsVirtualKeyCode=code, nativeVirtualKeyCode=code,
                     **({"text": key} if kind == "keyDown" else {}))


def music_after(browser, key):
    """Presses Key, lets a second pass, and returns the next second the page renders."""
    press(browser, key)
    time.sleep(1)
    first = captured_frames(browser)
    deadline = time.monotonic() + 30
    while captured_frames(browser) < first + RATE:
        check(time.monotonic() < deadline, "the page stopped rendering music")
        time.sleep(0.2)
    return captured(browser, first, RATE)


def page_music(browser, site):
    """The page's music for the demo with ?capture: SECONDS seconds from its first sound on."""
    browser.navigate(site.url + "index.html?capture")
    box = wait_for_canvas(browser)
    # The browser starts audio only after a click or a key (devtools.py asks Chromium for the
    # policy of its desktop builds): the device is open, and nothing is rendered before.
    time.sleep(3)
    state = browser.evaluate("Module.SDL2 && Module.SDL2.audioContext ?"
                             " Module.SDL2.audioContext.state : 'none'")
    held = captured_frames(browser)
    print(f"     before the first click: audio {state}, {held} frames rendered", flush=True)
    check(state == "suspended", f"before the first click the page's audio is {state!r}, not "
                                "suspended as the browser's policy has it")
    check(held == 0, f"{held} frames of music were rendered before the first click")
    click(browser, box)
    deadline = time.monotonic() + 90
    while True:
        frames = captured_frames(browser)
        starts = browser.evaluate("window.morviMusicCapture ? window.morviMusicCapture.starts"
                                  " : []")
        if starts and frames - starts[0] >= (SECONDS + 3) * RATE:
            break
        check(time.monotonic() < deadline, f"the page rendered {frames} frames of music "
                                           f"(pieces at {starts}) in 90 s; console: "
                                           f"{browser.console}")
        time.sleep(0.5)
    check(browser.evaluate("window.morviMusicCapture.rate") == RATE,
          "the page's music is not rendered at the Linux build's rate")
    samples = captured(browser, starts[0], (SECONDS + 2) * RATE)
    start = first_sound(samples)
    print(f"     page: first sound {start} frames after the piece began", flush=True)
    check(len(samples) // 2 >= start + SECONDS * RATE, "the page's capture is too short")
    return samples[2 * start:2 * (start + SECONDS * RATE)]


def test_demo_music(browser, site):
    with tempfile.TemporaryDirectory(prefix="morvi-music-") as root:
        linux = linux_music(root)
    print(f"     Linux: {len(linux) // 2} frames from the first sound", flush=True)
    web = page_music(browser, site)
    print(f"     wrote {write_wav(web, 'music-web.wav')} and "
          f"{write_wav(linux, 'music-linux.wav')}", flush=True)

    loudness = rms(web)
    check(loudness >= MIN_RMS, f"the page's music is near silence: RMS {loudness:.4f}")
    silent = sum(1 for v in web if v == 0.0) / len(web)
    check(silent < 0.05, f"{silent:.0%} of the page's samples are exactly silent")
    check(max(abs(v) for v in web) <= 1.0, "the page's music passes full scale")
    # The same events at the same frames: aligned at the first sound, the two must agree with
    # no shift at all; a shift of a block either way must agree far worse, so that a match at
    # the wrong place cannot pass.
    mono_web = array.array("f", (web[i] + web[i + 1] for i in range(0, len(web), 2)))
    mono_linux = array.array("f", (linux[i] + linux[i + 1] for i in range(0, len(linux), 2)))
    here = correlation(mono_web, mono_linux)
    shifted = correlation(mono_web[64:], mono_linux)
    print(f"     correlation with the Linux build: {here:.4f} at lag 0, {shifted:.4f} at a lag "
          f"of 64 frames; RMS {loudness:.4f} (Linux {rms(linux):.4f})", flush=True)
    check(here >= MIN_CORRELATION, f"the page's music does not match the Linux build's: "
                                   f"correlation {here:.4f} < {MIN_CORRELATION}")
    check(shifted < here, "the page's music matches the Linux build's better when shifted")

    # The reader's M mutes the music and M again brings it back, as on Linux (its volume is
    # applied to what is rendered).
    muted = music_after(browser, "m")
    loud = sum(1 for v in muted if v != 0.0)
    check(loud == 0, f"{loud} samples sound after M muted the music")
    again = music_after(browser, "m")
    check(rms(again) >= MIN_RMS, f"the music is near silence after M again: RMS {rms(again):.4f}")
    print(f"     M: silence; M again: RMS {rms(again):.4f}", flush=True)
    errors = [text for level, text in browser.console if level in ("error", "exception")]
    check(not errors, f"errors on the page's console: {errors}")


def test_story_without_music(browser, site):
    site.asked.clear()
    browser.navigate(site.url + "quiet.html?capture")
    box = wait_for_canvas(browser)
    for _ in range(2):
        time.sleep(1)
        click(browser, box)
    time.sleep(2)
    fetched = [path for path in site.asked if path in SYNTHESIZER_FILES]
    check(not fetched, f"a story without music fetched {fetched}")
    check("quiet.html" in site.asked and "morvi.js" in site.asked,
          f"the quiet page was not played: {site.asked}")
    check(captured_frames(browser) == -1, "a story without music opened the audio device")


# Pages whose music cannot be had: the page's path, its <body> tag and how it loads the player,
# and the line the page's console must show once the story plays music; the story plays on
# in silence. The last page lies in a folder without the synthesizer's scripts.
PLAYER = '<script async src="morvi.js">'
BAD_PAGES = [
    ("missing.html", '<body data-soundfont="missing.sf2">', PLAYER,
     "morvi: music: no SoundFont; music is silent: missing.sf2 (HTTP 404)"),
    ("notasoundfont.html", '<body data-soundfont="morvi.data">', PLAYER,
     "morvi: music: cannot load SoundFont: morvi.data"),
    ("elsewhere/index.html", '<body data-soundfont="/soundfont.sf2">',
     '<script>Module.locateFile = (name) => "/" + name;</script><script async src="/morvi.js">',
     "morvi: music: cannot load the synthesizer; music is silent: libfluidsynth.js, "
     "js-synthesizer.js (HTTP 404)"),
]


def test_bad_soundfont(browser, site, page, expected):
    browser.navigate(site.url + page)
    box = wait_for_canvas(browser)
    click(browser, box)
    deadline = time.monotonic() + 60
    while not any(text == expected for _, text in browser.console):
        check(time.monotonic() < deadline, f"{page}: the console never said {expected!r}: "
                                           f"{browser.console}")
        time.sleep(0.5)
    errors = [text for level, text in browser.console if level in ("error", "exception")]
    check(not errors, f"{page}: errors on the console: {errors}")
    title = browser.evaluate("document.title")
    check("ended" not in title, f"{page}: the player stopped: {title!r}")


def main():
    global SITE, LINUX_MORVI, DEMO
    SITE, LINUX_MORVI, DEMO = (os.path.abspath(a) for a in sys.argv[1:4])
    for path in [LINUX_MORVI, SOUNDFONT] + [os.path.join(SITE, f) for f in SYNTHESIZER_FILES]:
        check(os.path.exists(path), f"{path} is missing: run scripts/build-web --test")
    with open(os.path.join(SITE, "index.html"), encoding="utf-8") as f:
        index = f.read()
    pages = {"quiet.html": quiet_page(index)}
    for page, body, player, _ in BAD_PAGES:
        pages[page] = index.replace("<body>", body).replace(PLAYER, player)
    site = Site(SITE, pages)
    try:
        with devtools.Browser(800, 700) as browser:
            print("-- a story without music", flush=True)
            test_story_without_music(browser, site)
            for page, _, _, expected in BAD_PAGES:
                print(f"-- {page}", flush=True)
                browser.console.clear()
                test_bad_soundfont(browser, site, page, expected)
            print("-- the demo's music against the Linux build's", flush=True)
            browser.console.clear()
            test_demo_music(browser, site)
    finally:
        site.close()
    print("ok: the page plays the demo's music as the Linux build does, after the first click; "
          "a story without music fetches nothing of it", flush=True)


if __name__ == "__main__":
    main()
