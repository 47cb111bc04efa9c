#!/usr/bin/env python3
"""Draws the canvas pictures into res/: "iPad_Scr.jpg", the tablet screen under the page
(768 x 1024, portrait: a dark glass screen, lighter towards the top), and the two 32 x 32
emulation markers, "emul_local.png" (a green screen: the units on this network) and
"emul_global.png" (a blue globe: a direct connection). Plain Python, no imaging library:
the markers are 8 x 8 samples per pixel written as RGBA PNG, the screen a baseline greyscale
JPEG."""
import math
import os
import struct
import sys

from pixeldraw import WHITE, circle, png, render

# ---------------------------------------------------------------- PNG markers


def rect(x0, y0, x1, y1):
    return lambda p: x0 <= p[0] <= x1 and y0 <= p[1] <= y1


def local_marker():
    dark, light = (20, 110, 40, 255), (52, 168, 70, 255)
    return render([
        (dark, circle(16, 16, 15)),
        (light, circle(16, 16, 13.6)),
        (WHITE, rect(8, 9, 24, 20)),              # a screen
        (light, rect(10, 11, 22, 18)),
        (WHITE, rect(15, 20, 17, 23)),            # its stand
        (WHITE, rect(11, 23, 21, 24.5)),
    ])


def global_marker():
    dark, light = (20, 60, 140, 255), (50, 110, 210, 255)
    ring = lambda r, w: (lambda p: abs(math.hypot(p[0] - 16, p[1] - 16) - r) <= w / 2)
    meridian = lambda p: abs(math.hypot((p[0] - 16) * 2.2, p[1] - 16) - 9.5) <= 1.4
    return render([
        (dark, circle(16, 16, 15)),
        (light, circle(16, 16, 13.6)),
        (WHITE, ring(9.5, 1.8)),
        (WHITE, lambda p: abs(p[0] - 16) <= 0.9 and abs(p[1] - 16) <= 9.5),
        (WHITE, lambda p: abs(p[1] - 16) <= 0.9 and abs(p[0] - 16) <= 9.5),
        (WHITE, lambda p: circle(16, 16, 9.5)(p) and meridian(p)),
    ])

# ---------------------------------------------------------------- JPEG screen

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
          59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]

# The example luminance quantisation table and Huffman tables of the JPEG standard.
QUANT = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
         14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALS = [
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA]


def huffman_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.n += length
        while self.n >= 8:
            byte = (self.acc >> (self.n - 8)) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)  # byte stuffing
            self.n -= 8

    def flush(self):
        if self.n:
            self.put(0x7F, 8 - self.n)  # pad with ones


def magnitude(v):
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) / 2
        for x in range(8)] for u in range(8)]


def dct(block):
    rows = [[sum(COS[u][x] * block[y * 8 + x] for x in range(8)) for u in range(8)] for y in range(8)]
    return [sum(COS[v][y] * rows[y][u] for y in range(8)) for v in range(8) for u in range(8)]


def jpeg(path, width, height, pixel):
    dc_codes, ac_codes = huffman_codes(DC_BITS, DC_VALS), huffman_codes(AC_BITS, AC_VALS)
    bits, previous_dc = BitWriter(), 0
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            block = [pixel(min(bx + x, width - 1), min(by + y, height - 1)) - 128
                     for y in range(8) for x in range(8)]
            if max(block) == min(block):
                coeffs = [block[0] * 8.0] + [0.0] * 63  # a flat block has only its mean
            else:
                coeffs = dct(block)
            q = [int(round(coeffs[ZIGZAG[i]] / QUANT[ZIGZAG[i]])) for i in range(64)]
            size, value = magnitude(q[0] - previous_dc)
            previous_dc = q[0]
            bits.put(*dc_codes[size])
            bits.put(value, size)
            run = 0
            for coefficient in q[1:]:
                if coefficient == 0:
                    run += 1
                    continue
                while run > 15:
                    bits.put(*ac_codes[0xF0])
                    run -= 16
                size, value = magnitude(coefficient)
                bits.put(*ac_codes[(run << 4) | size])
                bits.put(value, size)
                run = 0
            if run:
                bits.put(*ac_codes[0x00])
    bits.flush()

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    quant = bytes([0]) + bytes(QUANT[ZIGZAG[i]] for i in range(64))
    with open(path, "wb") as f:
        f.write(b"\xFF\xD8")
        f.write(segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"))
        f.write(segment(0xDB, quant))
        f.write(segment(0xC0, struct.pack(">BHHBBBB", 8, height, width, 1, 1, 0x11, 0)))
        f.write(segment(0xC4, bytes([0x00]) + bytes(DC_BITS) + bytes(DC_VALS)))
        f.write(segment(0xC4, bytes([0x10]) + bytes(AC_BITS) + bytes(AC_VALS)))
        f.write(segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0])))
        f.write(bytes(bits.out))
        f.write(b"\xFF\xD9")


def screen(x, y):
    """A dark glass screen: lighter towards the top, with a soft sheen across one corner."""
    base = 58 - 30 * y / 1024
    sheen = 14 if x + 0.55 * y < 520 else 0
    return max(0, min(255, int(round(base + sheen))))


def main():
    res = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res")
    png(os.path.join(res, "emul_local.png"), local_marker())
    png(os.path.join(res, "emul_global.png"), global_marker())
    jpeg(os.path.join(res, "iPad_Scr.jpg"), 768, 1024, screen)


if __name__ == "__main__":
    main()
