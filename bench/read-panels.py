#!/usr/bin/python3
"""Reads the window's five status panels over AT-SPI, as a screen reader does, while the window
polls with each reply pause in turn (see bench/screen-reader). Prints, per pause, how many
readings of the five were made and how long they took (median, 90th percentile, worst)."""
import statistics
import subprocess
import sys
import threading
import time

import pyatspi

bench, seconds = sys.argv[1], int(sys.argv[2])
proc = subprocess.Popen([bench, "--seconds", str(seconds), "--page", "SX", "--tryout"],
                        stdout=subprocess.PIPE, text=True)
phase = {"name": None}
report = []


def follow():
    for line in proc.stdout:
        line = line.strip()
        if line.startswith("phase=") and line.endswith("started"):
            phase["name"] = line.split()[0][len("phase="):]
        elif line.startswith("pause="):
            report.append(line)
            phase["name"] = None


threading.Thread(target=follow, daemon=True).start()


def find_panels():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.get_process_id() != proc.pid:
            continue
        found = {}
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                desc = node.description
                if desc in ("Panel1", "Panel2", "Panel3", "Panel4", "Panel5"):
                    found[desc] = node
                stack.extend(c for c in node if c is not None)
            except Exception:
                continue
        if len(found) == 5:
            return [found["Panel%d" % i] for i in range(1, 6)]
    return None


panels = None
deadline = time.monotonic() + 60
while panels is None and time.monotonic() < deadline and proc.poll() is None:
    panels = find_panels()
    if panels is None:
        time.sleep(0.5)  # the reader's own retry while the window comes up
if panels is None:
    proc.kill()
    sys.exit("bench/read-panels.py: the five status panels were not found over AT-SPI")

readings = {}
while proc.poll() is None:
    name = phase["name"]
    if name is None:
        time.sleep(0.05)  # between phases: nothing to read
        continue
    t0 = time.monotonic()
    texts = [p.name for p in panels]
    readings.setdefault(name, []).append((time.monotonic() - t0) * 1000)

proc.wait()
for name, times in readings.items():
    times.sort()
    print("reader pause=%s readings=%d median_ms=%.1f p90_ms=%.1f max_ms=%.1f last=%r" % (
        name, len(times), statistics.median(times), times[int(0.9 * (len(times) - 1))],
        times[-1], texts))
for line in report:
    print(line)
