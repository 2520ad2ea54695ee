#!/usr/bin/python3
"""Pillow's decoding of F&C pictures through fcpictures against fcview's own decoding of the same pictures.

The bench pictures (IPF and MCG, 1, 4 and 16 MB of pixels, tools/bench/bench_cases.cpp) are written by
fcview_decode_timing, which also times fcview's decoding (DecodeToRgb, from the bytes in memory); here the same
files are opened and loaded through Pillow (Image.open, load: reading the file, decoding, the copy into Pillow's
image), best of repeated runs each. The ratio is fcview's time over Pillow's: 1 means as fast, above 1 faster.
fcview's decoding turns the DIB into RGB rows and indexes pixel by pixel; the floor column is the decoder alone
into a fresh DIB (what a plug-in host gets), and the last column how near Pillow comes to it.

    /usr/bin/python3 tools/bench/pillow_bench.py [BUILD] [MS]     (default build/native, at least 300 ms a case)
"""

import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/native")
least_ms = float(sys.argv[2]) if len(sys.argv) > 2 else 300.0
sys.path.insert(0, str(build / "python"))
import fcpictures  # noqa: E402,F401  (registers the plug-in)
from PIL import Image  # noqa: E402

timer = build / "python" / "fcview_decode_timing"


def pillow_ms(path):
    best, spent, calls = 1e12, 0.0, 0
    while calls < 5 or spent < least_ms:
        start = time.perf_counter()
        with Image.open(path) as image:
            image.load()
        ms = (time.perf_counter() - start) * 1000
        best, spent, calls = min(best, ms), spent + ms, calls + 1
    return best


with tempfile.TemporaryDirectory() as folder:
    files = subprocess.run([timer, "write", folder], check=True, capture_output=True, text=True).stdout.split()
    print(f"{'picture':10} {'fcview ms':>10} {'Pillow ms':>10} {'ratio':>6} {'floor ms':>9} {'of floor':>8}")
    ratios, of_floor = [], []
    for file in files:
        native, floor = (float(subprocess.run([timer, how, file, str(least_ms)], check=True, capture_output=True,
                                              text=True).stdout) for how in ("time", "floor"))
        python = pillow_ms(file)
        ratios.append(native / python)
        of_floor.append(floor / python)
        print(f"{Path(file).stem:10} {native:10.3f} {python:10.3f} {ratios[-1]:6.2f} {floor:9.3f} {of_floor[-1]:8.2f}")
    print(f"ratio (fcview time / Pillow time): lowest {min(ratios):.2f}, geometric mean "
          f"{statistics.geometric_mean(ratios):.2f} (aim: at least 0.9); "
          f"of the floor: lowest {min(of_floor):.2f}, geometric mean {statistics.geometric_mean(of_floor):.2f}")
