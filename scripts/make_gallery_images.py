#!/usr/bin/env python3
"""Writes the images of the widget gallery (the GUI file of the tests that places every widget
class of the GUI XML), drawn with the editor's own image routines.

    python3 scripts/make_gallery_images.py <resources folder>

The images go to images/gallery/ below the folder: a knob strip of 32 frames (knob_1.png ..
knob_32.png) and its twice larger hover strip (knob-hover_1.png .. knob-hover_32.png), a knob backplate and centre, a fader cap, the pedal board's cable pictures (pedal-cables/), the level meter's image (meter.png), the organ drawer's nine drawbars
(drawbars/1.png .. drawbars/9.png),
a film-strip fader of 64 frames whose count the image slider reads from the name (fader_641.png ..
fader_6464.png, the path fader_64.png), the joystick's 5 x 5 grid of 25 frames (joystick_251.png ..
joystick_2525.png, the path joystick_25.png), the image text slider's glyphs (digits0.png .. digits11.png:
the digits, a minus sign and a blank), a switch's four states (switch-Off.png
...), a panel, the ribbon's indicator, the four key images of the drawn keyboard and, under
keys/, one image per key state of the image keyboard
(key_<up|down>_<note>_bounds_<x start>_<x end>.png, one octave from note 60) with its info.txt,
and under eight-keys/ the same octave as the eight-positions keyboard reads it: a folder
key_<note> per key with one image per position (pos_<N>_x_<x start>.png; white keys also
lower_pos_<N>_x_<x start>.png, the part below the black keys). The output is byte-for-byte
reproducible.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_editor_images as editor  # noqa: E402  (the editor's PNG writer and drawings)

KNOB_FRAMES = 32
FIRST_NOTE = 60
WHITE_W, BLACK_W = 24, 14
# The notes of one octave that are black keys, counted from C.
BLACK_STEPS = {1, 3, 6, 8, 10}


def knob_frame(frame, count, scale=1):
    """Frame `frame` (1-based) of the knob strip: the backplate with a gold pointer at the value
    (frame - 1) / (count - 1), over 300 degrees from the lower left; `scale` times the size."""
    w, h, pixels = editor.knob_base(scale)
    c = w / 2.0
    angle = math.radians(-150 + 300 * (frame - 1) / (count - 1))
    inner, outer = c * 0.15, c * 0.66
    for y in range(h):
        for x in range(w):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            along = dx * math.sin(angle) - dy * math.cos(angle)
            across = dx * math.cos(angle) + dy * math.sin(angle)
            if inner <= along <= outer:
                cover = min(1.0, max(0.0, 1.6 * scale - abs(across)))
                if cover > 0:
                    i = (y * w + x) * 4
                    base = tuple(pixels[i:i + 3])
                    colour = editor.mix(base, editor.GOLD, cover)
                    pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], max(pixels[i + 3], int(255 * cover))))
    return w, h, pixels


def knob_cap():
    """The centre of an image knob: a raised disk with a gold notch at its top."""
    size = 28
    c = size / 2.0
    pixels = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - c, y + 0.5 - c
            alpha = min(1.0, max(0.0, c - 0.5 - math.hypot(dx, dy)))
            if alpha <= 0:
                continue
            colour = editor.mix((92, 92, 100), (40, 40, 46), (dy / c + 1) / 2)
            if abs(dx) < 1.5 and -c + 3 < dy < -c * 0.3:
                colour = editor.GOLD
            i = (y * size + x) * 4
            pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], int(round(255 * alpha))))
    return size, size, pixels


FADER_FRAMES = 64
# Seven segments of a glyph: (x0, y0, x1, y1) in a 16 x 28 cell.
SEGMENTS = {
    "a": (3, 1, 13, 4), "b": (12, 3, 15, 14), "c": (12, 14, 15, 25), "d": (3, 24, 13, 27),
    "e": (1, 14, 4, 25), "f": (1, 3, 4, 14), "g": (3, 12, 13, 16),
}
DIGIT_SEGMENTS = ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"]


def fader_frame(frame, count):
    """Frame `frame` (1-based) of the film-strip fader: a slot with a gold cap at the value
    (frame - 1) / (count - 1), from the bottom."""
    w, h = 24, 80
    cap_h = 10
    top = int(round((h - cap_h) * (1 - (frame - 1) / (count - 1))))
    pixels = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 4
            if top <= y < top + cap_h and 2 <= x < w - 2:
                edge = y in (top, top + cap_h - 1) or x in (2, w - 3)
                colour = (150, 146, 138) if edge else editor.GOLD
                pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], 255))
            elif 10 <= x < 14 and 2 <= y < h - 2:
                lit = y >= top + cap_h // 2
                colour = (120, 100, 60) if lit else (20, 20, 23)
                pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], 255))
    return w, h, pixels


def glyph(number):
    """Glyph `number` of the image text slider: the digits 0-9 in seven segments, 10 a minus sign,
    11 a blank of the same size."""
    w, h = 16, 28
    segments = DIGIT_SEGMENTS[number] if number < 10 else ("g" if number == 10 else "")
    pixels = bytearray(w * h * 4)
    for name in segments:
        x0, y0, x1, y1 = SEGMENTS[name]
        for y in range(y0, y1):
            for x in range(x0, x1):
                i = (y * w + x) * 4
                pixels[i:i + 4] = bytes((editor.GOLD[0], editor.GOLD[1], editor.GOLD[2], 255))
    return w, h, pixels


def fader_cap():
    return editor.plate(28, 14, 3, 1, (200, 196, 186), (150, 146, 138), editor.GOLD)


def panel():
    return editor.plate(120, 80, 8, 1, (58, 58, 64), (38, 38, 43), (92, 88, 80))


def ribbon_indicator():
    """The ribbon's indicator: a gold bar, solid in its middle and fading to both sides; the ribbon
    stretches it to its height."""
    w, h = 16, 40
    pixels = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            alpha = max(0.0, 1.0 - abs(x + 0.5 - w / 2.0) / (w / 2.0)) ** 1.5
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((editor.GOLD[0], editor.GOLD[1], editor.GOLD[2], int(round(255 * alpha))))
    return w, h, pixels


# The organ drawer's nine drawbars, by their tint: brown, cream or black caps.
DRAWBAR_CAPS = ("brown", "brown", "cream", "cream", "black", "cream", "black", "black", "cream")
DRAWBAR_TINTS = {
    "brown": ((150, 96, 58), (96, 58, 34)),
    "cream": ((232, 222, 200), (180, 170, 150)),
    "black": ((70, 70, 76), (24, 24, 28)),
}


def drawbar(cap):
    """One drawbar of the organ drawer: a chromed rod with its coloured cap at the top."""
    w, h, cap_h = 14, 60, 16
    top, bottom = DRAWBAR_TINTS[cap]
    _, _, head = editor.plate(w, cap_h, 3, 1, top, bottom, (20, 20, 22))
    pixels = bytearray(w * h * 4)
    pixels[0:len(head)] = head
    rod_x0, rod_x1 = 4, w - 4
    for y in range(cap_h, h):
        for x in range(rod_x0, rod_x1):
            shine = 1.0 - abs(x + 0.5 - w / 2.0) / ((rod_x1 - rod_x0) / 2.0)
            c = editor.mix((96, 96, 102), (210, 210, 216), shine)
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((c[0], c[1], c[2], 255))
    return w, h, pixels


def octave_keys():
    """(note, x start, x end, black) of the image keyboard's keys, one octave from FIRST_NOTE."""
    keys, white_x = [], 0
    for step in range(12):
        note = FIRST_NOTE + step
        if step in BLACK_STEPS:
            x = white_x - BLACK_W // 2
            keys.append((note, x, x + BLACK_W, True))
        else:
            keys.append((note, white_x, white_x + WHITE_W, False))
            white_x += WHITE_W
    return keys


def eight_position_layers(pressed, left_black, left_white, white_h, black_h):
    """(upper, lower) images of a white key in one position: the part beside the black keys and
    the part below them. A pressed neighbour below uncovers a shaded strip along the key's left
    side (only beside the black keys for a black neighbour)."""
    w, h, pixels = editor.white_key(pressed)(1)
    upper, lower = bytearray(pixels), bytearray(pixels)
    for y in range(h):
        for x in range(w):
            i = (y * w + x) * 4
            shaded = x < 3 and ((left_black and y < black_h) or left_white)
            if shaded:
                for layer in (upper, lower):
                    layer[i:i + 3] = bytes(int(c * 0.55) for c in layer[i:i + 3])
            # Each layer is clear where the other one lies.
            (lower if y < black_h else upper)[i:i + 4] = bytes(4)
    return (w, h, upper), (w, h, lower)


def pedal_cable(w, h, sag, colour):
    """A patch cable between two pedals as the pedal board shows it: a rope of 3 pixels hanging
    `sag` pixels between plugs at both ends of a w x h picture."""
    pixels = bytearray(w * h * 4)
    top = 3.0
    for x in range(w):
        t = (x + 0.5) / w
        centre = top + sag * 4 * t * (1 - t)
        for y in range(h):
            cover = min(1.0, max(0.0, 2.0 - abs(y + 0.5 - centre)))
            plug = (x < 4 or x >= w - 4) and y < 8
            if plug:
                cover, shade = 1.0, (150, 146, 138)
            else:
                shade = colour
            if cover > 0:
                i = (y * w + x) * 4
                pixels[i:i + 4] = bytes((shade[0], shade[1], shade[2], int(round(255 * cover))))
    return w, h, pixels


JOYSTICK_SIDE = 5


def joystick_frame(frame, side):
    """Frame `frame` (1-based) of the joystick strip, a side x side grid of stick positions read
    row by row from the top left: a dark well with a gold knob where the stick leans."""
    w = h = 60
    column, row = (frame - 1) % side, (frame - 1) // side
    kx, ky = (column + 0.5) * w / side, (row + 0.5) * h / side
    c = w / 2.0
    pixels = bytearray(w * h * 4)
    for y in range(h):
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            colour, alpha = (34, 34, 40), 255
            if math.hypot(px - c, py - c) > c - 1:
                colour, alpha = (0, 0, 0), 0
            # The shaft from the centre to the knob.
            dx, dy = kx - c, ky - c
            length = math.hypot(dx, dy)
            if length > 0:
                t = max(0.0, min(1.0, ((px - c) * dx + (py - c) * dy) / (length * length)))
                if math.hypot(px - c - t * dx, py - c - t * dy) < 2.5:
                    colour, alpha = (150, 146, 136), 255
            if math.hypot(px - kx, py - ky) < 7:
                colour, alpha = editor.GOLD, 255
            i = (y * w + x) * 4
            pixels[i:i + 4] = bytes((colour[0], colour[1], colour[2], alpha))
    return w, h, pixels


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the resources folder that receives images/gallery/")
    folder = os.path.join(parser.parse_args().folder, "images", "gallery")

    def write(name, drawn):
        w, h, pixels = drawn
        editor.write_png(os.path.join(folder, name), w, h, pixels)

    for frame in range(1, KNOB_FRAMES + 1):
        write("knob_%d.png" % frame, knob_frame(frame, KNOB_FRAMES))
        # The hover-growing knob's larger strip, frame for frame.
        write("knob-hover_%d.png" % frame, knob_frame(frame, KNOB_FRAMES, 2))
    write("knob-base.png", editor.knob_base(1))
    frames = JOYSTICK_SIDE * JOYSTICK_SIDE
    for frame in range(1, frames + 1):
        write("joystick_%d%d.png" % (frames, frame), joystick_frame(frame, JOYSTICK_SIDE))
    for frame in range(1, FADER_FRAMES + 1):
        write("fader_%d%d.png" % (FADER_FRAMES, frame), fader_frame(frame, FADER_FRAMES))
    for number in range(12):
        write("digits%d.png" % number, glyph(number))
    write("knob-cap.png", knob_cap())
    write("fader-cap.png", fader_cap())
    write("panel.png", panel())
    # The first-generation curve's points: a plain one and the pressed one.
    write("curve-point.png", editor.plate(12, 12, 6, 1, (200, 164, 90), (150, 120, 60), editor.GOLD))
    write("curve-point-hover.png", editor.plate(12, 12, 6, 1, (232, 220, 192), (180, 170, 150), editor.GOLD))
    write("ribbon-indicator.png", ribbon_indicator())
    # The pedal board's cable pictures for two slots: in, out and direct out per slot, the link that
    # spans one slot, and the two pictures of a board without effects.
    cables = os.path.join("pedal-cables", "%s.png")
    write(cables % "in1", pedal_cable(16, 14, 6, editor.GOLD))
    for slot in (1, 2):
        write(cables % ("out%d" % slot), pedal_cable(24, 14, 6, (200, 80, 70)))
        write(cables % ("direct%d" % slot), pedal_cable(24, 14, 6, (112, 144, 192)))
    write(cables % "link1", pedal_cable(40, 14, 8, editor.GOLD))
    write(cables % "nostomp", pedal_cable(30, 14, 6, (200, 80, 70)))
    write(cables % "nostomp-direct", pedal_cable(30, 14, 6, (112, 144, 192)))
    write("meter.png", editor.level_meter(1))
    for number, cap in enumerate(DRAWBAR_CAPS, start=1):
        write(os.path.join("drawbars", "%d.png" % number), drawbar(cap))
    for state, on, hover in (("Off", False, False), ("On", True, False), ("HoverOff", False, True),
                             ("HoverOn", True, True)):
        write("switch-%s.png" % state, editor.pedal_button(on, hover)(1))
    for name, draw in (("key-white-released", editor.white_key(False)), ("key-white-pressed", editor.white_key(True)),
                       ("key-black-released", editor.black_key(False)), ("key-black-pressed", editor.black_key(True))):
        write(name + ".png", draw(1))
    # The image keyboard stretches every key image to its height: a black key's image is as tall
    # as a white key's, clear below the key.
    white_h = editor.white_key(False)(1)[1]
    for note, start, end, black in octave_keys():
        for state, pressed in (("up", False), ("down", True)):
            w, h, pixels = (editor.black_key if black else editor.white_key)(pressed)(1)
            pixels += bytearray(w * (white_h - h) * 4)
            write(os.path.join("keys", "key_%s_%d_bounds_%d_%d.png" % (state, note, start, end)), (w, white_h, pixels))
    with open(os.path.join(folder, "keys", "info.txt"), "w") as info:
        info.write("One octave of image keys from note %d for the widget gallery.\n" % FIRST_NOTE)
    # The eight-positions keyboard: position N - 1 = pressed + 2 x black below pressed + 4 x white
    # below pressed; black keys have the first two positions only.
    black_h = editor.black_key(False)(1)[1]
    for note, start, end, black in octave_keys():
        key_folder = os.path.join("eight-keys", "key_%d" % note)
        for index in range(2 if black else 8):
            name = "pos_%d_x_%d.png" % (index + 1, start)
            if black:
                w, h, pixels = editor.black_key(index == 1)(1)
                write(os.path.join(key_folder, name), (w, h, pixels))
                continue
            upper, lower = eight_position_layers(index & 1, index & 2, index & 4, white_h, black_h)
            write(os.path.join(key_folder, name), upper)
            write(os.path.join(key_folder, "lower_" + name), lower)
    with open(os.path.join(folder, "eight-keys", "info.txt"), "w") as info:
        info.write("One octave of eight-positions keys from note %d for the widget gallery.\n" % FIRST_NOTE)


if __name__ == "__main__":
    main()
