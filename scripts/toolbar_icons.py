#!/usr/bin/env python3
"""Draws the toolbar pictures of the Devices, IP System and Auto Configurator panes into
res/toolbar/: one 32 x 32 RGBA PNG per button, named after what the button does. Plain Python,
no imaging library; the program builds them in as ":/Toolbar/<name>.png"."""
import math
import os
import sys

from pixeldraw import WHITE, circle, png, render
from progress_icons import in_poly, stroke

INK = (40, 52, 72, 255)
BLUE = (52, 110, 190, 255)
LIGHT = (214, 228, 246, 255)
GREEN = (46, 150, 66, 255)
RED = (200, 40, 40, 255)
GOLD = (226, 170, 40, 255)
GREY = (150, 158, 170, 255)
PAPER = (250, 250, 244, 255)


def box(x0, y0, x1, y1):
    return lambda p: x0 <= p[0] <= x1 and y0 <= p[1] <= y1


def ring(cx, cy, r, width):
    return lambda p: abs(math.hypot(p[0] - cx, p[1] - cy) - r) <= width / 2


def framed(x0, y0, x1, y1, fill, edge=INK, w=1.6):
    return [(edge, box(x0, y0, x1, y1)), (fill, box(x0 + w, y0 + w, x1 - w, y1 - w))]


def plus(cx, cy, r, colour=GREEN):
    return [(WHITE, circle(cx, cy, r + 1.2)), (colour, circle(cx, cy, r)),
            (WHITE, box(cx - r * 0.6, cy - 1.1, cx + r * 0.6, cy + 1.1)),
            (WHITE, box(cx - 1.1, cy - r * 0.6, cx + 1.1, cy + r * 0.6))]


def cross(cx, cy, r, colour=RED):
    return [(colour, stroke([(cx - r, cy - r), (cx + r, cy + r)], 4.6)),
            (colour, stroke([(cx + r, cy - r), (cx - r, cy + r)], 4.6))]


def magnifier(cx, cy, r):
    return [(LIGHT, circle(cx, cy, r)), (INK, ring(cx, cy, r, 3)),
            (INK, stroke([(cx + r * 0.75, cy + r * 0.75), (cx + r * 1.9, cy + r * 1.9)], 4.4))]


def tree_lines(top, children):
    """Lines from a parent's foot down its spine to each child's left side."""
    x, y = top
    last = children[-1][1]
    shapes = [stroke([(x, y), (x, last)], 2)]
    for cx, cy in children:
        shapes.append(stroke([(x, cy), (cx, cy)], 2))
    return lambda p: any(s(p) for s in shapes)


# --- the Devices pane

def network_tree():
    return render([(INK, tree_lines((7, 8), [(16, 16), (16, 26)]))] + framed(2, 2, 13, 10, BLUE)
                  + framed(15, 12, 29, 20, LIGHT) + framed(15, 22, 29, 30, LIGHT))


def device_icons():
    layers = []
    for x, y in ((2, 2), (17, 2), (2, 17), (17, 17)):
        layers += framed(x, y, x + 12, y + 12, LIGHT)
        layers.append((BLUE, box(x + 3.5, y + 3.5, x + 8.5, y + 6.5)))
    return render(layers)


def network_scan():
    return render(framed(2, 20, 16, 30, LIGHT) + [(GREEN, circle(6, 25, 1.6)), (GREEN, circle(11, 25, 1.6))]
                  + magnifier(17, 12, 8))


def add_to_scan():
    return render(magnifier(13, 12, 8) + plus(24, 24, 6.5))


def lan_device():
    return render(framed(2, 3, 30, 21, LIGHT) + [(BLUE, box(5.5, 6.5, 26.5, 17.5)),
                                                 (INK, box(14, 21, 18, 25)), (INK, box(6, 25, 26, 29))]
                  + [(GREEN, stroke([(9, 27), (23, 27)], 1.2))])


def usb_device():
    return render([
        (INK, stroke([(16, 29), (16, 6)], 3)),
        (INK, lambda p: in_poly(p, [(16, 1), (21, 8), (11, 8)])),
        (INK, stroke([(16, 22), (8, 15), (8, 11)], 2.6)),
        (INK, circle(8, 10, 3)),
        (INK, stroke([(16, 18), (24, 12), (24, 9)], 2.6)),
        (INK, box(21, 5, 27, 10)),
        (INK, circle(16, 28, 3.4)),
    ])


# --- the IP System pane

def link_devices():
    return render([
        (INK, lambda p: in_poly(p, [(4, 20), (12, 12), (18, 18), (10, 26)]) or ring(0, 0, 0, 0)(p)),
        (GOLD, lambda p: in_poly(p, [(6.5, 20), (12, 14.5), (15.5, 18), (10, 23.5)])),
        (INK, lambda p: in_poly(p, [(14, 10), (22, 2), (30, 10), (22, 18)]) and not in_poly(
            p, [(17.5, 10), (22, 5.5), (26.5, 10), (22, 14.5)])),
        (INK, stroke([(11, 21), (21, 11)], 3.4)),
    ])


def show_addresses():
    return render(framed(1, 7, 31, 25, PAPER) + [
        (BLUE, box(5, 11, 7.5, 21)),
        (BLUE, box(10, 11, 12.5, 21)), (BLUE, box(12.5, 11, 16, 13.5)), (BLUE, box(12.5, 15.5, 16, 18)),
        (BLUE, box(15, 13, 16.5, 16.5)),
        (INK, box(19, 19, 27, 20.5)), (INK, box(19, 14.5, 27, 16)), (INK, box(19, 10.5, 24, 12)),
    ])


def new_configuration():
    page = [(3, 1), (20, 1), (27, 8), (27, 31), (3, 31)]
    return render([(INK, lambda p: in_poly(p, page)),
                   (PAPER, lambda p: in_poly(p, [(5, 3), (19, 3), (25, 9), (25, 29), (5, 29)])),
                   (INK, stroke([(19, 2), (19, 9), (26, 9)], 1.6))] + plus(22, 24, 6.5))


def floppy(extra=()):
    return render([
        (INK, lambda p: in_poly(p, [(2, 2), (25, 2), (30, 7), (30, 30), (2, 30)])),
        (BLUE, lambda p: in_poly(p, [(4, 4), (24, 4), (28, 8), (28, 28), (4, 28)])),
        (WHITE, box(8, 4, 22, 12)), (INK, box(17, 5.5, 20, 10.5)),
        (PAPER, box(7, 17, 25, 28)),
        (GREY, box(9, 20, 23, 21)), (GREY, box(9, 24, 23, 25)),
    ] + list(extra))


def save_configuration():
    return floppy()


def save_configuration_as():
    pencil = [(30, 12), (32, 14), (20, 27), (16, 29), (18, 25)]
    return floppy([(INK, lambda p: in_poly(p, [(29, 10), (33, 14), (20, 28), (14.5, 30.5), (17, 25)])),
                   (GOLD, lambda p: in_poly(p, pencil))])


def load_to_controller():
    arrow = [(16, 20), (24, 12), (19.5, 12), (19.5, 1), (12.5, 1), (12.5, 12), (8, 12)]
    return render(framed(2, 21, 30, 31, (70, 80, 110, 255))
                  + [(GREEN, circle(7, 26, 1.6)), (GOLD, circle(12, 26, 1.6)),
                     (INK, lambda p: in_poly(p, [(16, 22), (26.5, 11), (21, 11), (21, -1), (11, -1), (11, 11),
                                                  (5.5, 11)])),
                     (GREEN, lambda p: in_poly(p, arrow))])


def add_after_selection():
    return render([(GREY, box(2, 3, 22, 6)), (BLUE, box(2, 10, 22, 13)), (GREY, box(2, 17, 14, 20))]
                  + plus(23, 23, 7.5))


def add_video_wall():
    layers = []
    for x, y in ((1, 4), (12, 4), (1, 14), (12, 14)):
        layers += framed(x, y, x + 10, y + 9, (120, 190, 230, 255), w=1.4)
    return render(layers + plus(24, 24, 6.5))


def delete_selected():
    return render(cross(16, 16, 10))


# --- the Auto Configurator pane

def control_tree():
    return render([(INK, tree_lines((8, 10), [(16, 18), (16, 27)]))] + framed(2, 2, 14, 11, (70, 80, 110, 255))
                  + [(GREEN, circle(6, 6.5, 1.5)), (GOLD, circle(10, 6.5, 1.5))]
                  + framed(16, 14, 30, 22, LIGHT) + framed(16, 23, 30, 31, LIGHT))


def zone_tree():
    house = [(1, 11), (9, 3), (17, 11), (15, 11), (15, 18), (3, 18), (3, 11)]
    return render([(INK, tree_lines((9, 18), [(18, 24)])),
                   (INK, lambda p: in_poly(p, house)),
                   (GOLD, lambda p: in_poly(p, [(4, 11), (9, 6), (14, 11), (13, 11), (13, 16.5), (5, 16.5),
                                                (5, 11)]))]
                  + framed(18, 20, 31, 28, LIGHT))


def unassigned_only():
    dashed = lambda p: (box(2, 6, 24, 28)(p) and not box(4, 8, 22, 26)(p)
                        and (int(p[0] + p[1]) // 3) % 2 == 0)
    return render([(GREY, dashed), (INK, ring(24, 10, 6, 2.6)), (WHITE, circle(24, 10, 4.7)),
                   (INK, lambda p: math.hypot(p[0] - 24, p[1] - 10) <= 7.3 and p[1] > 9 and p[0] < 20),
                   (RED, stroke([(24, 14), (24, 21)], 3.2)), (RED, circle(24, 26, 1.9)),
                   (WHITE, box(0, 0, 0, 0))])


def folder(x, y, w, h, colour):
    return [(INK, lambda p: in_poly(p, [(x, y), (x + w * 0.4, y), (x + w * 0.5, y + 3), (x + w, y + 3),
                                        (x + w, y + h), (x, y + h)])),
            (colour, box(x + 1.4, y + 4.4, x + w - 1.4, y + h - 1.4))]


def separate_all():
    return render(folder(1, 2, 18, 12, (240, 205, 110, 255)) + folder(7, 10, 18, 12, (240, 205, 110, 255))
                  + folder(13, 18, 18, 12, (240, 205, 110, 255)))


def separate_used():
    return render(folder(1, 4, 22, 16, (240, 205, 110, 255))
                  + [(WHITE, circle(23, 22, 8.2)), (GREEN, circle(23, 22, 7)),
                     (WHITE, stroke([(19, 22), (22, 25.5), (27, 18.5)], 2.6))])


def separate_common():
    return render(folder(1, 2, 22, 16, (240, 205, 110, 255)) + framed(12, 15, 31, 29, LIGHT)
                  + [(BLUE, box(14.5, 17.5, 28.5, 26.5)), (WHITE, lambda p: in_poly(p, [(19, 19), (25, 22), (19, 25)]))])


def no_separation():
    layers = []
    for y in (4, 12, 20, 28):
        layers += [(BLUE, box(2, y - 2.5, 7, y + 2.5)), (INK, box(10, y - 1.2, 30, y + 1.2))]
    return render(layers)


def delete_device():
    return render(framed(2, 8, 22, 26, LIGHT) + [(BLUE, box(5.5, 11.5, 18.5, 15))] + cross(23, 21, 6.5))


PICTURES = (
    ("network_tree", network_tree), ("device_icons", device_icons), ("network_scan", network_scan),
    ("add_to_scan", add_to_scan), ("lan_device", lan_device), ("usb_device", usb_device),
    ("link_devices", link_devices), ("show_addresses", show_addresses),
    ("new_configuration", new_configuration), ("save_configuration", save_configuration),
    ("save_configuration_as", save_configuration_as), ("load_to_controller", load_to_controller),
    ("add_after_selection", add_after_selection), ("add_video_wall", add_video_wall),
    ("delete_selected", delete_selected),
    ("control_tree", control_tree), ("zone_tree", zone_tree), ("unassigned_only", unassigned_only),
    ("separate_all", separate_all), ("separate_used", separate_used), ("separate_common", separate_common),
    ("no_separation", no_separation), ("delete_device", delete_device),
)


def main():
    folder_ = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res", "toolbar")
    os.makedirs(folder_, exist_ok=True)
    for name, draw in PICTURES:
        png(os.path.join(folder_, name + ".png"), draw())


if __name__ == "__main__":
    main()
