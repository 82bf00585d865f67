"""Headless Chromium driven over the DevTools protocol, with Python's standard library only.

Chromium is started with --remote-debugging-pipe: it reads commands from its descriptor 3 and
writes answers and events to its descriptor 4, each message JSON ended by a NUL byte. One page
is opened and attached in flat mode, so that its commands carry the page's session id.
"""

import base64
import fcntl
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import zlib


def chromium_program():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    raise AssertionError("no Chromium: install Debian's chromium package (scripts/build-web)")


class Browser:
    """Headless Chromium with one page, of Width x Height CSS pixels at one device pixel each."""

    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.profile = tempfile.mkdtemp(prefix="morvi-chromium-")
        self.events = queue.Queue()
        self.answers = {}
        self.answered = threading.Condition()
        self.console = []  # (level, text) of every console message of the page, in order
        self.next_id = 0
        self.session = None

    def __enter__(self):
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        command = [
            chromium_program(), "--headless=new", "--remote-debugging-pipe",
            f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
            # As root (in CI containers) Chromium refuses to start with its sandbox.
            "--no-sandbox",
            # WebGL without a GPU: Chromium's software renderer.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            # Desktop Chrome's own policy: audio starts only after the page's first click or
            # key (user-gesture-required holds back media elements, not Web Audio).
            "--autoplay-policy=document-user-activation-required", "--mute-audio",
            f"--window-size={self.width},{self.height}", "about:blank",
        ]
        # The child gets its ends as descriptors 3 and 4 (dup2 makes them inheritable); every
        # other descriptor of ours is closed on exec, as Python opens them. The copies above 10
        # keep the two dup2 calls from overwriting each other's source.
        to_r, from_w = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
                        for fd in (to_browser_r, from_browser_w))

        def setup():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)

        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        preexec_fn=setup, close_fds=False)
        for fd in (to_browser_r, from_browser_w, to_r, from_w):
            os.close(fd)
        self.writer = os.fdopen(to_browser_w, "wb", buffering=0)
        self.reader = os.fdopen(from_browser_r, "rb", buffering=0)
        self.stderr_lines = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.send("Runtime.enable")
        self.send("Page.enable")
        # The screen as large as the page, as it is for a browser that fills it: full screen
        # then gives an element the page's size.
        self.send("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                  deviceScaleFactor=1, mobile=False, screenWidth=self.width,
                  screenHeight=self.height)
        return self

    def __exit__(self, *exc):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:  # noqa: BLE001 (it is going anyway)
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the protocol

    def _read(self):
        buffer = b""
        while True:
            chunk = self.reader.read(65536)
            if not chunk:
                with self.answered:
                    self.answers[None] = "closed"
                    self.answered.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                if "id" in message:
                    with self.answered:
                        self.answers[message["id"]] = message
                        self.answered.notify_all()
                else:
                    self._event(message)

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line.decode(errors="replace").rstrip())

    def _event(self, message):
        if message.get("method") == "Runtime.consoleAPICalled":
            params = message["params"]
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            text = details.get("exception", {}).get("description", details.get("text", ""))
            self.console.append(("exception", text))
        self.events.put(message)

    def send(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        self.writer.write(json.dumps(message).encode() + b"\0")
        return self.next_id

    def call(self, method, session=True, timeout=30, **params):
        """Sends a command and returns its result, or fails with the browser's error."""
        ident = self.send(method, session=session, **params)
        deadline = time.monotonic() + timeout
        with self.answered:
            while ident not in self.answers:
                if None in self.answers:
                    raise AssertionError(f"Chromium closed its pipe during {method}: "
                                         + "\n".join(self.stderr_lines[-10:]))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no answer to {method} within {timeout} s")
                self.answered.wait(left)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise AssertionError(f"{method} failed: {answer['error']}")
        return answer.get("result", {})

    # ---- what the tests do with the page

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def screenshot(self, clip):
        """The page's pixels inside Clip (x, y, width, height in CSS pixels) as a Picture."""
        x, y, width, height = clip
        data = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=False,
                         clip={"x": x, "y": y, "width": width, "height": height, "scale": 1})
        return Picture.from_png(base64.b64decode(data["data"]))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    # Keys as Chromium's DevTools names them: DOM key, DOM code, Windows key code, and the text
    # a key types (which makes the browser's keypress event).
    KEYS = {
        "Enter": ("Enter", "Enter", 13, "\r"), "Space": (" ", "Space", 32, " "),
        "Escape": ("Escape", "Escape", 27, ""), "PageUp": ("PageUp", "PageUp", 33, ""),
        "PageDown": ("PageDown", "PageDown", 34, ""), "Up": ("ArrowUp", "ArrowUp", 38, ""),
        "Down": ("ArrowDown", "ArrowDown", 40, ""), "Backspace": ("Backspace", "Backspace", 8, ""),
        "Tab": ("Tab", "Tab", 9, ""), "F1": ("F1", "F1", 112, ""), "F5": ("F5", "F5", 116, ""),
        "F11": ("F11", "F11", 122, ""), "Control": ("Control", "ControlLeft", 17, ""),
        "Shift": ("Shift", "ShiftLeft", 16, ""), "Alt": ("Alt", "AltLeft", 18, ""),
    }
    MODIFIERS = {"Alt": 1, "Control": 2, "Shift": 8}

    def key(self, name, modifiers=()):
        """Presses and releases a key (a name of KEYS, or a letter) with Modifiers (names of
        MODIFIERS) held, as a real keyboard would send it to the page."""
        if len(name) == 1:
            key, code, number, text = name.lower(), f"Key{name.upper()}", ord(name.upper()), name.lower()
        else:
            key, code, number, text = self.KEYS[name]
        flags = sum(self.MODIFIERS[m] for m in modifiers)
        if flags & 2:
            text = ""  # Ctrl+letter types nothing
        held = []
        for modifier in modifiers:
            m_key, m_code, m_number, _ = self.KEYS[modifier]
            held.append(modifier)
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", key=m_key, code=m_code,
                      windowsVirtualKeyCode=m_number,
                      modifiers=sum(self.MODIFIERS[h] for h in held))
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key,
                  code=code, windowsVirtualKeyCode=number, text=text, unmodifiedText=text,
                  modifiers=flags)
        # Held a moment, as fingers do: what the player asks of the browser in answer to the
        # press (full screen) is carried out in the page's next key or mouse event, the release.
        time.sleep(0.15)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=number, modifiers=flags)
        for modifier in reversed(modifiers):
            held.remove(modifier)
            m_key, m_code, m_number, _ = self.KEYS[modifier]
            self.call("Input.dispatchKeyEvent", type="keyUp", key=m_key, code=m_code,
                      windowsVirtualKeyCode=m_number,
                      modifiers=sum(self.MODIFIERS[h] for h in held))

    def wheel(self, x, y, notches):
        """Turns the wheel over (X, Y) by Notches: up (away from the user) when positive."""
        self.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0,
                  deltaY=-100 * notches)


class Picture:
    """Pixels as (red, green, blue) rows, read from an 8-bit RGB or RGBA PNG."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return self.rows[y][x]

    @staticmethod
    def from_png(data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise AssertionError("not a PNG")
        at, idat, header = 8, b"", None
        while at < len(data):
            length = int.from_bytes(data[at:at + 4], "big")
            kind = data[at + 4:at + 8]
            body = data[at + 8:at + 8 + length]
            at += 12 + length
            if kind == b"IHDR":
                header = body
            elif kind == b"IDAT":
                idat += body
        width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
        depth, colour, interlace = header[8], header[9], header[12]
        if depth != 8 or colour not in (2, 6) or interlace != 0:
            raise AssertionError(f"a PNG of a kind not read here: depth {depth}, colour {colour}")
        channels = 3 if colour == 2 else 4
        raw = zlib.decompress(idat)
        stride = width * channels
        rows, previous, at = [], bytearray(stride), 0
        for _ in range(height):
            kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
            at += 1 + stride
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                if kind == 1:
                    line[i] = (line[i] + left) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + up) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    line[i] = (line[i] + guess) & 0xFF
            previous = line
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        return Picture(width, height, rows)
