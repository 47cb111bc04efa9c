#!/usr/bin/env python3
"""Writes the switcher panel templates and the pictures they name: thirteen ".qcp" panel
projects (one landscape screen of 1024 x 768) and their button, slider and touch-pad PNGs.

    scripts/panel_templates.py [OUT]          write into OUT (default: res/ of this checkout)
    scripts/panel_templates.py --check DIR [NAME...]   write (all, or the templates named and
                                                       their pictures) into a temporary folder
                                                       and compare with DIR
    scripts/panel_templates.py --check-names DIR       DIR holds every template and picture the
                                                       script writes, and no other

Every element the switcher panel logic addresses is here under its name, on its page, with the
kind the logic expects; everything else (layout, colours, pictures) is our own. Plain Python,
no imaging library; the output is the same byte for byte on every run."""
import json
import math
import os
import shutil
import struct
import sys
import tempfile
import zlib

PAGE_W, PAGE_H = 1024, 768
FONT = "DejaVu Sans"
PREFIX = "panel_"  # every picture file of the templates starts with this

# --- colours (RRGGBBAA texts for graphics, 0..255 tuples for pictures and texts)
BG_TOP, BG_BOTTOM = "1D252EFF", "12171DFF"
BAR = "0E1318FF"
ACCENT = "2D8CE0FF"
FRAME_FILL, FRAME_LINE = "222B35FF", "364352FF"
MARKER = "FFB020FF"
CLEAR = "00000000"
TEXT = (234, 240, 246)
DIM = (143, 163, 184)
AMBER = (255, 176, 32)

# Button picture styles: (up top, up bottom, up border, down top, down bottom, down border).
STYLES = {
    "key": ((62, 75, 92), (43, 53, 66), (92, 108, 128), (45, 140, 224), (27, 100, 168), (108, 184, 245)),
    "tab": ((34, 43, 54), (26, 33, 41), (58, 70, 86), (45, 140, 224), (27, 100, 168), (108, 184, 245)),
    "in": ((47, 74, 63), (35, 58, 49), (76, 122, 102), (63, 175, 111), (42, 128, 80), (124, 224, 166)),
    "out": ((66, 66, 96), (47, 47, 72), (100, 100, 140), (45, 140, 224), (27, 100, 168), (108, 184, 245)),
    "warn": ((82, 52, 52), (60, 38, 38), (128, 82, 82), (214, 72, 60), (160, 44, 36), (245, 130, 120)),
}


# --- pictures

def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def rounded_rows(w, h, radius, top, bottom, border, highlight=True):
    """A rounded box filling w x h, a vertical gradient inside a one-pixel border, smoothed edges."""
    r = min(radius, w / 2.0, h / 2.0)
    hw, hh = w / 2.0, h / 2.0
    rows = []
    edge_w = int(math.ceil(r)) + 2  # columns near the sides; the rest of a row is plain fill
    for y in range(h):
        fill = mix(top, bottom, y / max(1, h - 1))
        if highlight and y == 1:
            fill = mix(fill, (255, 255, 255), 0.18)
        qy = abs(y + 0.5 - hh) - (hh - r)
        row = bytearray()
        inner = y >= edge_w and y < h - edge_w and w > 2 * edge_w
        for x in range(w):
            if inner and edge_w <= x < w - edge_w:
                if x == edge_w:
                    row += bytes((fill[0], fill[1], fill[2], 255)) * (w - 2 * edge_w)
                continue
            qx = abs(x + 0.5 - hw) - (hw - r)
            ox, oy = max(qx, 0.0), max(qy, 0.0)
            d = math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
            alpha = min(1.0, max(0.0, 0.5 - d))
            if alpha <= 0.0:
                row += b"\0\0\0\0"
                continue
            edge = d + 1.5
            c = fill if edge <= 0.0 else border if edge >= 1.0 else mix(fill, border, edge)
            row += bytes((c[0], c[1], c[2], round(alpha * 255)))
        rows.append(row)
    return rows


class Pictures:
    """The pictures a set of templates names, each drawn once."""

    def __init__(self):
        self.todo = {}

    def button(self, style, state, w, h):
        name = "%sbtn_%s_%s_%dx%d.png" % (PREFIX, style, state, w, h)
        s = STYLES[style]
        colours = s[0:3] if state == "up" else s[3:6]
        self.todo[name] = (w, h, lambda: rounded_rows(w, h, 8, *colours))
        return name

    def bar(self, kind, w, h):
        name = "%s%s_%dx%d.png" % (PREFIX, kind, w, h)
        colours = {"fill": ((80, 170, 245), (35, 110, 190), (120, 190, 250)),
                   "track": ((20, 26, 33), (30, 38, 47), (58, 70, 86))}[kind]
        self.todo[name] = (w, h, lambda: rounded_rows(w, h, h // 2, *colours, highlight=False))
        return name

    def knob(self, w, h):
        name = "%sknob_%dx%d.png" % (PREFIX, w, h)
        self.todo[name] = (w, h, lambda: rounded_rows(w, h, min(w, h) // 2, (236, 240, 245), (180, 190, 202),
                                                      (90, 100, 115)))
        return name

    def clear(self):
        name = PREFIX + "touchpad.png"
        self.todo[name] = (8, 8, lambda: [bytearray(32) for _ in range(8)])
        return name

    def no_signal(self, w, h):
        """A preview placeholder: dark with a few diagonal stripes."""
        name = "%snosignal_%dx%d.png" % (PREFIX, w, h)

        def draw():
            rows = rounded_rows(w, h, 4, (24, 30, 38), (16, 20, 26), (58, 70, 86), highlight=False)
            for y in range(h):
                for x in range(w):
                    if rows[y][4 * x + 3] == 255 and 2 < x < w - 3 and 2 < y < h - 3 and (x + y) % 12 < 2:
                        rows[y][4 * x:4 * x + 3] = bytes((44, 54, 66))
            return rows
        self.todo[name] = (w, h, draw)
        return name

    def write(self, folder):
        for name in sorted(self.todo):
            w, h, draw = self.todo[name]
            write_png(os.path.join(folder, name), w, h, draw())


PICS = Pictures()


# --- elements

def element(name, kind, x, y, w, h, body, visible=1.0):
    return {"fixtype": 0, "name": name, "type": kind, "x": x, "y": y, "width": w, "height": h, "depth": 1,
            "visible": visible, "expand": 0, "pos": 0, "lock": 0, "body": body}


WRAP = 4 | 16  # text flags: several lines, broken at word ends


def text_body(value, size=14, colour=TEXT, align="center", bold=False, valign="center", flags=0):
    return {"value": value, "type": "string", "align": align, "al_vert": valign, "font": FONT, "size": size,
            "r": round(colour[0] / 255.0, 4), "g": round(colour[1] / 255.0, 4), "b": round(colour[2] / 255.0, 4),
            "a": 1.0, "biu": 100 if bold else 0, "flags": flags, "auto": 0, "interLine": 1}


def text(name, x, y, w, h, value, size=14, colour=TEXT, align="center", bold=False, visible=1.0, flags=0):
    return element(name, "text", x, y, w, h, text_body(value, size, colour, align, bold, flags=flags), visible)


def graphic(name, x, y, w, h, fill=FRAME_FILL, stroke=FRAME_LINE, radius=8, fill2=None, line="line",
            visible=1.0, outline=True):
    inset = 2 if line != "line" else 1
    points = [{"x": 0, "y": 0}, {"x": w - inset, "y": 0}, {"x": w - inset, "y": h - inset},
              {"x": 0, "y": h - inset}]
    flags = (1 if outline else 0) | (2 if fill != CLEAR else 0)
    body = {"value": "", "mask": "", "g_type": "rectangle", "c_type": "none", "s_type": line,
            "gradient": "ver" if fill2 else "none", "bg_color": CLEAR, "st_color": stroke, "fl_color": fill,
            "fl2_color": fill2 or fill, "offset": 0, "radius": radius, "n_corners": 4, "flags": flags,
            "points": points}
    return element(name, "graphic", x, y, w, h, body, visible)


def marker(name, x, y, w, h, colour=MARKER):
    """A frame that shows which port is chosen; hidden until the logic shows it."""
    return graphic(name, x, y, w, h, fill=CLEAR, stroke=colour, radius=10, line="two", visible=0.0)


def image(name, x, y, w, h, picture, touch=False):
    body = {"value": picture}
    if touch:
        body.update({"touch": 1, "xvar": "X", "yvar": "Y", "xvarType": 1, "yvarType": 1, "rtype": 0, "time": 0.2})
    return element(name, "image", x, y, w, h, body)


def button(name, x, y, w, h, label="", style="key", state="up", size=None, down_label=None):
    """A button with a picture for up and down and, with a label, a text for each."""
    body = {"value": state, "type": "normal", "sound": "default", "flags": 5, "fprop": 0,
            "imageUp": element(name + "_Up", "image", 0, 0, w, h, {"value": PICS.button(style, "up", w, h)}),
            "imageDown": element(name + "_Down", "image", 0, 0, w, h,
                                 {"value": PICS.button(style, "down", w, h)})}
    if label is not None and (label or down_label is not None):
        size = size or (15 if h >= 40 else 12)
        body["textUp"] = element(name + "_TextUp", "text", 0, 0, w, h, text_body(label, size, TEXT, bold=True))
        body["textDown"] = element(name + "_TextDown", "text", 0, 0, w, h,
                                   text_body(label if down_label is None else down_label, size, (255, 255, 255),
                                             bold=True))
        body["flags"] = 15
    return element(name, "button", x, y, w, h, body)


def group(name, x, y, w, h, children, visible=1.0):
    return element(name, "group", x, y, w, h, {"value": 1, "expand": 1, "elements": children}, visible)


def listing(name, x, y, w, h, rows, kind="vfield"):
    body = {"value": 1, "select": 0, "type": kind, "fieldwidth": 320, "offset": 0, "expand": 1, "circle": 0,
            "pos": 0, "flags": 2, "elements": [], "groups": rows}
    return element(name, "list", x, y, w, h, body)


def slider(name, x, y, w, h, vmax, value, vertical=False, show_value=True):
    """A horizontal level slider (filled track, knob, value) or a vertical list scroller."""
    if vertical:
        kw, kh = w, 40
        body = {"value": float(value), "type": "vfield", "nSteps": vmax + 1, "min": 0.0, "max": float(vmax),
                "length": h - kh, "textType": "fix", "flags": 4,
                "buttonCur": element(name + "_Knob", "button", 0, h - kh, kw, kh, {
                    "value": "up", "type": "normal", "sound": "default", "flags": 1, "fprop": 0,
                    "imageUp": element(name + "_KnobImage", "image", 0, 0, kw, kh,
                                       {"value": PICS.knob(kw, kh)})})}
        return [graphic(name + "_Track", x + w // 2 - 3, y, 6, h, fill="0B0F14FF", stroke=FRAME_LINE, radius=3),
                element(name, "slider", x, y, w, h, body)]
    kw, kh, th = 28, h, 10
    tw = w - 56
    ty = (h - th) // 2
    body = {"value": float(value), "type": "hfield", "nSteps": vmax + 1, "min": 0.0, "max": float(vmax),
            "length": tw - kw, "textType": "fix", "flags": 15 if show_value else 7,
            # The minimum part shows beyond the knob, the maximum part before it.
            "imageMin": element(name + "_Rest", "image", 0, ty, tw, th, {"value": PICS.bar("track", tw, th)}),
            "imageMax": element(name + "_Fill", "image", 0, ty, tw, th, {"value": PICS.bar("fill", tw, th)}),
            "buttonCur": element(name + "_Knob", "button", 0, 0, kw, kh, {
                "value": "up", "type": "normal", "sound": "default", "flags": 1, "fprop": 0,
                "imageUp": element(name + "_KnobImage", "image", 0, (kh - 28) // 2, kw, 28,
                                   {"value": PICS.knob(kw, 28)})})}
    if show_value:
        body["textCur"] = element(name + "_Value", "text", tw + 6, 0, 50, h, text_body("%.0f", 15, TEXT, bold=True))
    return [element(name, "slider", x, y, w, h, body)]


def page(name, elements, pages=()):
    return {"fixtype": 0, "name": name, "type": "normal", "icon": 0, "anmType": "none", "x": 0, "y": 0,
            "width": PAGE_W, "height": PAGE_H, "expand": 1, "hbexpand": 0, "elements": elements,
            "pages": list(pages)}


def project(device_name, main_page):
    number_depths(main_page, 1)
    return {"deviceName": device_name, "uiName": device_name, "uiType": "Panel", "createdBy": "QXMS",
            "comments": "Switcher panel template", "version": 6, "zoom": 100, "ztp": 1, "fixtype": 0,
            "landscapeView": {"fixtype": 0, "name": "landscape", "type": "normal", "width": PAGE_W,
                              "height": PAGE_H, "expand": 1, "mainPages": [main_page]}}


def number_depths(node, depth):
    """Depths in drawing order: a page's elements, then its sub-pages on top; parts over owners."""
    if "mainPages" in node or "pages" in node and "elements" in node:
        for e in node.get("elements", []):
            depth = number_element(e, depth)
        for p in node.get("pages", []):
            depth = number_depths(p, depth)
        return depth
    return number_element(node, depth)


def number_element(e, depth):
    e["depth"] = depth
    body = e["body"]
    if e["type"] == "button":
        for key in ("imageUp", "imageDown"):
            if key in body:
                body[key]["depth"] = depth
        for key in ("textUp", "textDown"):
            if key in body:
                body[key]["depth"] = depth + 1
        return depth + 2
    depth += 1
    for key in ("elements", "groups"):
        for child in body.get(key, []):
            depth = number_element(child, depth)
    for key in ("imageMax", "imageMin", "buttonCur", "textCur"):
        if key in body:
            depth = number_element(body[key], depth)
    return depth


# --- pieces shared by the templates

def chrome(title):
    return [graphic("Panel_Background", 0, 0, PAGE_W, PAGE_H, fill=BG_TOP, fill2=BG_BOTTOM, radius=0, outline=False),
            graphic("Title_Bar", 0, 0, PAGE_W, 52, fill=BAR, radius=0, outline=False),
            graphic("Title_Line", 0, 52, PAGE_W, 2, fill=ACCENT, radius=0, outline=False),
            text("Title_Text", 16, 6, PAGE_W - 32, 40, title, 20, TEXT, "left", bold=True)]


def tabs(names_labels, down, y=60, w=150, h=44):
    out = []
    for i, (name, label) in enumerate(names_labels):
        out.append(button(name, 8 + i * (w + 8), y, w, h, label, "tab", "down" if name == down else "up"))
    return out


def section(name, x, y, w, h, title):
    return [graphic(name + "_Frame", x, y, w, h),
            text(name + "_Heading", x + 14, y + 6, w - 28, 24, title, 14, DIM, "left", bold=True)]


def routing_bar(y, x=8, w=150, h=46):
    labels = [("AllOutputs_Button", "All Outputs"), ("PassThru_Button", "Pass Through"),
              ("LShift_Button", "< Shift"), ("RShift_Button", "Shift >")]
    return [button(n, x + i * (w + 10), y, w, h, label) for i, (n, label) in enumerate(labels)]


def tile_row(count, x, w, gap=10):
    tw = (w - gap * (count - 1)) // count
    return [(x + i * (tw + gap), tw) for i in range(count)]


def output_tiles(n, y, x=8, w=PAGE_W - 16, pressable=True, names=True, extra=None):
    """One tile per output: its button (or a plain tile), its name, the input it shows, its marker."""
    out = []
    for o, (tx, tw) in enumerate(tile_row(n, x + 14, w - 28), start=1):
        if pressable:
            out.append(marker("SelectOutput_%d" % o, tx - 4, y - 4, tw + 8, 172))
            out.append(button("ButtonOutput_%d" % o, tx, y, tw, 96, None, "out"))
        else:
            out.append(graphic("OutputTile_%d" % o, tx, y, tw, 96, fill="2F2F48FF", stroke="646490FF"))
        out.append(text("OutputLabel_%d" % o, tx, y + 6, tw, 22, "OUT %d" % o, 12, DIM, bold=True))
        out.append(text("NameOutput_%d" % o if names else "OutputName_%d" % o, tx + 4, y + 30, tw - 8, 56,
                        "Output %d" % o, 13))
        out.append(text("OutputFrom_%d" % o, tx, y + 104, tw, 18, "Input", 11, DIM))
        out.append(text("SwitchOutput_%d" % o, tx, y + 122, tw, 42, str(1), 28, AMBER, bold=True))
        if extra:
            out.extend(extra(o, tx, tw, y))
    return out


def input_tiles(n, y, x=8, w=PAGE_W - 16, pressable=True, names=True, prefix="ButtonInput_",
                marker_prefix="SelectInput_", name_prefix="NameInput_", caption="IN", style="in", h=96):
    out = []
    for i, (tx, tw) in enumerate(tile_row(n, x + 14, w - 28), start=1):
        out.append(marker("%s%d" % (marker_prefix, i), tx - 4, y - 4, tw + 8, h + 8))
        if pressable:
            out.append(button("%s%d" % (prefix, i), tx, y, tw, h, None, style))
        else:
            out.append(graphic("InputTile_%d" % i, tx, y, tw, h, fill="233A31FF", stroke="4C7A66FF"))
        out.append(text("%sLabel_%d" % (caption.title(), i), tx, y + 6, tw, 22, "%s %d" % (caption, i), 12, DIM,
                        bold=True))
        if names:
            out.append(text("%s%d" % (name_prefix, i), tx + 4, y + 28, tw - 8, h - 36, "Input %d" % i, 13))
    return out


def level_rows(y, with_mono, x=8, w=PAGE_W - 16):
    """The settings page of an output: power, mutes and the six levels with their steps."""
    out = section("Output_Settings", x, y, w, PAGE_H - y - 8, "Output settings")
    out.append(text("VideoWallSettings_Text", x + 14, y + 32, 600, 34, "Output 1 Settings", 20, TEXT, "left",
                    bold=True))
    out.append(text("Power_Title", x + 14, y + 74, 200, 44, "Output Enable", 15, DIM, "left"))
    out.append(button("OutputOn_Button", x + 220, y + 74, 120, 44, "On", "key", "down"))
    out.append(button("OutputOff_Button", x + 348, y + 74, 120, 44, "Off", "warn"))
    if with_mono == "mono":
        out.append(button("Mono_Button", x + 500, y + 74, 150, 44, "Mono"))
    elif with_mono == "vmute":
        out.append(button("VMute_Button", x + 500, y + 74, 150, 44, "Video Mute", "warn"))
    out.append(button("VolumeMute_Button", x + 660, y + 74, 150, 44, "Audio Mute", "warn"))
    levels = [("Volume", "Volume", 99, 50), ("Balance", "Balance", 40, 20), ("Bass", "Bass", 24, 12),
              ("Middle", "Middle", 24, 12), ("Treble", "Treble", 24, 12), ("LipSync", "Lip Sync", 99, 0)]
    room = PAGE_H - 8 - (y + 130)
    step = min(64, room // 6)
    for k, (key, label, vmax, value) in enumerate(levels):
        ry = y + 130 + k * step
        out.append(text(key + "_Label", x + 14, ry, 150, 44, label, 15, TEXT, "left"))
        out.append(button(key + "Minus_Button", x + 170, ry, 48, 44, "-", size=20))
        out.extend(slider(key + "_Slider", x + 230, ry, 640, 44, vmax, value))
        out.append(button(key + "Plus_Button", x + 882, ry, 48, 44, "+", size=20))
    return out


# --- the IP switcher family's port lists

def slot(n, w, h, output, preview, address=True):
    """The elements of one port of a model line, named after slot n (1 or 2)."""
    io, pre = ("Output", "OutPreview") if output else ("Input", "InPreview")
    # The preview keeps to 56 wide so that the address row has room for the routed input.
    bw = w - 12 - (62 if preview else 0)
    out = [marker("%s%d_Select" % (io, n), 2, 2, w - 4, h - 4),
           button("%s%d_Button" % (io, n), 6, 6, bw, h - 12, None, "out" if output else "in"),
           text("%s%d_Number" % (io, n), 12, 8, 36, 24, str(n), 16, TEXT, "left", bold=True),
           text("%s%d_Name" % (io, n), 48, 8, bw - 48, 24, "%s %d" % (io, n), 13, TEXT, "left")]
    if address:
        # 10 px: the longest address ("255.255.255.255") keeps clear of the routed input's "In".
        out.append(text("%s%d_Address" % (io, n), 12, h - 34, bw - 12, 20, "", 10, DIM, "left"))
    if output:
        # "In" and a two-digit input kept to the button's right end: the address keeps clear of
        # them at every zoom from 50 %, where rounded font sizes draw each text relatively wider
        # at some zooms than at others.
        out.append(text("OutIn%d_Label" % n, bw - 41, h - 34, 16, 20, "In", 11, DIM, "right"))
        out.append(text("Output%d_Switch" % n, bw - 25, h - 38, 29, 26, "", 16, AMBER, "right", bold=True))
    if preview:
        px = 6 + bw + 6
        pw = w - px - 6
        ih = h - 12 - 24
        out.append(group("%s%d_Group" % (pre, n), px, 6, pw, h - 12, [
            image("%s%d_Image" % (pre, n), 0, 0, pw, ih, PICS.no_signal(pw, ih)),
            button("%s%d_Button" % (pre, n), 0, ih + 2, pw, 22, "Preview", "key", size=10)]))
    return out


def port_list(output, x, y, w, h, line_h, rows_shown, preview):
    """A framed list of port lines with its scroll slider: "Inputs_Group" or "Outputs_Group"."""
    io = "Outputs" if output else "Inputs"
    lw = w - 16 - 28
    half = lw // 2
    line = group("%s_Line" % io, 0, 0, lw, line_h,
                 slot(1, half, line_h, output, preview)
                 + [group("%sEven_Group" % ("Output" if output else "Input"), half, 0, half, line_h,
                          slot(2, half, line_h, output, preview))])
    lh = line_h * rows_shown
    children = [graphic(io + "_Frame", 0, 0, w, h),
                text(io + "_Heading", 14, 6, 300, 24, io, 14, DIM, "left", bold=True),
                listing(io + "_List", 8, 34, lw, lh, [line])]
    children += slider(io + "_Slider", w - 30, 34, 22, lh, 1, 1, vertical=True)
    return group(io + "_Group", x, y, w, h, children)


# --- the templates

def ip_switcher():
    main = chrome("IP Switcher")
    main.append(port_list(False, 8, 62, 500, 646, 76, 8, True))
    main.append(port_list(True, 516, 62, 500, 646, 76, 8, True))
    main += routing_bar(714, x=190)
    return project("IP Switcher", page("Main_Page", main))


def nv540_switcher():
    main = chrome("NV540 IP Switcher")
    main += tabs([("Switcher_Button", "Switcher"), ("VideoWall_Button", "Video Wall"),
                  ("Settings_Button", "Settings"), ("Presets_Button", "Presets")], "Switcher_Button")
    main.append(button("LiveFeeds_Button", 640, 60, 150, 44, "Live Feeds", "tab"))
    main.append(text("Settings_Selection", 800, 60, 216, 44, "", 14, AMBER, "right", bold=True))

    switcher = [port_list(False, 8, 112, 500, 596, 68, 8, True), port_list(True, 516, 112, 500, 596, 68, 8, True)]
    switcher += routing_bar(716, x=190)

    pad_w, pad_h = 778, 442
    wall = group("VideoWall_Group", 8, 112, 778, 536, [
        graphic("VideoWall_Background", 0, 0, pad_w, pad_h, fill="0B0F14FF", stroke=FRAME_LINE, radius=4),
        graphic("VWDisplay_Graphic", 5, 5, 384, 216, fill="268BB7FF", stroke="C0C0C0FF", radius=0, visible=0.0),
        image("VideoWall_TouchPad", 0, 0, pad_w, pad_h, PICS.clear(), touch=True)])
    strip_line = group("VW_Inputs_Line", 0, 0, 190, 94, [
        graphic("VWInput1_Select", 2, 2, 186, 90, fill="268BB700", stroke="268BB7FF", radius=10, line="two"),
        button("VWInput1_Button", 8, 8, 174, 78, None, "key"),
        image("VWInPreview1_Image", 14, 14, 72, 44, PICS.no_signal(72, 44)),
        text("VWInput1_Number", 92, 14, 84, 22, "1", 16, TEXT, "left", bold=True),
        text("VWInput1_Name", 14, 60, 162, 22, "Input 1", 12, TEXT, "left")])
    strip = group("VW_Inputs_Group", 794, 112, 222, 596, [
        graphic("VW_Inputs_Frame", 0, 0, 222, 596),
        text("VW_Inputs_Heading", 10, 6, 200, 24, "Inputs", 14, DIM, "left", bold=True),
        listing("VW_Inputs_List", 6, 34, 190, 6 * 94, [strip_line])]
        + slider("VW_Inputs_Slider", 198, 34, 20, 6 * 94, 1, 1, vertical=True))
    video_wall = [wall, strip,
                  button("VWRotate", 8, 664, 150, 44, "Rotate"),
                  text("VWRotationNumber", 166, 664, 140, 44, "0 degree", 15, AMBER, "left", bold=True),
                  text("VideoWallSettings_Text", 314, 664, 472, 44, "Video Wall", 16, TEXT, "left", bold=True)]

    settings = level_rows(112, None)
    return project("NV540 IP Switcher", page("Main_Page", main, [
        page("Switcher_Page", switcher), page("VideoWall_Page", video_wall), page("Settings_Page", settings)]))


def matrix_switcher(n, title, device):
    """Vel8x8NT, 8x8SLIM, Vel6x6NT: routing on one page."""
    main = chrome(title)
    main += section("Outputs", 8, 70, PAGE_W - 16, 226, "Outputs")
    main += output_tiles(n, 106)
    main += section("Inputs", 8, 316, PAGE_W - 16, 196, "Inputs")
    main += input_tiles(n, 352, h=136)
    main += section("Routing", 8, 532, PAGE_W - 16, 100, "Routing")
    main += routing_bar(570, x=190)
    return project(device, page("Main_Page", main))


def state_switcher(n, title, device):
    """8x8PAQ, LU8x8E, 4x4PAQ, LU4x4E: the routing and the input the chosen output shows, nothing to press."""
    main = chrome(title)
    main += section("Outputs", 8, 70, PAGE_W - 16, 226, "Outputs")
    main += output_tiles(n, 106, pressable=False, names=False)
    main += section("Inputs", 8, 316, PAGE_W - 16, 196, "Inputs")
    main += input_tiles(n, 352, pressable=False, names=False, h=136)
    return project(device, page("Main_Page", main))


def plain_switcher(n, title, device):
    """Vel4x1, Vel2x1: a picture of the switcher only; the logic writes nothing into it."""
    main = chrome("")
    main += section("Switcher", 8, 70, PAGE_W - 16, PAGE_H - 78, title)
    top, span = 160, 440
    step = span // n
    for i in range(1, n + 1):
        y = top + (i - 1) * step
        main.append(graphic("InputTile_%d" % i, 60, y, 220, step - 20, fill="233A31FF", stroke="4C7A66FF"))
        main.append(text("InputLabel_%d" % i, 60, y, 220, step - 20, "Input %d" % i, 16, TEXT, bold=True))
        main.append(graphic("InputWire_%d" % i, 280, y + (step - 20) // 2 - 2, 200, 4, fill="4C7A66FF",
                            radius=0, outline=False))
    main.append(graphic("SwitchBody", 480, top, 200, span - 20, fill="2A3440FF", stroke="5C6C80FF", radius=12))
    main.append(text("SwitchLabel", 480, top, 200, span - 20, "%dx1" % n, 30, TEXT, bold=True))
    mid = top + (span - 20) // 2
    main.append(graphic("OutputWire", 680, mid - 2, 100, 4, fill="646490FF", radius=0, outline=False))
    main.append(graphic("OutputTile", 780, mid - 52, 200, 104, fill="2F2F48FF", stroke="646490FF"))
    main.append(text("OutputLabel", 780, mid - 52, 200, 104, "Output", 16, TEXT, bold=True))
    return project(device, page("Main_Page", main))


def processing_switcher(n, title, device):
    """Vel8x8R, Vel6x6R: routing and one output's audio on two pages."""
    main = chrome(title)
    main += tabs([("Switcher_Button", "Switcher"), ("Settings_Button", "Settings"), ("Presets_Button", "Presets")],
                 "Switcher_Button")
    switcher = section("Outputs", 8, 112, PAGE_W - 16, 222, "Outputs")
    switcher += output_tiles(n, 146)
    switcher += section("Inputs", 8, 342, PAGE_W - 16, 156, "Inputs")
    switcher += input_tiles(n, 378)
    switcher += routing_bar(510, x=8)
    switcher += section("Audio", 8, 570, PAGE_W - 16, 110, "Chosen output")
    switcher.append(text("Volume_Caption", 22, 612, 100, 44, "Volume", 15, TEXT, "left"))
    switcher += slider("Volume_Slider", 130, 612, 640, 44, 99, 50)
    switcher.append(button("VolumeMute_Button", 800, 612, 200, 44, "Audio Mute", "warn"))
    settings = level_rows(112, "vmute")
    return project(device, page("Main_Page", main, [page("Switcher_Page", switcher),
                                                    page("Settings_Page", settings)]))


def audio_switcher():
    """Tar8x8 and Tar4x4: inputs as such, analog and PCM sides apart, and one output's settings."""
    n = 8
    main = chrome("Audio Matrix 8x8")
    main += tabs([("Switcher8x8_Button", "Switcher 8x8"), ("Switcher16x8_Button", "Switcher 16x8"),
                  ("Settings_Button", "Settings"), ("Presets_Button", "Presets")], "Switcher8x8_Button")

    def kind_text(o, tx, tw, y):
        # "Separate Analog and PCM" takes two lines of the tile's width.
        return [text("TypeOutput_%d" % o, tx, y + 168, tw, 24, "Analog & PCM", 10, DIM, flags=WRAP)]

    def outputs(y):
        out = section("Outputs", 8, y - 34, PAGE_W - 16, 226, "Outputs")
        out += output_tiles(n, y, extra=kind_text)
        return out

    def bottom(y):
        out = routing_bar(y, x=8, w=120)
        out.append(text("Volume_Caption", 530, y, 80, 46, "Volume", 14, TEXT, "left"))
        out += slider("Volume_Slider", 606, y + 1, 270, 44, 99, 50)
        out.append(button("VolumeMute_Button", 884, y, 132, 46, "Mute", "warn"))
        return out

    def associations(y):
        out = []
        for i, (tx, tw) in enumerate(tile_row(n, 22, PAGE_W - 44), start=1):
            bw = (tw - 4) // 3
            for k, (kind, label) in enumerate((("LR", "L/R"), ("PCM", "PCM"), ("BOTH", "Both"))):
                out.append(button("ButtonIT_%s_%d" % (kind, i), tx + k * (bw + 2), y, bw, 30, label, "key",
                                  "down" if kind == "LR" else "up", size=10))
        return out

    page8 = outputs(148)
    page8 += section("Inputs", 8, 342, PAGE_W - 16, 268, "Inputs and their audio")
    page8 += input_tiles(n, 376, h=160)
    page8 += associations(566)
    page8 += bottom(620)

    page16 = outputs(148)
    page16 += section("Analog", 8, 342, PAGE_W - 16, 130, "Analog inputs")
    page16 += input_tiles(n, 374, prefix="ButtonAnalogInput_", caption="A", h=80)
    page16 += section("PCM", 8, 480, PAGE_W - 16, 130, "PCM inputs")
    page16 += input_tiles(n, 512, prefix="ButtonPCMInput_", marker_prefix="SelectPCMInput_",
                          name_prefix="NamePCMInput_", caption="PCM", style="out", h=80)
    page16 += bottom(620)
    for e in page16:
        if e["name"].startswith("SwitchOutput_"):
            e["body"]["value"] = "1 A"

    settings = level_rows(112, "mono")
    return project("Audio Matrix 8x8", page("Main_Page", main, [
        page("Switcher8x8_Page", page8), page("Switcher16x8_Page", page16), page("Settings_Page", settings)]))


def wall_picture(cols, rows, w, h, name, caption, colour="2D8CE0FF", portrait=False):
    """A wall of displays drawn as cells, inside a w x h frame."""
    out = [graphic(name + "_Back", 0, 0, w, h, fill="0B0F14FF", stroke=FRAME_LINE, radius=6)]
    area_w, area_h = w - 40, h - 60
    cw = min(area_w // cols, (area_h // rows) * (9 if portrait else 16) // (16 if portrait else 9))
    ch = cw * (16 if portrait else 9) // (9 if portrait else 16)
    x0 = (w - cw * cols) // 2
    y0 = 14 + (area_h - ch * rows) // 2
    for r in range(rows):
        for c in range(cols):
            out.append(graphic("%s_Cell_%d_%d" % (name, r + 1, c + 1), x0 + c * cw, y0 + r * ch, cw, ch,
                               fill=colour, stroke="C0C0C0FF", radius=0))
    out.append(text(name + "_Caption", 0, h - 40, w, 32, caption, 14, TEXT, bold=True))
    return out


def video_wall():
    """ZQ4x4VEL: output modes, the chosen display, sources and connectors."""
    main = chrome("Video Wall 4x4")
    main += tabs([("Switcher_Button", "Switcher"), ("Settings_Button", "Settings")], "Switcher_Button")
    modes = [("VW_Switch_Button", "Matrix"), ("VW_2x2_Button", "2 x 2"), ("VW_1x2Mir_Button", "1 x 2 Mirror"),
             ("VW_2x1Mir_Button", "2 x 1 Mirror"), ("VW_3x1_Button", "1 x 3"), ("VW_1x3_Button", "3 x 1"),
             ("VW_4x1_Button", "1 x 4"), ("VW_1x4_Button", "4 x 1"), ("VW_4x1Rot_Button", "1 x 4 Rotated")]
    sw = section("Modes", 8, 112, 500, 260, "Output mode")
    for k, (name, label) in enumerate(modes):
        sw.append(button(name, 22 + (k % 3) * 160, 148 + (k // 3) * 72, 150, 60, label,
                         state="down" if k == 0 else "up", size=13))
    sw += section("Layout", 516, 112, 500, 260, "Wall")
    # Items 1 to 8 are the wall layouts by code, item 9 the matrix-switch mode.
    shapes = [(2, 2, "2 x 2 Video Wall", False), (2, 1, "1 x 2 Wall, Mirrored", False),
              (1, 2, "2 x 1 Wall, Mirrored", False), (3, 1, "1 x 3 Video Wall", False),
              (1, 3, "3 x 1 Video Wall", False), (4, 1, "1 x 4 Video Wall", False),
              (1, 4, "4 x 1 Video Wall", False), (4, 1, "1 x 4 Rotated Wall", True)]
    rows = []
    for k, (cols, nrows, caption, portrait) in enumerate(shapes, start=1):
        rows.append(group("VW_Layout_%d" % k, 0, 0, 480, 222, wall_picture(cols, nrows, 480, 222,
                                                                         "VW_Layout_%d" % k, caption,
                                                                         portrait=portrait)))
    matrix = [graphic("VW_Layout_9_Back", 0, 0, 480, 222, fill="0B0F14FF", stroke=FRAME_LINE, radius=6)]
    for d in range(4):
        matrix.append(graphic("VW_Layout_9_Display_%d" % (d + 1), 30 + d * 108, 52, 96, 54,
                              fill=["268BB7FF", "3C9534FF", "CE7816FF", "A83AA1FF"][d], stroke="C0C0C0FF", radius=0))
        matrix.append(text("VW_Layout_9_Number_%d" % (d + 1), 30 + d * 108, 52, 96, 54, str(d + 1), 18, TEXT,
                           bold=True))
    matrix.append(text("VW_Layout_9_Caption", 0, 182, 480, 32, "4x4 Matrix Switch", 14, TEXT, bold=True))
    rows.append(group("VW_Layout_9", 0, 0, 480, 222, matrix))
    sw.append(listing("VW_Display_List", 526, 142, 480, 222, rows, "hfix"))
    sw[-1]["body"]["value"] = 9

    sw += section("Displays", 8, 380, PAGE_W - 16, 160, "Displays")
    for d, (tx, tw) in enumerate(tile_row(5, 22, PAGE_W - 44), start=1):
        if d <= 4:
            sw.append(button("VW_Display%d_Button" % d, tx, 414, tw, 110, "Source 1", "out", size=16))
            sw.append(text("VW_Display%d_Label" % d, tx, 418, tw, 20, "Display %d" % d, 11, DIM, bold=True))
        else:
            sw.append(button("Muti_AllOutputs_Button", tx, 414, tw, 110, "All Displays", size=15))
    sw += section("Sources", 8, 548, PAGE_W - 16, 136, "Source of the chosen display")
    for s, (tx, tw) in enumerate(tile_row(4, 22, 620), start=1):
        sw.append(button("Muti_Source%d_Button" % s, tx, 584, tw, 80, "Source %d" % s, "in", size=16))
    sw.append(text("Connector_Heading", 660, 584, 340, 24, "Connector", 14, DIM, "left", bold=True))
    sw.append(button("Muti_HDMI_Button", 660, 614, 160, 50, "HDMI", state="down"))
    sw.append(button("Muti_VGA_Button", 830, 614, 160, 50, "VGA"))

    settings = section("About", 8, 112, PAGE_W - 16, 240, "Video wall processor")
    settings.append(text("About_Inputs", 22, 150, 800, 30, "4 inputs, each with an HDMI and a VGA connector", 15,
                         TEXT, "left"))
    settings.append(text("About_Displays", 22, 186, 800, 30, "4 displays: one input each, or one wall", 15, TEXT,
                         "left"))
    return project("Video Wall 4x4", page("Main_Page", main, [page("Switcher_Page", sw),
                                                              page("Settings_Page", settings)]))


def multiview_picture(name, mode, chosen, w, h):
    """Item of a display list: the display's layout (1-8) or own mode (9-11), chosen or not."""
    stroke = MARKER if chosen else FRAME_LINE
    out = [graphic(name + "_Back", 0, 0, w, h, fill="0B0F14FF", stroke=stroke, radius=6, line="two")]
    a, b = 0.62, 0.38
    cells = {
        1: [(0, 0, 1, a)] + [(k / 3, a, 1 / 3, b) for k in range(3)],
        2: [(k / 3, 0, 1 / 3, b) for k in range(3)] + [(0, b, 1, a)],
        3: [(0, 0, a, 1)] + [(a, k / 3, b, 1 / 3) for k in range(3)],
        4: [(0, k / 3, b, 1 / 3) for k in range(3)] + [(b, 0, a, 1)],
        5: [(0, 0, 1, 1), (0.64, 0.06, 0.3, 0.3)],
        6: [(0, 0, 0.5, 1), (0.5, 0, 0.5, 1)],
        7: [(0, 0, 1, 0.5), (0, 0.5, 0.5, 0.5), (0.5, 0.5, 0.5, 0.5)],
        8: [(0, 0, 0.66, 0.66), (0.66, 0, 0.34, 0.33), (0.66, 0.33, 0.34, 0.33), (0, 0.66, 1, 0.34)],
        9: [(0, 0, 0.5, 0.5), (0.5, 0, 0.5, 0.5), (0, 0.5, 0.5, 0.5), (0.5, 0.5, 0.5, 0.5)],
        10: [(0, 0, 0.5, 0.5), (0.5, 0, 0.5, 0.5), (0, 0.5, 0.5, 0.5), (0.5, 0.5, 0.5, 0.5)],
        11: [(0, 0, 1, 1)],
    }[mode]
    captions = {1: "1 + 3 Down", 2: "1 + 3 Up", 3: "1 + 3 Right", 4: "1 + 3 Left", 5: "Custom 1",
                6: "Custom 2", 7: "Custom 3", 8: "Custom 4", 9: "Quad 4K", 10: "Quad 2K", 11: "Full Screen 2K"}
    iw, ih = w - 24, h - 44
    colours = ["268BB7FF", "3C9534FF", "CE7816FF", "A83AA1FF"]
    for k, (cx, cy, cw, ch) in enumerate(cells):
        out.append(graphic("%s_Cell_%d" % (name, k + 1), 12 + round(cx * iw), 10 + round(cy * ih),
                           max(4, round(cw * iw)), max(4, round(ch * ih)), fill=colours[k % 4],
                           stroke="C0C0C0FF", radius=0))
    out.append(text(name + "_Caption", 0, h - 32, w, 26, captions[mode], 13, TEXT if chosen else DIM, bold=True))
    return out


def multiviewer():
    """QRN4x2: two displays, their modes and layouts, video and audio sources, connectors."""
    main = chrome("Multi View 4x2")
    for d in (1, 2):
        x = 8 if d == 1 else 516
        main += section("Display%d" % d, x, 62, 500, 300, "Display %d" % d)
        main.append(button("Muti_Display%d_Button" % d, x + 360, 66, 130, 40, "Display %d" % d, "tab"))
        rows = []
        for item in range(1, 23):
            mode, chosen = (item + 1) // 2, item % 2 == 0
            rows.append(group("Muti_Display%d_Item_%d" % (d, item), 0, 0, 320, 200,
                              multiview_picture("Muti_Display%d_Item_%d" % (d, item), mode, chosen, 320, 200)))
        main.append(listing("Muti_Display%d_List" % d, x + 14, 112, 320, 200, rows, "hfix"))
        main.append(text("Video%d_Caption" % d, x + 346, 112, 140, 20, "Video source", 12, DIM, "left"))
        main.append(text("SourceDisplay%d_Text" % d, x + 346, 132, 140, 40, "1", 26, AMBER, "left", bold=True))
        main.append(text("Audio%d_Caption" % d, x + 346, 178, 140, 20, "Audio source", 12, DIM, "left"))
        main.append(text("AudioDisplay%d_Text" % d, x + 346, 198, 140, 40, "1", 26, AMBER, "left", bold=True))
        main.append(button("Muti_Display%dS_Button" % d, x + 346, 260, 140, 52, "", "key"))
        main.append(text("Muti_Display%dS_Caption" % d, x + 352, 262, 80, 48, "Edit D%d" % d, 13, TEXT, "left",
                         bold=True))
        main.append(text("SourceDisplay%dS_Text" % d, x + 432, 262, 48, 48, "1", 18, AMBER, "right", bold=True))

    main += section("Modes", 8, 370, PAGE_W - 16, 178, "Display mode and multiview layout")
    for k, (name, label) in enumerate((("Muti_Quad_4K_Button", "Quad 4K"), ("Muti_Quad_2K_Button", "Quad 2K"),
                                       ("Muti_Fullscreen_2K_Button", "Full Screen"))):
        main.append(button(name, 22 + k * 150, 404, 140, 52, label))
    main.append(button("Muti_Swap_Button", 874, 404, 128, 52, "Swap", "key"))
    layouts = [("Muti_1x3Down_Button", "1+3 Down"), ("Muti_1x3Up_Button", "1+3 Up"),
               ("Muti_1x3Right_Button", "1+3 Right"), ("Muti_1x3Left_Button", "1+3 Left"),
               ("Muti_Custom1_Button", "Custom 1"), ("Muti_Custom2_Button", "Custom 2"),
               ("Muti_Custom3_Button", "Custom 3"), ("Muti_Custom4_Button", "Custom 4")]
    for k, ((name, label), (tx, tw)) in enumerate(zip(layouts, tile_row(8, 22, PAGE_W - 44))):
        main.append(button(name, tx, 476, tw, 56, label, size=12))

    main += section("Sources", 8, 556, PAGE_W - 16, 204, "Sources of the chosen display")
    source_rows = []
    for kind, prefix, caption in (("Video", "Muti_Source", "Video source"), ("Audio", "Muti_ASource", "Audio source")):
        row = [text("%s_Row_Caption" % kind, 0, 0, 300, 24, caption, 13, DIM, "left", bold=True)]
        for s, (tx, tw) in enumerate(tile_row(4, 0, 640), start=1):
            row.append(button("%s%d_Button" % (prefix, s), tx, 30, tw, 70, "Source %d" % s,
                              "in" if kind == "Video" else "out", size=15))
        source_rows.append(group("%s_Sources" % kind, 0, 0, 640, 104, row))
    main.append(listing("Multi_Source_List", 22, 590, 640, 104, source_rows, "hfix"))
    main[-1]["body"]["value"] = 2
    main.append(text("Connector_Heading", 690, 590, 300, 24, "Connector", 13, DIM, "left", bold=True))
    main.append(button("Muti_HDMI_Button", 690, 620, 150, 70, "HDMI", state="down"))
    main.append(button("Muti_VGA_Button", 850, 620, 150, 70, "VGA"))
    return project("Multi View 4x2", page("Main_Page", main))


TEMPLATES = {
    "IP_Switcher.qcp": ip_switcher,
    "8x8NT_Switcher.qcp": lambda: matrix_switcher(8, "Video Matrix 8x8", "Video Matrix 8x8"),
    "6x6NT_Switcher.qcp": lambda: matrix_switcher(6, "Video Matrix 6x6", "Video Matrix 6x6"),
    "8x8R_Switcher.qcp": lambda: processing_switcher(8, "Video Matrix 8x8 DSP", "Video Matrix 8x8 DSP"),
    "6x6R_Switcher.qcp": lambda: processing_switcher(6, "Video Matrix 6x6 DSP", "Video Matrix 6x6 DSP"),
    "NV540_Switcher.qcp": nv540_switcher,
    "8x8_Switcher.qcp": lambda: state_switcher(8, "Video Matrix 8x8", "Video Matrix 8x8"),
    "4x4_Switcher.qcp": lambda: state_switcher(4, "Video Matrix 4x4", "Video Matrix 4x4"),
    "8x8_AudioSwitcher.qcp": audio_switcher,
    "4x1_Switcher.qcp": lambda: plain_switcher(4, "Switcher 4x1: 4 inputs, 1 output", "Switcher 4x1"),
    "2x1_Switcher.qcp": lambda: plain_switcher(2, "Switcher 2x1: 2 inputs, 1 output", "Switcher 2x1"),
    "4x2_MultiViewer.qcp": multiviewer,
    "4x4_VideoWall.qcp": video_wall,
}


def build(name):
    """The template's file text and the pictures it names (name -> (w, h, drawer))."""
    PICS.todo = {}
    text = json.dumps(TEMPLATES[name](), indent=1, sort_keys=True) + "\n"
    return text, dict(PICS.todo)


def write_all(folder, names=None):
    """Writes the templates (all, or those named) and their pictures; answers the file names."""
    os.makedirs(folder, exist_ok=True)
    names = sorted(TEMPLATES) if names is None else names
    pictures = {}
    for name in names:
        text, pics = build(name)
        with open(os.path.join(folder, name), "w", newline="\n") as f:
            f.write(text)
        pictures.update(pics)
    PICS.todo = pictures
    PICS.write(folder)
    return names + sorted(pictures)


def check(folder, names=None):
    """0 when the templates (all, or those named) and their pictures are in `folder` with the
    bytes the generator writes."""
    tmp = tempfile.mkdtemp()
    try:
        bad = []
        for name in write_all(tmp, names):
            theirs = os.path.join(folder, name)
            if not os.path.isfile(theirs):
                bad.append("missing " + name)
            elif open(theirs, "rb").read() != open(os.path.join(tmp, name), "rb").read():
                bad.append("differs " + name)
        if names is None:
            bad += check_names(folder, quiet=True)
        for line in bad:
            print(line)
        return 1 if bad else 0
    finally:
        shutil.rmtree(tmp)


def check_names(folder, quiet=False):
    """The files of `folder` that the generator writes but are missing, and the templates and
    template pictures there that it does not write."""
    wanted = set(TEMPLATES)
    for name in TEMPLATES:
        wanted |= set(build(name)[1])
    present = {n for n in os.listdir(folder) if n.endswith(".qcp") or n.startswith(PREFIX)}
    bad = ["missing " + n for n in sorted(wanted - present)] + ["not generated " + n for n in sorted(present - wanted)]
    if not quiet:
        for line in bad:
            print(line)
    return bad


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) >= 3 and argv[1] == "--check":
        return check(argv[2], argv[3:] or None)
    if len(argv) == 3 and argv[1] == "--check-names":
        return 1 if check_names(argv[2]) else 0
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "res")
    write_all(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
