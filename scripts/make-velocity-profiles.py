#!/usr/bin/env python3
"""Writes the factory velocity-curve profiles of the first-generation slot GUIs:
<output folder>/resources/vel_profiles/Factory/<name>.vel, each a "rootnode" of
"velocity-curve-point" elements (x: input velocity, y: output, both 0..1 with six decimals).

Usage: python3 scripts/make-velocity-profiles.py [output folder]   (default: product/resources)
"""

import argparse
import os

# name -> points (x, y), left to right; the first at x = 0, the last at x = 1.
PROFILES = {
    "Linear": [(0.0, 0.0), (1.0, 1.0)],
    "Soft": [(0.0, 0.0), (0.25, 0.45), (0.6, 0.82), (1.0, 1.0)],
    "Hard": [(0.0, 0.0), (0.4, 0.18), (0.75, 0.55), (1.0, 1.0)],
    "Gentle": [(0.0, 0.15), (0.5, 0.6), (1.0, 0.9)],
    "Punchy": [(0.0, 0.0), (0.2, 0.1), (0.45, 0.5), (0.7, 0.9), (1.0, 1.0)],
}


def profile_text(points):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<rootnode>"]
    for x, y in points:
        lines.append('\t<velocity-curve-point x="%f" y="%f"/>' % (x, y))
    lines.append("</rootnode>")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "product", "resources")
    parser.add_argument("output", nargs="?", default=default)
    args = parser.parse_args()
    folder = os.path.join(args.output, "resources", "vel_profiles", "Factory")
    os.makedirs(folder, exist_ok=True)
    for name, points in PROFILES.items():
        with open(os.path.join(folder, name + ".vel"), "w", encoding="utf-8", newline="\n") as out:
            out.write(profile_text(points))


if __name__ == "__main__":
    main()
