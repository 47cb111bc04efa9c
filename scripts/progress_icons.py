#!/usr/bin/env python3
"""Draws the three 32 x 32 status icons of the progress dialogs into res/png/:
1332 a check mark, 1333 a red failure mark, 1334 an hourglass. Plain Python, no imaging library:
each pixel is 8 x 8 samples of simple shapes, written as an RGBA PNG."""
import math
import os
import sys

from pixeldraw import WHITE, circle, png, render


def seg_dist(p, a, b):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_poly(p, poly):
    x, y = p
    inside = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[i - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    return lambda p: any(seg_dist(p, a, b) <= width / 2 for a, b in segs)


def check_mark():
    return render([
        ((20, 110, 40, 255), circle(16, 16, 15)),
        ((52, 168, 70, 255), circle(16, 16, 13.6)),
        (WHITE, stroke([(8.5, 16.5), (13.5, 22), (23.5, 10)], 4.2)),
    ])


def failure_mark():
    return render([
        ((140, 20, 20, 255), circle(16, 16, 15)),
        ((214, 40, 40, 255), circle(16, 16, 13.6)),
        (WHITE, stroke([(10.5, 10.5), (21.5, 21.5)], 4.2)),
        (WHITE, stroke([(21.5, 10.5), (10.5, 21.5)], 4.2)),
    ])


def hourglass():
    wood = (120, 74, 34, 255)
    glass = (214, 232, 246, 255)
    sand = (226, 170, 40, 255)
    outline = (70, 90, 110, 255)
    upper = [(8, 6), (24, 6), (17, 16), (15, 16)]
    lower = [(15, 16), (17, 16), (24, 26), (8, 26)]
    return render([
        (glass, lambda p: in_poly(p, upper) or in_poly(p, lower)),
        (sand, lambda p: in_poly(p, upper) and p[1] >= 10.5),
        (sand, lambda p: in_poly(p, lower) and p[1] >= 21.5),
        (sand, lambda p: abs(p[0] - 16) <= 0.6 and 15 <= p[1] <= 22),
        (outline, stroke(upper[1:] + upper[:1], 1.6)),
        (outline, stroke(lower[1:] + lower[:1], 1.6)),
        (wood, lambda p: 5 <= p[0] <= 27 and (3 <= p[1] <= 6.5 or 25.5 <= p[1] <= 29)),
    ])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res", "png")
    os.makedirs(folder, exist_ok=True)
    for number, draw in ((1332, check_mark), (1333, failure_mark), (1334, hourglass)):
        png(os.path.join(folder, "%d.png" % number), draw())


if __name__ == "__main__":
    main()
