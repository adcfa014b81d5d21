#!/usr/bin/env python3
"""Writes the demo editor's images at its two image sizes, drawn here with no image library: a
small PNG writer (8-bit RGBA, filter 0, zlib) in plain Python.

    python3 scripts/make_editor_images.py [resources folder]

The default folder is product/resources. The images go to images/100%/ and images/200%/ below it
(the GUI file names them "images/__SIZE__/<name>.png"); 200% has twice the pixels of 100%. The
output is byte-for-byte reproducible.
"""

import argparse
import math
import os
import struct
import zlib

# The editor at 100%: 800 x 520 pixels.
WIDTH, HEIGHT = 800, 520
HEADER_H = 64
KEYBED_Y = 420

GOLD = (200, 164, 90)


def write_png(path, width, height, pixels):
    """pixels: a bytearray of width * height * 4 RGBA bytes."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)
        raw += pixels[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def rounded_rect_coverage(x, y, x0, y0, x1, y1, r):
    """Coverage (0..1) of the pixel centre (x + .5, y + .5) by a rounded rectangle."""
    px, py = x + 0.5, y + 0.5
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    d = math.hypot(px - cx, py - cy) - r
    inside_x = x0 <= px <= x1
    inside_y = y0 <= py <= y1
    if not (inside_x and inside_y) and d > 1.0:
        return 0.0
    return min(max(0.5 - d, 0.0), 1.0)


def background(scale):
    w, h = WIDTH * scale, HEIGHT * scale
    header, keybed = HEADER_H * scale, KEYBED_Y * scale
    top, bottom = (36, 37, 42), (16, 17, 20)
    pixels = bytearray(w * h * 4)
    for y in range(h):
        t = y / (h - 1)
        base = mix(top, bottom, t)
        if y < header:
            base = mix((46, 44, 40), (30, 29, 27), y / header)
        elif y < header + scale:
            base = GOLD
        elif y >= keybed:
            base = mix((22, 22, 25), (10, 10, 12), (y - keybed) / (h - keybed))
        # A faint brushed grain along each row, the same for every run.
        grain = ((y * 7919) % 13) - 6
        row = bytes((max(0, min(255, base[0] + grain // 3)), max(0, min(255, base[1] + grain // 3)),
                     max(0, min(255, base[2] + grain // 3)), 255)) * w
        pixels[y * w * 4:(y + 1) * w * 4] = row
    return w, h, pixels


def plate(w, h, r, scale, face_top, face_bottom, rim, shade=None):
    """A rounded, slightly raised plate with a rim of one scaled pixel; shade(x, y, colour) may
    paint over the plate before its edge is cut."""
    pixels = bytearray(w * h * 4)
    for y in range(h):
        face = mix(face_top, face_bottom, y / (h - 1))
        for x in range(w):
            outer = rounded_rect_coverage(x, y, 0, 0, w, h, r)
            if outer <= 0.0:
                continue
            inner = rounded_rect_coverage(x, y, scale, scale, w - scale, h - scale, r - scale)
            c = mix(rim, face, inner)
            if shade is not None:
                c = shade(x, y, c)
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((c[0], c[1], c[2], int(round(255 * outer))))
    return w, h, pixels


def tile(scale):
    """The panel behind one parameter: a rounded, slightly raised plate."""
    return plate(120 * scale, 96 * scale, 8 * scale, scale, (58, 58, 64), (38, 38, 43), (92, 88, 80))


def knob_base(scale):
    """The backplate of a knob: a dark dish with a ring of scale ticks over 300 degrees."""
    size = 56 * scale
    c = size / 2.0
    outer = c - 0.5
    dish = c * 0.72
    pixels = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            d = math.hypot(dx, dy)
            colour, alpha = (0, 0, 0), 0.0
            # Ticks: 11 marks from -150 to +150 degrees (0 at the top).
            angle = math.degrees(math.atan2(dx, -dy))
            if dish * 1.12 < d < outer and abs(angle) <= 152:
                nearest = round((angle + 150) / 30) * 30 - 150
                if abs(angle - nearest) * math.pi / 180 * d < 0.9 * scale:
                    colour, alpha = GOLD, min(1.0, outer - d)
            if d < dish + 0.5:
                shade = mix((70, 70, 76), (24, 24, 28), min(1.0, max(0.0, (dy / dish + 1) / 2)))
                colour, alpha = shade, min(1.0, dish + 0.5 - d)
            if alpha > 0:
                i = (y * size + x) * 4
                pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], int(round(255 * alpha))))
    return size, size, pixels


def keybed(scale):
    """The well the keyboard sits in: a dark inset with a strip of red felt along its top."""
    w, h = (WIDTH - 32) * scale, (HEIGHT - KEYBED_Y - 20) * scale
    felt_top, felt_bottom = 3 * scale, 6 * scale
    pixels = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            if x < scale or y < scale or y >= h - scale or x >= w - scale:
                c = (70, 70, 76)
            elif felt_top <= y < felt_bottom:
                c = (120, 26, 30)
            else:
                c = mix((22, 22, 26), (8, 8, 10), y / h)
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((c[0], c[1], c[2], 255))
    return w, h, pixels


def key(width, height, scale, top, bottom, edge, pressed):
    """One key, drawn upright; the keyboard stretches it over the key's span. A pressed key is
    darker at its top, where it sinks under the key slip, and shows less of its front lip."""
    w, h = width * scale, height * scale
    r = 2 * scale
    lip = (2 if pressed else 5) * scale
    pixels = bytearray(w * h * 4)
    for y in range(h):
        face = mix(top, bottom, y / (h - 1))
        if pressed:
            face = mix(mix(face, (0, 0, 0), 0.25), face, min(1.0, y / (h * 0.3)))
        if y >= h - lip:
            face = mix(face, (0, 0, 0), 0.3)
        for x in range(w):
            cover = rounded_rect_coverage(x, y, 0, -r, w, h, r)
            if cover <= 0.0:
                continue
            inner = rounded_rect_coverage(x, y, scale * 0.5, -r, w - scale * 0.5, h - scale * 0.5, r)
            c = mix(edge, face, inner)
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((c[0], c[1], c[2], int(round(255 * cover))))
    return w, h, pixels


def white_key(pressed):
    return lambda scale: key(24, 150, scale, (246, 242, 232), (226, 220, 206), (120, 116, 108), pressed)


def black_key(pressed):
    return lambda scale: key(14, 96, scale, (46, 46, 50), (18, 18, 20), (4, 4, 4), pressed)


def pedal_button(on, hover):
    """A switch: a rounded dark plate with a lamp at its left, lit gold while on."""
    def draw(scale):
        w, h = 50 * scale, 26 * scale
        face_top, face_bottom = ((66, 66, 72), (44, 44, 50)) if hover else ((52, 52, 58), (34, 34, 39))
        lamp_c, lamp_r = (h / 2.0, h / 2.0), 5.0 * scale
        lamp = GOLD if on else (60, 56, 50)

        def shade(x, y, c):
            d = math.hypot(x + 0.5 - lamp_c[0], y + 0.5 - lamp_c[1])
            if on and d < lamp_r * 2.2:
                c = mix(c, GOLD, 0.35 * (1.0 - d / (lamp_r * 2.2)))
            return mix(c, lamp, min(1.0, max(0.0, lamp_r + 0.5 - d)))

        return plate(w, h, 5 * scale, scale, face_top, face_bottom, GOLD if on else (92, 88, 80), shade)
    return draw


def clip_light(on):
    """The clip light beside the output meter: a small rounded lamp, red while lit."""
    def draw(scale):
        w, h = 30 * scale, 13 * scale
        face_top, face_bottom = ((236, 96, 72), (196, 52, 40)) if on else ((52, 46, 46), (34, 30, 31))
        return plate(w, h, 3 * scale, scale, face_top, face_bottom, (255, 150, 120) if on else (92, 88, 80))
    return draw


def band_off(scale):
    """The bass bar while its band switch is engaged: a dark plate with a red rim, the band off."""
    return plate(96 * scale, 20 * scale, 4 * scale, scale, (52, 46, 46), (34, 30, 31), (196, 52, 40))


def level_meter(scale):
    """The output meter's image, uncovered from the bottom up to the level: a ladder of lit
    segments, green up to -12 dB, amber up to -3 dB and red above (on the meter's decibel scale),
    on a transparent ground so that the well shows between them."""
    w, h = 32 * scale, 104 * scale
    pixels = bytearray(w * h * 4)
    count, gap, margin = 26, scale, 5 * scale
    pitch = h / float(count)
    for i in range(count):
        position = (i + 0.5) / count
        colour = (95, 183, 96) if position < 0.7 else (217, 184, 74) if position < 0.925 else (208, 80, 60)
        bottom = h - int(round(i * pitch))
        top = h - int(round((i + 1) * pitch)) + gap
        for y in range(top, bottom):
            # A lighter stripe along the middle of each segment.
            for x in range(margin, w - margin):
                across = abs((x + 0.5) - w / 2.0) / (w / 2.0 - margin)
                c = mix(colour, (255, 255, 255), 0.25 * max(0.0, 1.0 - across * 1.6))
                j = (y * w + x) * 4
                pixels[j:j + 4] = bytes((c[0], c[1], c[2], 255))
    return w, h, pixels


DUAL_KNOB_FRAMES = 32


def dual_knob(frame):
    """One frame (1 .. DUAL_KNOB_FRAMES) of the double knob's strip: a dark dish with a gold value
    arc over 300 degrees (0 at the top) and a light pointer at the value."""
    value = (frame - 1) / float(DUAL_KNOB_FRAMES - 1)

    def draw(scale):
        size = 56 * scale
        c = size / 2.0
        outer = c - 0.5
        inner = c * 0.78
        dish = c * 0.66
        end = -150 + 300 * value
        pixels = bytearray(size * size * 4)
        for y in range(size):
            for x in range(size):
                dx, dy = x + 0.5 - c, y + 0.5 - c
                d = math.hypot(dx, dy)
                angle = math.degrees(math.atan2(dx, -dy))
                colour, alpha = (0, 0, 0), 0.0
                if inner - 0.5 < d < outer and abs(angle) <= 150:
                    colour = GOLD if angle <= end else (52, 52, 58)
                    alpha = min(1.0, outer - d, d - inner + 0.5)
                if d < dish + 0.5:
                    colour = mix((70, 70, 76), (24, 24, 28), min(1.0, max(0.0, (dy / dish + 1) / 2)))
                    alpha = min(1.0, dish + 0.5 - d)
                    # The pointer: a light line from the middle of the dish towards the value.
                    a = math.radians(end)
                    along = dx * math.sin(a) - dy * math.cos(a)
                    across = abs(dx * math.cos(a) + dy * math.sin(a))
                    if dish * 0.35 < along < dish - scale and across < 1.2 * scale:
                        colour = (232, 220, 192)
                if alpha > 0:
                    i = (y * size + x) * 4
                    pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], int(round(255 * alpha))))
        return size, size, pixels
    return draw


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "product",
                                                                  "resources"),
                        help="the resources folder that receives images/ (default: %(default)s)")
    folder = parser.parse_args().folder
    for variant, scale in (("100%", 1), ("200%", 2)):
        for name, draw in (("background", background), ("tile", tile), ("knob-base", knob_base),
                           ("keybed", keybed), ("key-white-released", white_key(False)),
                           ("key-white-pressed", white_key(True)), ("key-black-released", black_key(False)),
                           ("key-black-pressed", black_key(True)), ("pedal-Off", pedal_button(False, False)),
                           ("pedal-On", pedal_button(True, False)), ("pedal-HoverOff", pedal_button(False, True)),
                           ("pedal-HoverOn", pedal_button(True, True)), ("meter", level_meter),
                           ("clip-Off", clip_light(False)), ("clip-On", clip_light(True)),
                           ("band-off", band_off)):
            w, h, pixels = draw(scale)
            write_png(os.path.join(folder, "images", variant, name + ".png"), w, h, pixels)
        # The double knob's strip: frame N is "dual-knob" + N.
        for frame in range(1, DUAL_KNOB_FRAMES + 1):
            w, h, pixels = dual_knob(frame)(scale)
            write_png(os.path.join(folder, "images", variant, "dual-knob%d.png" % frame), w, h, pixels)


if __name__ == "__main__":
    main()
