#!/usr/bin/env python3
"""Writes product/resources/Body Resonance.wav: the short impulse response of a piano's wooden body
and soundboard that the demo engine blends into its output when a preset names it. A few damped
resonances (low wood modes and brighter board modes) with a little deterministic noise on the
attack; 16-bit mono at 44.1 kHz, 1,536 samples (about 35 ms, 3 KB).

Usage: python3 scripts/make-body-sample.py [output path]
"""

import argparse
import math
import os
import random
import struct
import wave

RATE = 44100
LENGTH = 1536
# (frequency in Hz, decay time constant in seconds, level)
MODES = [
    (98.0, 0.020, 0.55),
    (181.0, 0.016, 0.45),
    (262.0, 0.012, 0.35),
    (415.0, 0.009, 0.30),
    (697.0, 0.007, 0.22),
    (1130.0, 0.005, 0.16),
    (2210.0, 0.003, 0.10),
]


def samples():
    noise = random.Random(1234)
    out = []
    for n in range(LENGTH):
        t = n / RATE
        value = sum(level * math.exp(-t / tau) * math.sin(2.0 * math.pi * freq * t) for freq, tau, level in MODES)
        value += 0.25 * math.exp(-t / 0.0015) * (noise.random() * 2.0 - 1.0)
        # A short fade keeps the end free of a click.
        if n >= LENGTH - 64:
            value *= (LENGTH - n) / 64.0
        out.append(value)
    peak = max(abs(v) for v in out)
    return [v / peak * 0.9 for v in out]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path", nargs="?", default=os.path.join(root, "product", "resources", "Body Resonance.wav"),
                        help="the WAV file to write (default: %(default)s)")
    path = parser.parse_args().path
    with wave.open(path, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples()))


if __name__ == "__main__":
    main()
