#!/usr/bin/env python3
"""Draws the pictures of the login and project-server dialogs into res/: "icn_Login-User.png"
(a person before a key), "icn_Upload-Project.png" (an arrow up out of a tray) and
"icn_Download-Project.png" (an arrow down into a tray). 32 x 32 RGBA, plain Python."""
import os
import sys

from pixeldraw import WHITE, circle, png, render
from progress_icons import in_poly, stroke

BLUE = (38, 96, 168, 255)
DARK = (24, 52, 92, 255)
TRAY = (96, 110, 124, 255)


def login_user():
    return render([
        (DARK, circle(13, 10, 6.6)),
        (BLUE, circle(13, 10, 5.4)),
        (DARK, lambda p: in_poly(p, [(2, 29), (4, 20), (8, 17), (18, 17), (22, 20), (24, 29)])),
        (BLUE, lambda p: in_poly(p, [(3.5, 27.8), (5, 21), (8.5, 18.3), (17.5, 18.3), (21, 21), (22.5, 27.8)])),
        ((214, 170, 40, 255), circle(24, 19, 4.2)),
        (WHITE, circle(24, 19, 1.6)),
        ((214, 170, 40, 255), stroke([(24, 23), (24, 30), (26.5, 30)], 2.2)),
    ])


def tray():
    return stroke([(4, 20), (4, 28), (28, 28), (28, 20)], 2.6)


def upload():
    arrow = [(16, 3), (25, 12), (19.5, 12), (19.5, 22), (12.5, 22), (12.5, 12), (7, 12)]
    return render([
        (TRAY, tray()),
        (DARK, stroke(arrow + arrow[:1], 1.4)),
        ((52, 168, 70, 255), lambda p: in_poly(p, arrow)),
    ])


def download():
    arrow = [(16, 25), (25, 16), (19.5, 16), (19.5, 4), (12.5, 4), (12.5, 16), (7, 16)]
    return render([
        (TRAY, tray()),
        (DARK, stroke(arrow + arrow[:1], 1.4)),
        (BLUE, lambda p: in_poly(p, arrow)),
    ])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res")
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("icn_Login-User.png", login_user), ("icn_Upload-Project.png", upload),
                       ("icn_Download-Project.png", download)):
        png(os.path.join(folder, name), draw())


if __name__ == "__main__":
    main()
