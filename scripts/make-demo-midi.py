#!/usr/bin/env python3
"""Writes product/resources/demo.mid: eight bars for piano in F major, a bass note and chords
(struck again halfway through a whole bar) with the sustain pedal changed at every chord, a melody in the right hand and a slowing tempo at
the end. A format 1 standard MIDI file (a tempo track and two note tracks, 480 ticks per quarter
note), written with running status.

Usage: python3 scripts/make-demo-midi.py [output path]
"""

import argparse
import os
import struct

TICKS_PER_QUARTER = 480
BAR = 4 * TICKS_PER_QUARTER
CHANNEL = 0

# (bar, beat, beats, bass, chord notes, accent), beats counted from 0; the accent raises the velocities.
CHORDS = [
    (0, 0, 4, 41, (57, 60, 65), 0),  # F
    (1, 0, 4, 50, (53, 57, 62), 0),  # Dm
    (2, 0, 4, 46, (53, 58, 62), 0),  # Bb
    (3, 0, 4, 48, (52, 55, 60), 0),  # C
    (4, 0, 4, 45, (53, 57, 60), 0),  # F/A
    (5, 0, 4, 46, (53, 58, 62), 0),  # Bb
    (6, 0, 2, 43, (53, 58, 62), 0),  # Gm7
    (6, 2, 2, 48, (52, 55, 58), 0),  # C7
    (7, 0, 3, 41, (57, 60, 65), 18),  # F
]

# (bar, beat, beats, note, velocity)
MELODY = [
    (0, 0, 1, 72, 92), (0, 1, 1, 69, 84), (0, 2, 1, 72, 88), (0, 3, 1, 77, 98),
    (1, 0, 1.5, 76, 96), (1, 1.5, 0.5, 74, 82), (1, 2, 2, 69, 86),
    (2, 0, 1, 74, 90), (2, 1, 1, 77, 96), (2, 2, 0.5, 76, 88), (2, 2.5, 0.5, 74, 84), (2, 3, 1, 72, 86),
    (3, 0, 1, 67, 82), (3, 1, 1, 72, 88), (3, 2, 2, 76, 94),
    (4, 0, 1, 77, 96), (4, 1, 0.5, 76, 86), (4, 1.5, 0.5, 77, 90), (4, 2, 2, 81, 100),
    (5, 0, 1, 79, 94), (5, 1, 1, 77, 90), (5, 2, 1, 74, 86), (5, 3, 1, 70, 84),
    (6, 0, 1, 69, 88), (6, 1, 1, 70, 86), (6, 2, 1, 67, 84), (6, 3, 1, 76, 90),
    (7, 0, 3, 77, 108),
]

# (bar, beat, beats per minute): a ritardando over the last two bars.
TEMPI = [(0, 0, 92), (6, 0, 84), (7, 0, 72)]

PEDAL_DELAY = 60  # ticks after a chord's attack before the pedal goes down again


def tick(bar, beat):
    return int(round(bar * BAR + beat * TICKS_PER_QUARTER))


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, order, bytes); a status byte equal to the previous channel status is left
    out (running status), meta events cancel it."""
    events = sorted(events, key=lambda e: (e[0], e[1]))
    data = bytearray()
    last_tick = 0
    running = None
    for when, _, message in events:
        data += variable_length(when - last_tick)
        last_tick = when
        status = message[0]
        if status == 0xFF:
            running = None
            data += message
        elif status == running:
            data += message[1:]
        else:
            running = status
            data += message
    data += variable_length(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def note(when, beats, pitch, velocity):
    # Note-offs as note-ons of velocity 0, so that running status carries across them; they sort
    # before note-ons at the same tick so a repeated key is released before it is struck again.
    end = when + int(round(beats * TICKS_PER_QUARTER)) - 10
    return [(when, 2, bytes([0x90 | CHANNEL, pitch, velocity])),
            (end, 0, bytes([0x90 | CHANNEL, pitch, 0]))]


def pedal(when, down):
    return (when, 1 if not down else 3, bytes([0xB0 | CHANNEL, 64, 127 if down else 0]))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path", nargs="?", default=os.path.join(root, "product", "resources", "demo.mid"),
                        help="the MIDI file to write (default: %(default)s)")
    path = parser.parse_args().path

    tempo_events = [(0, 0, b"\xFF\x03" + variable_length(10) + b"Brisquel 2"),
                    (0, 0, b"\xFF\x58\x04\x04\x02\x18\x08")]  # 4/4
    for bar, beat, bpm in TEMPI:
        microseconds = int(round(60000000 / bpm))
        tempo_events.append((tick(bar, beat), 1, b"\xFF\x51\x03" + microseconds.to_bytes(3, "big")))

    chords = []
    for bar, beat, beats, bass, notes, accent in CHORDS:
        start = tick(bar, beat)
        chords += note(start, beats, bass, 84 + accent)
        # The chord is struck again halfway through a whole bar.
        strikes = [(0, 2), (2, 2)] if beats == 4 else [(0, beats)]
        for offset, length in strikes:
            for i, pitch in enumerate(notes):
                chords += note(start + offset * TICKS_PER_QUARTER, length, pitch,
                               70 + 4 * i - 6 * (offset > 0) + accent)
        # Legato pedalling: up at the new chord, down again just after it.
        if start > 0:
            chords.append(pedal(start, False))
        chords.append(pedal(start + PEDAL_DELAY, True))
    last = max(e[0] for e in chords)
    chords.append(pedal(last + TICKS_PER_QUARTER, False))

    melody = []
    for bar, beat, beats, pitch, velocity in MELODY:
        melody += note(tick(bar, beat), beats, pitch, min(127, velocity + 12))

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, TICKS_PER_QUARTER)
    with open(path, "wb") as out:
        out.write(header + track_chunk(tempo_events) + track_chunk(chords) + track_chunk(melody))
    print(path)


if __name__ == "__main__":
    main()
