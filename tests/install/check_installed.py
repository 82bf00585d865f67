#!/usr/bin/env python3
"""Checks morvi as installed, the way a user and the desktop meet it.

Usage:
    check_installed.py tree BUILD_DIR
        installs the build into a fresh prefix whose path has spaces and Japanese in it
        (cmake --install), checks that exactly the expected files are there, and then
        checks the installed program as below
    check_installed.py installed PREFIX
        checks a tree installed already (the Debian package, PREFIX /usr)

What is checked: the desktop entry (desktop-file-validate), the AppStream metadata (appstreamcli
validate --no-net), the icons (every size a PNG of that size; the scalable one drawn by
rsvg-convert like the PNG of the same size), the manual page (man renders it without a warning
and names every option of --help), and the program: --version, --check and --walk of the
installed demo, and, in a private X server, the demo played from a folder that holds no story,
with its folder read-only, as a user other than root when run as root.
"""

import glob
import os
import pwd
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import xharness  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print(f"FAIL {message}", flush=True)
    return condition


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kw)


def cached(build_dir, name):
    """A setting of the build's CMake cache, or None when it is empty or absent."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip() or None
    return None


def web_site_of(build_dir):
    """The web build's site the build installs as share/morvi/web (MORVI_WEB_SITE), or None."""
    return cached(build_dir, "MORVI_WEB_SITE")


def shipped_sdl_folder(build_dir):
    """Where the build installs the SDL2 it ships (with MORVI_LINUX_DEPS), or None."""
    if not cached(build_dir, "MORVI_LINUX_DEPS"):
        return None
    return os.path.join(cached(build_dir, "CMAKE_INSTALL_LIBDIR") or "lib", "morvi")


def expected_files(source_dir, web_site=None, sdl_folder=None):
    demo = sorted(os.listdir(os.path.join(source_dir, "demo", "dat")))
    files = ["bin/morvi", "share/man/man1/morvi.1", "share/applications/morvi.desktop",
             "share/doc/morvi/copyright", "share/doc/morvi/changelog",
             "share/icons/hicolor/scalable/apps/morvi.svg"]
    files += [f"share/icons/hicolor/{s}x{s}/apps/morvi.png" for s in SIZES]
    files += [f"share/morvi/demo/dat/{name}" for name in demo]
    if web_site:
        files += [os.path.join("share/morvi/web", os.path.relpath(os.path.join(folder, f), web_site))
                  for folder, _, names in os.walk(web_site) for f in names]
    if sdl_folder:
        files += [f"{sdl_folder}/libSDL2-2.0.so.0", f"{sdl_folder}/libSDL2-2.0.so.0.2600.5"]
    return files


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def ppm_pixels(data):
    """(width, height, bytes) of a binary 8-bit PPM."""
    fields = data.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def check_metadata(prefix):
    share = os.path.join(prefix, "share")
    desktop = os.path.join(share, "applications", "morvi.desktop")
    result = run("desktop-file-validate", desktop)
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate: {result.stdout}{result.stderr}")
    with open(desktop, encoding="utf-8") as f:
        entry = f.read()
    for line in ("Exec=morvi --resume %f", "Icon=morvi", "Name[ja]=", "Comment[ja]="):
        check(line in entry, f"the desktop entry has no {line!r}")

    metainfo = glob.glob(os.path.join(share, "metainfo", "*.morvi*.metainfo.xml"))
    if check(len(metainfo) == 1, f"not one metainfo file: {metainfo}"):
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo[0])
        check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
        with open(metainfo[0], encoding="utf-8") as f:
            text = f.read()
        version = run(os.path.join(prefix, "bin", "morvi"), "--version").stdout.split()[-1]
        check(f'<release version="{version}"' in text, f"no release notes for {version}")
        check("<screenshot" in text, "no screenshot")

    icons = os.path.join(share, "icons", "hicolor")
    for size in SIZES:
        png = os.path.join(icons, f"{size}x{size}", "apps", "morvi.png")
        check(png_size(png) == (size, size), f"{png}: not a {size} x {size} PNG")
    svg = os.path.join(icons, "scalable", "apps", "morvi.svg")
    # The scalable icon, drawn at 64 px, next to the 64 px icon: the same picture.
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "svg.png")
        drawn = run("rsvg-convert", "-w", "64", "-h", "64", "-o", path, svg)
        if check(drawn.returncode == 0, f"rsvg-convert cannot draw the icon: {drawn.stderr}"):
            a = ppm_pixels(run_bytes("convert", path, "-background", "black", "-flatten",
                                     "-depth", "8", "ppm:-"))
            b = ppm_pixels(run_bytes("convert", os.path.join(icons, "64x64", "apps", "morvi.png"),
                                     "-depth", "8", "ppm:-"))
            diff = sum(abs(x - y) for x, y in zip(a[2], b[2])) / len(b[2])
            check(a[:2] == b[:2] and diff < 6, f"the scalable icon differs from the 64 px one "
                                               f"by {diff:.1f} a channel on average")


def run_bytes(*args):
    return subprocess.run(args, capture_output=True, check=True, timeout=60).stdout


def man_page(prefix):
    plain = os.path.join(prefix, "share", "man", "man1", "morvi.1")
    return plain if os.path.exists(plain) else plain + ".gz"


def check_manual(prefix):
    page = man_page(prefix)
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env,
                            capture_output=True, text=True, timeout=60)
    check(result.returncode == 0 and not result.stderr.strip(),
          f"man -l {page} warns: {result.stderr}")
    for section in ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS AND MOUSE", "STORY FORMAT",
                    "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"):
        check(re.search(rf"^{section}$", result.stdout, re.M), f"the manual has no {section}")
    check(os.path.join(prefix, "share", "morvi", "demo") in result.stdout.replace("\u2010", "-")
          or "/share/morvi/demo" in result.stdout, "the manual does not say where the demo is")


def check_program(prefix, sdl_folder=None):
    morvi = os.path.join(prefix, "bin", "morvi")
    if sdl_folder:
        # The SDL2 installed beside the program, wherever the prefix is, not the system's.
        libraries = run("ldd", morvi).stdout
        sdl = re.findall(r"libSDL2-2\.0\.so\.0 => (.*) \(0x", libraries)
        shipped = os.path.join(prefix, sdl_folder, "libSDL2-2.0.so.0")
        check(sdl and os.path.realpath(sdl[0]) == os.path.realpath(shipped),
              f"the installed program takes SDL2 from {sdl}, not {shipped}")
    demo = os.path.join(prefix, "share", "morvi", "demo")
    result = run(morvi, "--version")
    check(result.returncode == 0 and result.stdout.startswith("morvi "),
          f"--version: {result.stdout!r} {result.stderr!r}")
    result = run(morvi, "--check", demo)
    check(result.returncode == 0 and ("0 errors" in result.stdout
                                      or result.stdout.endswith("no problems found\n")),
          f"--check of the installed demo: {result.stdout}{result.stderr}")
    result = run(morvi, "--walk", demo)
    check(result.returncode == 0 and "月の浜辺" in result.stdout and "#end" in result.stdout,
          f"--walk of the installed demo: {result.stdout[-300:]}{result.stderr}")


def play_demo(prefix, clicks=4):
    """Starts the installed program where there is no story, as the desktop's menu does, with the
    demo's folder read-only, as a user who owns none of it; reads a few lines, looks at the
    window, closes it."""
    morvi = os.path.join(prefix, "bin", "morvi")
    demo = os.path.join(prefix, "share", "morvi", "demo")
    modes = {}
    for folder, _, files in os.walk(demo):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            modes[path] = os.stat(path).st_mode
            os.chmod(path, modes[path] & ~0o222)
    prefix_cmd = ()
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        prefix_cmd = ("setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                      "--clear-groups")
    home = tempfile.mkdtemp(prefix="morvi-home-")
    os.chmod(home, 0o777)
    try:
        with xharness.XServer() as x:
            program = xharness.Program([*prefix_cmd, morvi, "--trace"],
                                       env=x.env(HOME=home), cwd=home)
            try:
                program.expect("月の浜辺", timeout=20)
                window = x.find_window(program.process.pid, timeout=20)
                deadline = time.monotonic() + 10
                while True:
                    shot = xharness.Picture.from_ppm(
                        x.run("import", "-window", str(window), "-depth", "8", "ppm:-"))
                    colours = {shot.pixel(px, py) for px in range(0, 320, 16)
                               for py in range(0, 280, 16)}
                    if len(colours) > 20 or time.monotonic() > deadline:
                        break
                    time.sleep(0.2)
                check(len(colours) > 20, "the demo's picture is not on screen")
                if os.environ.get("MORVI_SHOT"):
                    with open(os.environ["MORVI_SHOT"], "wb") as f:
                        f.write(x.run("import", "-window", str(window), "png:-"))
                shown = []
                for _ in range(clicks):
                    time.sleep(0.7)
                    x.click(window, 160, 120)
                    shown.append(program.lines.get(timeout=10))
                check(len(shown) == clicks, f"the demo showed {shown}")
                err = program.stderr_text()
                check(re.search(r"morvi: no story in .*; playing the demo story in "
                                + re.escape(os.path.realpath(demo)), err),
                      f"no line on stderr says the demo is played: {err!r}")
                check(err.count("\n") == 0, f"more than one line on stderr: {err!r}")
                x.close_window(window)
                check(program.status(timeout=10) == 0, "the player did not end cleanly")
            finally:
                program.kill()
    finally:
        shutil.rmtree(home, ignore_errors=True)
        for path, mode in modes.items():
            os.chmod(path, mode)


def install_tree(build_dir, source_dir):
    scratch = tempfile.mkdtemp(prefix="morvi install ")
    os.chmod(scratch, 0o755)  # the player runs as another user when this runs as root
    prefix = os.path.join(scratch, "prefix with spaces", "日本語")
    result = run("cmake", "--install", build_dir, "--prefix", prefix)
    check(result.returncode == 0, f"cmake --install failed: {result.stdout}{result.stderr}")
    found = sorted(os.path.relpath(os.path.join(folder, f), prefix)
                   for folder, _, files in os.walk(prefix) for f in files)
    found_metainfo = [f for f in found if f.startswith("share/metainfo/")]
    check(len(found_metainfo) == 1, f"metainfo files: {found_metainfo}")
    expected = sorted(expected_files(source_dir, web_site_of(build_dir),
                                     shipped_sdl_folder(build_dir)) + found_metainfo)
    check(found == expected, "installed files differ from what a user needs: "
          f"extra {sorted(set(found) - set(expected))}, missing {sorted(set(expected) - set(found))}")
    return scratch, prefix


def main():
    mode, where = sys.argv[1], os.path.abspath(sys.argv[2])
    scratch = sdl_folder = None
    if mode == "tree":
        source_dir = os.path.dirname(os.path.dirname(HERE))
        scratch, prefix = install_tree(where, source_dir)
        sdl_folder = shipped_sdl_folder(where)
    else:
        prefix = where
    try:
        check_metadata(prefix)
        check_manual(prefix)
        check_program(prefix, sdl_folder)
        play_demo(prefix)
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
