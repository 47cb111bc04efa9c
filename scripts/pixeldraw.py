"""The drawing shared by the scripts that make our small icons: a 32 x 32 picture of simple
shapes, each pixel 8 x 8 samples, written as an RGBA PNG. Plain Python, no imaging library."""
import math
import struct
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
                        for i in range(3):
                            acc[i] += colour[i] * a
                        acc[3] += a
            alpha = acc[3] / (SUB * SUB)
            if alpha > 0:
                row.append(tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha * 255),))
            else:
                row.append((0, 0, 0, 0))
        out.append(row)
    return out


def circle(cx, cy, r):
    return lambda p: math.hypot(p[0] - cx, p[1] - cy) <= r


WHITE = (255, 255, 255, 255)
