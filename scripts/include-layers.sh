#!/usr/bin/env bash
# Checks the includes of the floors against the floor table.
#   bash scripts/include-layers.sh          the report: every upward include, by file, grouped by the
#                                           pair of floors (exit status 0)
#   bash scripts/include-layers.sh --check  the same, exiting 1 when there is any (scripts/test.sh
#                                           runs it before it builds)
# The build refuses most of them already (a floor's library sees only the include roots of the floors
# below it); the check also catches an include that a floor's folder and its own folder's neighbours
# would let through, and one that comes in through a test's or a tool's wider include path.
# An include "a/b.h" resolves as the compiler finds it: in the including file's folder, then under the
# file's own root, then under the others (src/<floor>/ for each floor; basictools/, ziptool/src/ and
# platform/ are base, their tests aside); includes that resolve nowhere (system, SDK) are skipped.
#
# Floors, lowest first; a floor includes itself and the floors it names (docs/ARCHITECTURE.md):
#   base      basictools/ ziptool/ platform/                                        -
#   model     Params/, Engine/ (the engine interface), Common/, MidiConfig/, the    base
#             leaf interfaces
#   host      NorvaneProcessor/ (content loading, engine hosting)                   base model
#   presets   Preset/ (the preset core, undo), actions/                             base model
#   library   PresetBrowser/ Project/ SoundDesignManager/ that are no views         base model presets
#   ui        DeclarativeUI/, look-and-feel, drawing, fonts, images, generic        base model
#             widgets and dialogs
#   features  GUIActions/, the browser's, concerts', sound design's and playlists'   everything below
#             views, the local-preset widgets, the widgets built on those floors
#   editor    Editor/, JucedGuiParamController                                      everything below
#   plugin    VST3/ (with PluginPresetManager/ and HardwareDisplay/), GUI/          everything below
#
# Where the cut differs from the architecture's first table, and why:
# - model/DeclarativeUI/ScopedOutsideWrite.h and model/DeclarativeUI/IUndoSystem.h are leaf headers (no
#   include of ours) that the undo system of the preset core uses, so that presets need no ui. So are
#   model/Preset/PresetNameCharacters.h (what a name field takes, for the text box and the preset
#   views) and model/PresetBrowser/ResultListListeners.h (the rows and listeners that the list view
#   and the browser's controller share).
# - presets/PresetBrowser/PresetLoader (the delayed load of a preset file) is what the preset manager
#   owns and runs; it includes only the preset core.
# - ui/GUIActions/wiring/ComponentFlasher (a colour flash on a component's timer) includes only ui, and
#   a widget uses it.
# - The widgets built on a floor that ui may not include are features: on the preset manager or its
#   menu (UndoSystemDisplay*, cables/CableManager and StackableCableJacks,
#   legacy/BrowsableVelocityEditor, msegs/BasicMultiPointEnvelopEditor and
#   LoopableMultipointEnvelopEditor), on the samples manager (SampleLoader), on the engine's feedback
#   streams (meters/Oscilloscope). Only the catalogs (editor) and their own family include them.
# - ui/PresetBrowser/ResultList* and ResultListHeader* are the generic list view that the browser and
#   the undo history both show (they include only ui).
# - features/Preset/PresetPopupMenu is a view (a menu over the preset manager), with the *Component*
#   views of Preset/.
# - features/dialogs/SampleMissingPopup asks the samples manager's life (actions/).
# - The windows and tabs of SoundDesignManager/ and PresetBrowser/BrowserCallbacks (it wires the views
#   to the controller) are views: features.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import collections, os, re, sys
FLOORS = ["base", "model", "host", "presets", "library", "ui", "features", "editor", "plugin"]
MAY_INCLUDE = {
    "base": set(), "model": {"base"}, "host": {"base", "model"}, "presets": {"base", "model"},
    "library": {"base", "model", "presets"}, "ui": {"base", "model"},
    "features": {"base", "model", "host", "presets", "library", "ui"},
    "editor": {"base", "model", "host", "presets", "library", "ui", "features"},
    "plugin": {"base", "model", "host", "presets", "library", "ui", "features", "editor"},
}
ROOTS = dict({f: "src/" + f for f in FLOORS[1:]},
             **{"basictools": "basictools", "ziptool": "ziptool/src", "platform": "platform"})
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')

def floor_of(key):
    root = key.split(":", 1)[0]
    return root if root in FLOORS else "base"

def resolve(root, directory, name):
    # As the compiler does: the including file's folder, then the include roots.
    local = os.path.normpath(os.path.join(directory, name))
    if os.path.isfile(local) and not os.path.relpath(local, ROOTS[root]).startswith(".."):
        return root + ":" + os.path.relpath(local, ROOTS[root])
    for other in [root] + [r for r in ROOTS if r != root]:
        if os.path.isfile(os.path.join(ROOTS[other], name)):
            return other + ":" + os.path.normpath(name)
    return None

def walk(top):
    for directory, folders, names in os.walk(top):
        folders[:] = [f for f in folders if f != "tests"]
        yield directory, names

if sys.argv[1:] not in ([], ["--check"]):
    raise SystemExit("usage: include-layers.sh [--check]")
keys, edges, lines = [], [], 0
for root, top in ROOTS.items():
    for directory, names in sorted(walk(top)):
        for name in sorted(names):
            if not name.endswith((".h", ".hpp", ".cpp", ".c", ".inl")):
                continue
            path = os.path.join(directory, name)
            key = root + ":" + os.path.relpath(path, top)
            keys.append(key)
            with open(path, errors="ignore") as source:
                for number, text in enumerate(source, 1):
                    match = INCLUDE.match(text)
                    target = match and resolve(root, directory, match.group(1))
                    if target:
                        lines += 1
                        edges.append((key, target, f"{path}:{number}: {text.strip()}"))
upward = collections.defaultdict(list)
for source, target, where in edges:
    a, b = floor_of(source), floor_of(target)
    if a != b and b not in MAY_INCLUDE[a]:
        upward[(a, b)].append(where)
total = sum(len(v) for v in upward.values())
count = collections.Counter(floor_of(key) for key in keys)
print(f"resolved #include \"...\" lines: {lines} in {len(keys)} files")
print("files by floor: " + " ".join(f"{f} {count[f]}" for f in FLOORS))
print(f"upward includes by the floor table: {total}")
for (a, b) in sorted(upward, key=lambda p: (FLOORS.index(p[0]), FLOORS.index(p[1]))):
    print(f"{a} -> {b}: {len(upward[(a, b)])}")
    for where in upward[(a, b)]:
        print("  " + where)
if sys.argv[1:] == ["--check"] and total:
    print(f"include-layers: {total} upward include(s)")
    sys.exit(1)
PY
