#!/usr/bin/env bash
# Reports how the files of the two libraries (jucenorvanelib/src, wrapperlib/src) include each other,
# measured against the floors they are being cut into.
#   bash scripts/include-layers.sh              the report: every upward include, by file, grouped by
#                                               the pair of floors (exit status 0)
#   bash scripts/include-layers.sh --check      exits 1 when the UI framework (DeclarativeUI/) includes
#                                               anything built on it, printing those lines
#   bash scripts/include-layers.sh --placement  one line per file: "<file> <floor>"
# An include "a/b.h" resolves as the compiler finds it: in the including file's folder, then under
# the file's own root, then under the others (the two libraries, or after the split the floors'
# folders src/<floor>/; basictools/, ziptool/src/ and platform/ are base); includes that resolve
# nowhere (system, SDK) are skipped.
#
# Floors, lowest first; a floor includes itself and the floors it names:
#   base      basictools/ ziptool/ platform/, and the replacing file writer     -
#   model     wl Params Engine Common, jl Midi (to be MidiConfig/), the leaf      base
#             interfaces IUndoSystem, ScopedOutsideWrite, ISamplesManager, FilePathIndexer, the engine
#             interface (NorvaneProcessor/IProcessor.h, NorvanePackets.h, NorvaneProcessData.h)
#   host      wl NorvaneProcessor                                                 base model
#   presets   jl Preset (its core), wl actions                                    base model
#   library   the files of PresetBrowser/, Project/, SoundDesignManager/ that     base model presets
#             are no views
#   ui        jl DeclarativeUI, jl top files (look-and-feel, drawing, fonts,      base model
#             images), generic widgets and dialogs
#   features  GUIActions, the views of PresetBrowser/ Project/                    everything below
#             SoundDesignManager/, the playlist and local-preset widgets
#   editor    jl Editor, JucedGuiParamController                                  everything below
#   plugin    wl VST3 GUI, wl Preset (to be VST3/PluginPresetManager), wl Midi     everything below
#             (to be VST3/HardwareDisplay)
#
# Where the cut differs from the architecture's first table, and why:
# - DeclarativeUI/ScopedOutsideWrite.h and DeclarativeUI/IUndoSystem.h are leaf headers (no include of
#   ours) that the undo system of the preset core uses: model, so that presets need no ui. So are
#   Preset/PresetNameCharacters.h (what a name field takes, for the text box and the preset views)
#   and PresetBrowser/ResultListListeners.h (the rows and listeners that the list view and the
#   browser's controller share).
# - PresetBrowser/PresetLoader (the delayed load of a preset file) is what the preset manager owns
#   and runs; it includes only the preset core: presets.
# - GUIActions/wiring/ComponentFlasher (a colour flash on a component's timer) includes only ui and
#   a widget uses it: ui.
# - The widgets that are built on a floor that ui may not include are features: on the preset
#   manager or its menu (UndoSystemDisplay*, cables/CableManager and StackableCableJacks,
#   legacy/BrowsableVelocityEditor, msegs/BasicMultiPointEnvelopEditor and
#   LoopableMultipointEnvelopEditor), on the samples manager (SampleLoader), on the engine's feedback
#   streams (meters/Oscilloscope). Only the catalogs (editor) and their own family include them.
# - PresetBrowser/ResultList* and ResultListHeader* are the generic list view
#   the browser and the undo history both show (they include only ui): ui.
# - Preset/PresetPopupMenu is a view (a menu over the preset manager): features, with the *Component*
#   views of Preset/.
# - dialogs/SampleMissingPopup asks the samples manager's life (actions/): features.
# - SoundDesignManager/'s windows and tabs (ContentWindow, FeaturedLists, UtilityTabs,
#   TabPresetValidator) and PresetBrowser/BrowserCallbacks (it wires the views to the controller) are
#   views: features.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import collections, fnmatch, os, re, sys
FLOORS = ["base", "model", "host", "presets", "library", "ui", "features", "editor", "plugin"]
# Where the files are: before the split the two libraries (their files placed by PLACEMENT), after it
# one folder per floor under src/. base is basictools/, ziptool/src/ and platform/ (their tests aside).
SPLIT = os.path.isdir("src/model")
BASE_ROOTS = {"basictools": "basictools", "ziptool": "ziptool/src", "platform": "platform"}
if SPLIT:
    ROOTS = {f: "src/" + f for f in FLOORS[1:]}
else:
    ROOTS = {"jl": "jucenorvanelib/src", "wl": "wrapperlib/src"}
ALL_ROOTS = dict(ROOTS, **BASE_ROOTS)
MAY_INCLUDE = {
    "base": set(), "model": {"base"}, "host": {"base", "model"}, "presets": {"base", "model"},
    "library": {"base", "model", "presets"}, "ui": {"base", "model"},
    "features": {"base", "model", "host", "presets", "library", "ui"},
    "editor": {"base", "model", "host", "presets", "library", "ui", "features"},
    "plugin": {"base", "model", "host", "presets", "library", "ui", "features", "editor"},
}
# First match wins: the files named one by one, then whole folders.
PLACEMENT = [
    ("base", ["jl:Preset/ReplacingFileWriter.*"]),
    ("model", ["jl:DeclarativeUI/IUndoSystem.h", "jl:DeclarativeUI/ScopedOutsideWrite.h",
               "jl:PresetBrowser/ResultListListeners.h", "jl:Preset/PresetNameCharacters.h",
               "wl:actions/ISamplesManager.h", "wl:actions/FilePathIndexer.*"]),
    ("presets", ["jl:PresetBrowser/PresetLoader.*"]),
    ("ui", ["jl:PresetBrowser/ResultList.*", "jl:PresetBrowser/ResultListHeader.*",
            "jl:GUIActions/wiring/ComponentFlasher.*"]),
    ("features", ["jl:Preset/*Component*", "jl:Preset/PresetPopupMenu.*",
                  "jl:PresetBrowser/BrowserCallbacks.*", "jl:PresetBrowser/BrowserCombobox.*",
                  "jl:PresetBrowser/BrowserToolbarPreset.*", "jl:PresetBrowser/DropPresetComponent.*",
                  "jl:PresetBrowser/EditableButton.*", "jl:PresetBrowser/FilterItemBorder.*",
                  "jl:PresetBrowser/PresetBrowserPanel.*", "jl:PresetBrowser/PresetBrowserResultList.*",
                  "jl:PresetBrowser/PresetInfoViewer.*", "jl:PresetBrowser/PresetSavePopup.*",
                  "jl:PresetBrowser/SearchResultDialog.*", "jl:PresetBrowser/SmartFilledComponentWidget.*",
                  "jl:PresetBrowser/SmartSearchBar.*", "jl:Project/ProjectViews.*",
                  "jl:SoundDesignManager/ContentWindow.*", "jl:SoundDesignManager/FeaturedLists.*",
                  "jl:SoundDesignManager/UtilityTabs.*", "jl:SoundDesignManager/TabPresetValidator.*",
                  "jl:widgets/playlists/*", "jl:widgets/localpresets/*", "jl:widgets/PlaylistComponent*",
                  "jl:widgets/msegs/MsegPresetBrowser.*", "jl:dialogs/SampleMissingPopup.*",
                  "jl:widgets/UndoSystemDisplay*", "jl:widgets/SampleLoader.*", "jl:widgets/meters/Oscilloscope.*",
                  "jl:widgets/cables/CableManager.*", "jl:widgets/cables/StackableCableJacks.*",
                  "jl:widgets/legacy/BrowsableVelocityEditor.*", "jl:widgets/msegs/BasicMultiPointEnvelopEditor.*",
                  "jl:widgets/msegs/LoopableMultipointEnvelopEditor.*"]),
    ("editor", ["jl:JucedGuiParamController.*"]),
    ("model", ["wl:Params/*", "wl:Engine/*", "wl:Common/*", "jl:Midi/*"]),
    ("host", ["wl:NorvaneProcessor/*"]),
    ("presets", ["jl:Preset/*", "wl:actions/*"]),
    ("library", ["jl:PresetBrowser/*", "jl:Project/*", "jl:SoundDesignManager/*"]),
    ("ui", ["jl:DeclarativeUI/*", "jl:widgets/*", "jl:dialogs/*", "jl:."]),
    ("features", ["jl:GUIActions/*"]),
    ("editor", ["jl:Editor/*"]),
    ("plugin", ["wl:VST3/*", "wl:GUI/*", "wl:Preset/*", "wl:Midi/*"]),
]
# The folders built on the UI framework (DeclarativeUI/), by name.
ABOVE_FRAMEWORK = {"widgets", "GUIActions", "dialogs", "Preset", "PresetBrowser", "Editor"}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')

def floor_of(key):
    root = key.split(":", 1)[0]
    if root in BASE_ROOTS:
        return "base"
    if SPLIT:
        return root
    for floor, patterns in PLACEMENT:
        for pattern in patterns:
            # "jl:." is the library's own top files
            if (key.startswith("jl:") and "/" not in key) if pattern == "jl:." else fnmatch.fnmatchcase(key, pattern):
                return floor
    raise SystemExit(f"include-layers: no floor for {key}")

def folder_name(key):
    parts = key.split(":", 1)[1].split("/")
    return parts[0] if len(parts) > 1 else "."

def resolve(root, directory, name):
    # As the compiler does: the including file's folder, then the include roots.
    local = os.path.normpath(os.path.join(directory, name))
    if os.path.isfile(local) and not os.path.relpath(local, ALL_ROOTS[root]).startswith(".."):
        return root + ":" + os.path.relpath(local, ALL_ROOTS[root])
    for other in [root] + [r for r in ALL_ROOTS if r != root]:
        if os.path.isfile(os.path.join(ALL_ROOTS[other], name)):
            return other + ":" + os.path.normpath(name)
    return None

def walk(top):
    for directory, folders, names in os.walk(top):
        folders[:] = [f for f in folders if f != "tests"]
        yield directory, names

keys, edges, lines = [], [], 0
for root, top in ALL_ROOTS.items():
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
floors = {key: floor_of(key) for key in keys}
if sys.argv[1:] == ["--placement"]:
    for key in keys:
        root, rel = key.split(":", 1)
        if root in ROOTS:
            print(f"{ROOTS[root]}/{rel} {floors[key]}")
    sys.exit(0)
framework = [e for e in edges if floors[e[0]] == "ui" and folder_name(e[0]) == "DeclarativeUI"
             and folder_name(e[1]) in ABOVE_FRAMEWORK]
if sys.argv[1:] == ["--check"]:
    for _, _, where in framework:
        print(where)
    if framework:
        print(f"include-layers: DeclarativeUI/ includes {len(framework)} time(s) what is built on it")
    sys.exit(1 if framework else 0)
if sys.argv[1:]:
    raise SystemExit("usage: include-layers.sh [--check | --placement]")
print(f"resolved #include \"...\" lines: {lines} in {len(keys)} files")
count = collections.Counter(floors.values())
print("files by floor: " + " ".join(f"{f} {count[f]}" for f in FLOORS))
print(f"framework upward includes (DeclarativeUI/ -> built on it): {len(framework)}")
upward = collections.defaultdict(list)
for source, target, where in edges:
    a, b = floors[source], floors[target]
    if a != b and b not in MAY_INCLUDE[a]:
        upward[(a, b)].append(where)
print(f"upward includes by the floor table: {sum(len(v) for v in upward.values())}")
for (a, b) in sorted(upward, key=lambda p: (FLOORS.index(p[0]), FLOORS.index(p[1]))):
    print(f"{a} -> {b}: {len(upward[(a, b)])}")
    for where in upward[(a, b)]:
        print("  " + where)
PY
