#!/usr/bin/env python3
"""How much of a core the page takes while the player waits for a click, by hand (not a test):
the page's main-thread task time (Performance.getMetrics' TaskDuration) over Seconds.

Usage: measure_idle.py SITE [SECONDS]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import test_browser  # noqa: E402


def main():
    site = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    server = test_browser.serve(site)
    with devtools.Browser(1024, 768) as browser:
        browser.navigate(f"http://127.0.0.1:{server.server_address[1]}/index.html")
        time.sleep(5)  # loaded and showing the first frame
        browser.call("Performance.enable")

        def task_time():
            metrics = browser.call("Performance.getMetrics")["metrics"]
            return next(m["value"] for m in metrics if m["name"] == "TaskDuration")

        start, began = task_time(), time.monotonic()
        time.sleep(seconds)
        used, spent = task_time() - start, time.monotonic() - began
        print(f"main thread busy {used:.3f} s of {spent:.1f} s: {100 * used / spent:.1f} % of a core")
    server.shutdown()


if __name__ == "__main__":
    main()
