#!/usr/bin/env bash
# Reports how the two libraries' folders include each other.
#   bash scripts/include-layers.sh           the report
#   bash scripts/include-layers.sh --check   exits 1 when the UI framework (DeclarativeUI/) includes
#                                            anything built on it, printing those lines
# An include "a/b.h" resolves against the including file's own library first, then the other one,
# then the including file's folder; includes that resolve nowhere (system, SDK, basictools) are skipped.
#
# Layer table: a folder may include its own layer and the layers below it; anything else is an
# upward include. "jl:" is jucenorvanelib/src, "wl:" wrapperlib/src, "." a library's top files.
#   0  base       jl:Midi wl:Common wl:Params wl:Engine wl:NorvaneProcessor wl:actions wl:Preset wl:Midi
#   1  framework  jl:DeclarativeUI, and jl:. (look-and-feel, drawing attributes, fonts, images)
#   2  built on   jl:widgets jl:dialogs jl:GUIActions jl:Preset jl:PresetBrowser jl:Project
#                 jl:SoundDesignManager
#   3  editor     jl:Editor (the composition root)
#   4  plug-in UI wl:GUI
#   5  plug-in    wl:VST3
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import collections, os, re, sys
ROOTS = {"jl": "jucenorvanelib/src", "wl": "wrapperlib/src"}
LAYERS = {"jl:.": 1, "jl:Midi": 0, "wl:Common": 0, "wl:Params": 0, "wl:Engine": 0, "wl:NorvaneProcessor": 0, "wl:actions": 0,
          "wl:Preset": 0, "wl:Midi": 0, "jl:DeclarativeUI": 1, "jl:widgets": 2, "jl:dialogs": 2,
          "jl:GUIActions": 2, "jl:Preset": 2, "jl:PresetBrowser": 2, "jl:Project": 2,
          "jl:SoundDesignManager": 2, "jl:Editor": 3, "wl:GUI": 4, "wl:VST3": 5}
ABOVE_FRAMEWORK = {"jl:widgets", "jl:GUIActions", "jl:dialogs", "jl:Preset", "jl:PresetBrowser", "jl:Editor"}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')

def folder(lib, rel):
    parts = rel.split("/")
    return lib + ":" + (parts[0] if len(parts) > 1 else ".")

def resolve(lib, directory, name):
    for other in [lib] + [l for l in ROOTS if l != lib]:
        if os.path.isfile(os.path.join(ROOTS[other], name)):
            return folder(other, name)
    local = os.path.join(directory, name)
    return folder(lib, os.path.relpath(local, ROOTS[lib])) if os.path.isfile(local) else None

edges, files, lines = [], 0, 0
for lib, root in ROOTS.items():
    for directory, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            path = os.path.join(directory, name)
            files += 1
            with open(path, errors="ignore") as source:
                for number, text in enumerate(source, 1):
                    match = INCLUDE.match(text)
                    target = match and resolve(lib, directory, match.group(1))
                    if target:
                        lines += 1
                        edges.append((folder(lib, os.path.relpath(path, root)), target, f"{path}:{number}: {text.strip()}"))
framework = [e for e in edges if e[0] == "jl:DeclarativeUI" and e[1] in ABOVE_FRAMEWORK]
if sys.argv[1:] == ["--check"]:
    for _, _, where in framework:
        print(where)
    if framework:
        print(f"include-layers: DeclarativeUI/ includes {len(framework)} time(s) what is built on it")
    sys.exit(1 if framework else 0)
print(f"resolved #include \"...\" lines: {lines} in {files} files")
for lib, root in ROOTS.items():
    print(f"{root}: " + " ".join(sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))))
print(f"framework upward includes (DeclarativeUI/ -> built on it): {len(framework)}")
for _, _, where in framework:
    print("  " + where)
upward = collections.Counter((a, b) for a, b, _ in edges
                             if a != b and LAYERS.get(a, 0) < LAYERS.get(b, 0))
print(f"upward includes by the layer table: {sum(upward.values())}")
for (a, b), count in sorted(upward.items()):
    print(f"  {a} -> {b}: {count}")
PY
