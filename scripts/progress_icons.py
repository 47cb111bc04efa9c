#!/usr/bin/env python3
"""Draws the three 32 x 32 status icons of the progress dialogs into res/png/:
1332 a check mark, 1333 a red failure mark, 1334 an hourglass. Plain Python, no imaging library:
each pixel is 8 x 8 samples of simple shapes, written as an RGBA PNG."""
import math
import os
import struct
import sys
import zlib

SIZE = 32
SUB = 8


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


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


def render(layers):
    """layers: list of (colour, test(point) -> bool), later layers on top."""
    out = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    p = (x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB)
                    colour = None
                    for c, test in layers:
                        if test(p):
                            colour = c
                    if colour:
                        a = colour[3] / 255.0
                        acc[0] += colour[0] * a
                        acc[1] += colour[1] * a
                        acc[2] += colour[2] * a
                        acc[3] += a
            n = SUB * SUB
            alpha = acc[3] / n
            if alpha > 0:
                row.append(tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha * 255),))
            else:
                row.append((0, 0, 0, 0))
        out.append(row)
    return out


def circle(cx, cy, r):
    return lambda p: math.hypot(p[0] - cx, p[1] - cy) <= r


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    return lambda p: any(seg_dist(p, a, b) <= width / 2 for a, b in segs)


WHITE = (255, 255, 255, 255)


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
