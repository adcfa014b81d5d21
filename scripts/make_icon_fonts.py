#!/usr/bin/env python3
"""Writes the product's icon fonts from outlines drawn here, with no font tool: a small TrueType
writer (glyf outlines of straight segments, cmap format 4) in plain Python.

    python3 scripts/make_icon_fonts.py [output folder]

The default folder is product/resources/fonts. Both files carry the same glyphs at the code points
the editor's texts use; they differ in their names. The output is byte-for-byte reproducible.
"""

import argparse
import math
import os
import struct

UNITS = 1000
ASCENT = 800
DESCENT = 200
ADVANCE = 1000

# --- drawing helpers: each returns a list of contours, a contour a list of (x, y) points --------


def rect(x0, y0, x1, y1):
    return [[(x0, y0), (x0, y1), (x1, y1), (x1, y0)]]


def circle(cx, cy, r, steps=32):
    return [[(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
             for i in range(steps)]]


def ring(cx, cy, outer, inner):
    return [circle(cx, cy, outer)[0], hole(circle(cx, cy, inner)[0])]


def polygon(*points):
    return [list(points)]


def hole(contour):
    """Marks a contour as a hole (it is written counter-clockwise)."""
    return ("hole", contour)


def rotated(contours, angle_degrees, cx=500, cy=300):
    a = math.radians(angle_degrees)
    c, s = math.cos(a), math.sin(a)

    def turn(p):
        x, y = p[0] - cx, p[1] - cy
        return (cx + x * c - y * s, cy + x * s + y * c)

    out = []
    for contour in contours:
        if isinstance(contour, tuple):
            out.append(("hole", [turn(p) for p in contour[1]]))
        else:
            out.append([turn(p) for p in contour])
    return out


def cross(cx=500, cy=300, half=300, width=90):
    w = width / 2.0
    h = half
    # One 12-point outline: the union of two diagonal bars.
    d = w * math.sqrt(2)
    pts = [(0, d), (h - d, h), (h, h - d), (d, 0), (h, -(h - d)), (h - d, -h),
           (0, -d), (-(h - d), -h), (-h, -(h - d)), (-d, 0), (-h, h - d), (-(h - d), h)]
    return [[(cx + x, cy + y) for x, y in pts]]


def gear(cx=500, cy=300, outer=330, root=250, teeth=8, bore=110):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = outer if (i % 4) in (1, 2) else root
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return [pts, hole(circle(cx, cy, bore)[0])]


def arrow_up(cx, base, top, shaft=70, head=170, head_h=170):
    return polygon((cx - shaft, base), (cx - shaft, top - head_h), (cx - head, top - head_h), (cx, top),
                   (cx + head, top - head_h), (cx + shaft, top - head_h), (cx + shaft, base))


def arrow_down(cx, top, bottom, shaft=70, head=170, head_h=170):
    return polygon((cx - shaft, top), (cx + shaft, top), (cx + shaft, bottom + head_h), (cx + head, bottom + head_h),
                   (cx, bottom), (cx - head, bottom + head_h), (cx - shaft, bottom + head_h))


def star(cx=500, cy=300, outer=340, inner=140, points=5):
    return [[(cx + (outer if i % 2 == 0 else inner) * math.cos(math.pi / 2 + math.pi * i / points),
              cy + (outer if i % 2 == 0 else inner) * math.sin(math.pi / 2 + math.pi * i / points))
             for i in range(points * 2)]]


def tray():
    return polygon((160, 0), (160, 260), (250, 260), (250, 90), (750, 90), (750, 260), (840, 260), (840, 0))


# --- the glyphs ----------------------------------------------------------------------------------

GLYPHS = {
    # carets
    0xF0D7: polygon((200, 450), (800, 450), (500, 150)),
    0xF0D8: polygon((200, 150), (500, 450), (800, 150)),
    0xF0D9: polygon((650, 0), (350, 300), (650, 600)),
    0xF0DA: polygon((350, 0), (350, 600), (650, 300)),
    # factory: a saw-tooth roof over a floor
    0xE900: polygon((100, 0), (100, 450), (300, 300), (300, 450), (500, 300), (500, 450), (700, 300), (700, 700),
                    (900, 700), (900, 0)),
    # close and delete mark
    0xE905: cross(),
    # drop-down arrow: a chevron
    0xE908: polygon((180, 420), (500, 120), (820, 420), (720, 500), (500, 300), (280, 500)),
    # info: a ring with an i
    0xE90E: ring(500, 300, 400, 320) + rect(455, 60, 545, 330) + circle(500, 440, 55, 16),
    # resize: a diagonal double arrow
    0xE90F: rotated(polygon((150, 300), (330, 480), (330, 360), (670, 360), (670, 480), (850, 300), (670, 120),
                            (670, 240), (330, 240), (330, 120)), 45),
    # save: a disk with a label hole and a slot
    0xE910: polygon((150, -50), (150, 650), (700, 650), (850, 500), (850, -50))
    + [hole([(250, 30), (250, 250), (750, 250), (750, 30)][::-1])]
    + [hole([(300, 420), (300, 580), (620, 580), (620, 420)][::-1])],
    # export: an arrow out of a tray
    0xE911: arrow_up(500, 160, 700) + tray(),
    # import: an arrow into a tray
    0xE912: arrow_down(500, 700, 160) + tray(),
    # settings: a gear
    0xE914: gear(),
    # more: three dots
    0xE9C7: circle(200, 300, 90, 20) + circle(500, 300, 90, 20) + circle(800, 300, 90, 20),
    # help: a ring with a question mark
    0xE9F5: ring(500, 300, 400, 320)
    + polygon((330, 420), (420, 420), (440, 480), (500, 500), (560, 480), (580, 420), (545, 370), (455, 300),
              (455, 190), (545, 190), (545, 260), (630, 330), (670, 420), (640, 530), (500, 580), (360, 530))
    + circle(500, 100, 55, 16),
    # MIDI learn: the face of a MIDI socket, five pins in a half circle over the key notch
    0xE920: ring(500, 300, 400, 330)
    + [pin for angle in (0, 45, 90, 135, 180)
       for pin in circle(500 + 200 * math.cos(math.radians(angle)), 300 + 200 * math.sin(math.radians(angle)), 50, 16)]
    + rect(455, -30, 545, 60),
    # the result list's favourite star, filled and as an outline
    0xE961: star(),
    0xE970: star() + [hole(star(outer=250, inner=95)[0])],
    # tutorials: a play mark in a ring
    0xEA12: ring(500, 300, 400, 320) + polygon((400, 120), (400, 480), (680, 300)),
}

FONTS = {
    "fontawesome-webfont.ttf": ("Brisquel Icons", "Regular"),
    "Norvane.ttf": ("Norvane", "Regular"),
}


# --- TrueType writer -----------------------------------------------------------------------------


def signed_area(contour):
    a = 0.0
    for i, (x0, y0) in enumerate(contour):
        x1, y1 = contour[(i + 1) % len(contour)]
        a += x0 * y1 - x1 * y0
    return a / 2.0


def oriented(contours):
    """Outer contours clockwise, holes counter-clockwise (TrueType's non-zero fill)."""
    out = []
    for contour in contours:
        is_hole = isinstance(contour, tuple)
        points = [(int(round(x)), int(round(y))) for x, y in (contour[1] if is_hole else contour)]
        clockwise = signed_area(points) < 0
        if clockwise == is_hole:
            points.reverse()
        out.append(points)
    return out


def glyph_data(contours):
    if not contours:
        return b"", (0, 0, 0, 0), 0, 0
    contours = oriented(contours)
    points = [p for c in contours for p in c]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    box = (min(xs), min(ys), max(xs), max(ys))
    out = struct.pack(">hhhhh", len(contours), *box)
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([0x01] * len(points))  # every point on the curve, 16-bit deltas
    last = 0
    for x, _ in points:
        out += struct.pack(">h", x - last)
        last = x
    last = 0
    for _, y in points:
        out += struct.pack(">h", y - last)
        last = y
    if len(out) % 2:
        out += b"\0"
    return out, box, len(points), len(contours)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def cmap_table(codes):
    # Format 4: one segment per code, then the closing 0xFFFF segment.
    segments = [(c, c, gid) for gid, c in codes] + [(0xFFFF, 0xFFFF, 0)]
    n = len(segments)
    search = 2 ** int(math.log2(n)) * 2
    sub = struct.pack(">HHHH", n * 2, search, int(math.log2(search // 2)), n * 2 - search)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segments)
    sub += b"".join(struct.pack(">h", ((gid - s) + 0x8000) % 0x10000 - 0x8000 if gid else 1) for s, _, gid in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    body = struct.pack(">HHH", 4, 6 + len(sub), 0) + sub
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + body


def name_table(family, style):
    full = family if style == "Regular" else family + " " + style
    records = {1: family, 2: style, 3: full + ";1.0", 4: full, 5: "Version 1.0", 6: full.replace(" ", "")}
    strings = b""
    entries = b""
    for name_id, text in records.items():
        data = text.encode("utf-16-be")
        entries += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(records), 6 + len(entries)) + entries + strings


def build_font(family, style):
    codes = sorted(GLYPHS)
    glyphs = [glyph_data(rect(100, 0, 900, 700) + [hole([(180, 80), (180, 620), (820, 620), (820, 80)][::-1])]),
              glyph_data([])]  # .notdef, space
    glyphs += [glyph_data(GLYPHS[c]) for c in codes]
    mapping = [(1, 0x20)] + [(i + 2, c) for i, c in enumerate(codes)]

    glyf = b""
    loca = []
    for data, _, _, _ in glyphs:
        loca.append(len(glyf))
        glyf += data
    loca.append(len(glyf))
    boxes = [g[1] for g in glyphs if g[0]]
    x_min = min(b[0] for b in boxes)
    y_min = min(b[1] for b in boxes)
    x_max = max(b[2] for b in boxes)
    y_max = max(b[3] for b in boxes)
    max_points = max(g[2] for g in glyphs)
    max_contours = max(g[3] for g in glyphs)
    count = len(glyphs)

    # Fixed dates keep the output reproducible.
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS, 0, 0, x_min, y_min,
                       x_max, y_max, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhH" + "h" * 11 + "H", 0x00010000, ASCENT, -DESCENT, 0, ADVANCE, x_min, ADVANCE - x_max,
                       x_max, 1, 0, 0, 0, 0, 0, 0, 0, count)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, max_points, max_contours, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", ADVANCE, g[1][0]) for g in glyphs)
    os2 = struct.pack(">HhHHH" + "h" * 11 + "10sIIIIIHHHhhhHHII",
                      3, ADVANCE, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0, b"\0" * 10,
                      0, 0, 0, 0, 0, 0x40, 0x20, 0xFFFF, ASCENT, -DESCENT, 0, ASCENT, DESCENT, 1, 0)
    os2 += struct.pack(">hhHHH", 500, 700, 0, 0x20, 0)
    assert (len(head), len(hhea), len(maxp), len(os2)) == (54, 36, 32, 96)
    post = struct.pack(">IihhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    loca_data = b"".join(struct.pack(">I", off) for off in loca)

    tables = {
        b"OS/2": os2, b"cmap": cmap_table(mapping), b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
        b"loca": loca_data, b"maxp": maxp, b"name": name_table(family, style), b"post": post,
    }
    tags = sorted(tables)
    n = len(tags)
    search = 2 ** int(math.log2(n)) * 16
    header = struct.pack(">IHHHH", 0x00010000, n, search, int(math.log2(search // 16)), n * 16 - search)
    offset = len(header) + 16 * n
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    # head.checkSumAdjustment
    head_offset = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[: tags.index(b"head")])
    struct.pack_into(">I", font, head_offset + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "product", "resources", "fonts"),
                        help="the folder that receives the fonts (default: %(default)s)")
    folder = parser.parse_args().folder
    os.makedirs(folder, exist_ok=True)
    for file_name, (family, style) in FONTS.items():
        with open(os.path.join(folder, file_name), "wb") as out:
            out.write(build_font(family, style))


if __name__ == "__main__":
    main()
