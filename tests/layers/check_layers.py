#!/usr/bin/env python3
"""The layers of morvi's sources, as the build cannot check them by itself.

Usage: check_layers.py [SOURCE_DIR]
       check_layers.py --graph [SOURCE_DIR]   prints the libraries and what each includes

Each library may include only the libraries its CMake target uses (the build enforces that: a
target sees no other folder). What the compiler cannot see is checked here:

- files: only the files library opens files or asks the file system about paths. Above it no
  source includes <fstream>, calls fopen, makes an ifstream or ofstream, opens through SDL by
  name, or calls a std::filesystem function that reads the disk; they go through the files
  library, whose guards stand against named pipes, devices and files of unknown size.
- system headers: outside platform/, no source includes a system library's header (SDL,
  FluidSynth, libjpeg, libpng, libtiff, fontconfig, Xlib, iconv, POSIX or Windows headers).
- cycles: no two units (a header with its source) include each other, directly or round a
  circle, and no two libraries do.

- the picture: docs/architecture.md shows the libraries and what each includes exactly as
  --graph prints them.

Tests, fixtures, fuzzing harnesses, benchmarks and tools make their own files and are exempt
from the first two rules. Prints one line per finding and exits 1 when there is any.
"""

import os
import re
import sys

# Libraries from the bottom up: a folder, and the name the findings use.
LIBRARIES = [
    ("platform/common", "common"),
    ("platform/text", "text"),
    ("platform/files", "files"),
    ("platform/pictures", "pictures"),
    ("platform/audio", "audio"),
    ("platform/midi", "midi"),
    ("platform/canvas", "canvas"),
    ("platform/components", "components"),
    ("platform/sdl", "sdl"),
    ("script", "script"),
    ("shell", "shell"),
    ("graphics", "graphics"),
    ("music", "music"),
    ("app/reader", "reader"),
    ("app/author", "author"),
    ("app", "app"),
]
# Where files may be opened and the file system asked: the files library, and below it.
MAY_OPEN_FILES = {"common", "text", "files"}
SOURCE_FOLDERS = sorted({folder.split("/")[0] for folder, _ in LIBRARIES})

FILE_ACCESS = re.compile(
    r"#\s*include\s*<fstream>|\bfopen\s*\(|\b(?:std::)?[io]?fstream\b|\bSDL_RWFromFile\b"
    r"|\bIMG_Load\s*\(|\b(?:std::filesystem|fs)::(?:exists|status|symlink_status|is_directory"
    r"|is_regular_file|is_symlink|is_fifo|is_socket|is_other|is_empty|file_size"
    r"|directory_iterator|recursive_directory_iterator|canonical|weakly_canonical|equivalent"
    r"|last_write_time|read_symlink|current_path|absolute|space|remove|remove_all|rename"
    r"|create_directory|create_directories|copy|copy_file|resize_file|permissions)\b"
)
SYSTEM_HEADER = re.compile(
    r"#\s*include\s*<(SDL[^>]*|fluidsynth[^>]*|jpeglib\.h|jerror\.h|png\.h|tiff[^>]*"
    r"|fontconfig/[^>]*|X11/[^>]*|iconv\.h|windows\.h|mmsystem\.h|shellapi\.h|io\.h"
    r"|unistd\.h|fcntl\.h|dirent\.h|poll\.h|sys/[^>]*)>"
)
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def library_of(path):
    for folder, name in LIBRARIES:
        if path.startswith(folder + "/"):
            return name
    return None


def is_test(path):
    parts = path.split("/")
    return "tests" in parts or parts[0] in ("fuzz", "bench", "tools", "packaging")


def code_only(text):
    """Text without comments and string literals, line numbers kept."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def sources(root):
    for top in SOURCE_FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    full = os.path.join(folder, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def find_cycle(edges):
    """One circle of the graph (a list of nodes, first repeated last), or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


GRAPH_BEGIN = "<!-- layers: made by tests/layers/check_layers.py --graph -->"
GRAPH_END = "<!-- layers: end -->"


def graph_text(library_edges):
    width = max(len(name) for _, name in LIBRARIES)
    lines = []
    for _, name in reversed(LIBRARIES):
        used = sorted(library_edges.get(name, ()), key=[n for _, n in LIBRARIES].index, reverse=True)
        lines.append(f"{name:<{width}}  uses  {', '.join(used) if used else '(nothing of ours)'}")
    return "\n".join(lines)


def check(root, graph_only=False):
    findings = []
    unit_edges, library_edges = {}, {}
    for path, full in sources(root):
        with open(full, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        lib = library_of(path)
        if lib is None:
            continue
        code = code_only(raw)
        if not is_test(path):
            if lib not in MAY_OPEN_FILES:
                for number, line in enumerate(code.split("\n"), 1):
                    match = FILE_ACCESS.search(line)
                    if match:
                        findings.append(f"{path}:{number}: opens or asks about files by itself "
                                        f"({match.group(0).strip()}); use the files library")
            if not path.startswith("platform/"):
                for number, line in enumerate(code.split("\n"), 1):
                    match = SYSTEM_HEADER.search(line)
                    if match:
                        findings.append(f"{path}:{number}: includes the system's "
                                        f"<{match.group(1)}>; only platform/ may")
        unit = os.path.splitext(path)[0]
        for included in PROJECT_INCLUDE.findall(raw):
            target = os.path.splitext(included)[0]
            if target != unit:
                unit_edges.setdefault(unit, set()).add(target)
            target_lib = library_of(included)
            if target_lib and target_lib != lib and not is_test(path):
                library_edges.setdefault(lib, set()).add(target_lib)
    graph = graph_text(library_edges)
    if graph_only:
        return graph
    doc = os.path.join(root, "docs", "architecture.md")
    if os.path.exists(doc):
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        begin, end = text.find(GRAPH_BEGIN), text.find(GRAPH_END)
        shown = text[begin + len(GRAPH_BEGIN):end].strip().strip("`").strip() if begin >= 0 else ""
        if begin < 0 or end < begin or shown != graph:
            findings.append("docs/architecture.md: the picture of the layers is not the tree's; "
                            "put in the output of tests/layers/check_layers.py --graph")
    cycle = find_cycle(unit_edges)
    if cycle:
        findings.append("units include each other round a circle: " + " -> ".join(cycle))
    cycle = find_cycle(library_edges)
    if cycle:
        findings.append("libraries include each other round a circle: " + " -> ".join(cycle))
    return findings


def main():
    args = sys.argv[1:]
    graph_only = bool(args) and args[0] == "--graph"
    if graph_only:
        args = args[1:]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..")
    if graph_only:
        print(check(os.path.abspath(root), graph_only=True))
        return 0
    findings = check(os.path.abspath(root))
    for finding in findings:
        print(finding)
    if findings:
        print(f"check_layers: {len(findings)} finding(s)")
        return 1
    print("check_layers: the layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
