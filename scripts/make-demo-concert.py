#!/usr/bin/env python3
"""Writes product/resources/concerts/Demo Concert.tbconcert: the factory demo concert, a zip archive
(entries stored, fixed dates) whose top folder "Demo Concert.tbconcert" holds the playlists folder
"Playlist" as the instrument keeps it: the playlist file "plugin.concert.xml" and, per playlist, one
folder per song with a copy of a factory preset of the bundle.

Usage: python3 scripts/make-demo-concert.py [output path]
"""

import argparse
import os
import zipfile

TOP = "Demo Concert.tbconcert"
DATE = (2026, 1, 1, 0, 0, 0)

# (playlist, [(song folder, factory bank, preset name)])
PLAYLISTS = [
    ("Evening Set", [("0000000001", "Factory", "Concert Grand"),
                     ("0000000002", "Factory", "Soft Felt"),
                     ("0000000003", "Factory", "Dark Ballad")]),
    ("Encore", [("0000000004", "Stage", "Tine Stage"),
                ("0000000005", "Factory", "Honky-Tonk")]),
]


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def playlist_file():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<rootnode>"]
    for index, (name, songs) in enumerate(PLAYLISTS):
        lines.append('\t<playlist index="%d" name="%s">' % (index, escape(name)))
        for slot, (folder, bank, preset) in enumerate(songs):
            path = "%s/User/%s/%s" % (folder, bank, preset)
            lines.append('\t\t<preset name="%s" path="%s" index="%d" />' % (escape(preset), escape(path), slot))
        lines.append("\t</playlist>")
    lines.append('\t<info current_index="-1" />')
    lines.append("</rootnode>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def add(archive, name, data):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = zipfile.ZIP_STORED
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
    archive.writestr(info, data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("path", nargs="?",
                        default=os.path.join(root, "product", "resources", "concerts", TOP),
                        help="the archive to write (default: %(default)s)")
    path = parser.parse_args().path
    presets = os.path.join(root, "product", "resources", "presets", "Brisquel 2", "Factory")

    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        add(archive, TOP + "/", b"")
        add(archive, TOP + "/Playlist/", b"")
        add(archive, TOP + "/Playlist/plugin.concert.xml", playlist_file())
        for name, songs in PLAYLISTS:
            add(archive, "%s/Playlist/%s/" % (TOP, name), b"")
            for folder, bank, preset in songs:
                base = "%s/Playlist/%s/%s" % (TOP, name, folder)
                add(archive, base + "/", b"")
                add(archive, base + "/User/", b"")
                add(archive, "%s/User/%s/" % (base, bank), b"")
                with open(os.path.join(presets, bank, preset), "rb") as source:
                    add(archive, "%s/User/%s/%s" % (base, bank, preset), source.read())
    os.replace(temporary, path)


if __name__ == "__main__":
    main()
