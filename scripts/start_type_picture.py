#!/usr/bin/env python3
"""Draws "Pic1.jpg" into res/: the picture over the three buttons of "Select Project Type"
(432 x 192, greyscale). Three tiles from left to right, each above its button: a module (a
box with connector pins), a standard panel (a tablet with a grid of buttons) and a custom
panel (a page with a pencil). Plain Python: the JPEG writer of canvas_pictures.py."""
import os
import sys

from canvas_pictures import jpeg

W, H = 432, 192
TILE = W // 3


def inside(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def module(x, y):
    if inside(x, y, 34, 60, 110, 132):
        return 70 if inside(x, y, 38, 64, 106, 128) else 30
    for px in range(42, 104, 12):  # pins above and below
        if inside(x, y, px, 48, px + 5, 59) or inside(x, y, px, 133, px + 5, 144):
            return 110
    return None


def standard(x, y):
    if inside(x, y, 36, 36, 108, 156):
        if not inside(x, y, 42, 42, 102, 150):
            return 30
        for row in range(3):
            for col in range(2):
                bx, by = 48 + col * 28, 50 + row * 32
                if inside(x, y, bx, by, bx + 20, by + 22):
                    return 200
        return 80
    return None


def custom(x, y):
    # a pencil over the page, its point down to the left
    u, v = (x - 58) - (y - 118), (x - 58) + (y - 118)
    if 0 <= u <= 110 and abs(v) <= min(10, u * 10 // 18):
        return 50 if u < 8 else 205 if u < 18 else 120 if u > 96 else 160
    if inside(x, y, 30, 40, 96, 150):
        return 250 if inside(x, y, 33, 43, 93, 147) else 40
    return None


def pixel(x, y):
    tile, local = x // TILE, x % TILE
    value = (module, standard, custom)[min(tile, 2)](local, y)
    if value is not None:
        return value
    edge = local < 3 or local >= TILE - 3 or y < 3 or y >= H - 3
    return 150 if edge else 228 - y // 12


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res")
    jpeg(os.path.join(res, "Pic1.jpg"), W, H, pixel)


if __name__ == "__main__":
    main()
