#!/usr/bin/python3
"""Saving pictures through fcpictures' Pillow plug-in against saving the same image as PNG.

Two pictures made here with Pillow alone: a 2048x2048 8-bit one (a radial gradient with tiles of noise) saved
as IPF, and a 4096x4096 24-bit one (gradients) saved as MCG; each saved into memory at the default level, at
the smallest (smallest=True) and as PNG (Pillow's zlib at its default level), the best of three runs each.
Not a test: it prints the figures.

    /usr/bin/python3 tools/bench/pillow_save_bench.py [BUILD]     (default build/native)
"""

import io
import sys
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/native")
sys.path.insert(0, str(build / "python"))
import fcpictures  # noqa: E402,F401  (registers the plug-in)
from PIL import Image  # noqa: E402


def indexed_picture(side):
    picture = Image.radial_gradient("L").resize((side, side))
    noise = Image.effect_noise((side // 8, side // 8), 64)
    for y in range(0, side, side // 4):
        for x in range((y // (side // 4)) % 2 * (side // 8), side, side // 4):
            picture.paste(noise, (x, y))
    return picture.convert("P")


def true_colour_picture(side):
    across = Image.linear_gradient("L").rotate(90).resize((side, side))
    down = Image.linear_gradient("L").resize((side, side))
    return Image.merge("RGB", (across, down, Image.blend(across, down, 0.5)))


def best_ms(image, **options):
    best, size = 1e12, 0
    for _ in range(3):
        out = io.BytesIO()
        start = time.perf_counter()
        image.save(out, **options)
        best = min(best, (time.perf_counter() - start) * 1000)
        size = out.tell()
    return best, size


print(f"{'picture':24} {'format':6} {'default ms':>10} {'smallest ms':>11} {'PNG ms':>8} {'bytes':>10} {'PNG bytes':>10}")
for name, image, kind in (("2048² 8-bit", indexed_picture(2048), "IPF"),
                          ("4096² 24-bit", true_colour_picture(4096), "MCG")):
    default, size = best_ms(image, format=kind)
    smallest, _ = best_ms(image, format=kind, smallest=True)
    png, png_size = best_ms(image, format="PNG")
    print(f"{name:24} {kind:6} {default:10.0f} {smallest:11.0f} {png:8.0f} {size:10} {png_size:10}")
