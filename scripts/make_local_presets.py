#!/usr/bin/env python3
"""Writes the factory local presets of the demo editor under product/resources/local_presets: one
small XML file per preset ("rootnode" with "protection", "size" and one "param" per value, ids in
the order of the parameters the editor's local preset manager lists for the target).

  local_presets/EQ/Factory/<name>.eqpreset       the three equaliser bands (frequency, gain, width each)
  local_presets/MSEG/Factory/<n> <name>.msegpreset  the MSEG page's envelope shapes, numbered in the
                                                    order of the page's preset strip

Usage: python3 scripts/make_local_presets.py [resources folder]   (default: product/resources)
"""

import argparse
import math
import os

# The EQ target lists, per band low, middle, high: frequency (20 Hz .. 20 kHz, logarithmic),
# gain (-12 .. +12 dB), width Q (0.25 .. 16, logarithmic).
EQ_PRESETS = {
    "Default": [(220, 0.0, 0.70710678), (1200, 0.0, 0.7), (4500, 0.0, 0.70710678)],
    "Warm": [(180, 5.0, 0.8), (2500, -2.0, 0.9), (5000, -6.0, 0.7)],
    "Bright": [(150, -3.0, 0.7), (3000, 2.0, 1.0), (3500, 8.0, 0.7)],
    "AM Radio": [(400, -12.0, 0.7), (1500, 9.0, 2.0), (3000, -12.0, 0.7)],
    "Scooped": [(120, 4.0, 0.7), (900, -9.0, 1.4), (6000, 4.0, 0.7)],
}


# The MSEG target list: X and Y of the 8 points, the bends of the 7 segments (0.5 straight), the
# index of the last point in use (0 .. 7), the loop's first point and its last (the sustain point
# without a loop), both 0 .. 7; the editor keeps the loop's last point before the envelope's last
# point when there are three points or more. Unused points sit at x = 1, y = 0.
MSEG_MAX_POINTS = 8
MSEG_PRESETS = [
    # name, points (x, y), bends of the segments between them, loop start, loop end / sustain point
    ("Ramp Up", [(0.0, 0.0), (1.0, 1.0)], [0.5], 0, 1),
    ("Ramp Down", [(0.0, 1.0), (1.0, 0.0)], [0.5], 0, 1),
    ("Triangle", [(0.0, 0.0), (0.5, 1.0), (1.0, 0.0)], [0.5, 0.5], 0, 1),
    ("Pluck", [(0.0, 0.0), (0.02, 1.0), (0.3, 0.35), (1.0, 0.0)], [0.5, 0.25, 0.3], 1, 2),
    ("Swell", [(0.0, 0.0), (0.7, 1.0), (0.85, 0.8), (1.0, 0.0)], [0.8, 0.5, 0.5], 1, 2),
    ("Steps", [(0.0, 0.25), (0.25, 0.25), (0.25, 0.5), (0.5, 0.5), (0.5, 0.75), (0.75, 0.75), (0.75, 1.0),
               (1.0, 1.0)], [0.5] * 7, 0, 6),
]


def mseg_values(points, bends, loop_start, loop_end):
    count = len(points)
    assert 2 <= count <= MSEG_MAX_POINTS and len(bends) == count - 1
    assert 0 <= loop_start < loop_end <= max(count - 2, 1)
    padded = points + [(1.0, 0.0)] * (MSEG_MAX_POINTS - count)
    values = []
    for x, y in padded:
        values += [x, y]
    values += bends + [0.5] * (MSEG_MAX_POINTS - 1 - len(bends))
    last = MSEG_MAX_POINTS - 1
    values += [(count - 1) / last, loop_start / last, loop_end / last]
    return values


def log_norm(value, low, high):
    return math.log(value / low) / math.log(high / low)


def eq_values(bands):
    values = []
    for freq, gain, q in bands:
        values += [log_norm(freq, 20.0, 20000.0), (gain + 12.0) / 24.0, log_norm(q, 0.25, 16.0)]
    return values


def preset_text(values):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<rootnode>", '\t<protection flag="Factory"/>',
             '\t<size nb-params="%d"/>' % len(values)]
    for index, value in enumerate(values):
        lines.append('\t<param id="%d" value="%f"/>' % (index, min(max(value, 0.0), 1.0)))
    lines.append("</rootnode>")
    return "\n".join(lines) + "\n"


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as stream:
        stream.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("resources", nargs="?", default=os.path.join(here, "..", "product", "resources"))
    arguments = parser.parse_args()
    eq_folder = os.path.join(arguments.resources, "local_presets", "EQ", "Factory")
    for name, bands in sorted(EQ_PRESETS.items()):
        write(eq_folder, name + ".eqpreset", preset_text(eq_values(bands)))
    mseg_folder = os.path.join(arguments.resources, "local_presets", "MSEG", "Factory")
    for number, (name, points, bends, loop_start, loop_end) in enumerate(MSEG_PRESETS, start=1):
        write(mseg_folder, "%d %s.msegpreset" % (number, name), preset_text(mseg_values(points, bends, loop_start, loop_end)))


if __name__ == "__main__":
    main()
