#!/usr/bin/env bash
# Moves the files of jucenorvanelib/src and wrapperlib/src into one folder per floor, src/<floor>/
# (each floor's include root), as scripts/include-layers.sh --placement places them, and turns the
# two libraries into one static library per floor (src/CMakeLists.txt). Folder names are kept, so
# most include lines stay as they are; the script rewrites the ones that name a moved folder
# (jl Midi/ -> MidiConfig/, wl Preset/ -> VST3/PluginPresetManager/, wl Midi/ -> VST3/HardwareDisplay/,
# the replacing file writer -> basictools/) and the ones that named a sibling now on another floor.
#   bash scripts/split-floors.sh          moves (git mv), rewrites, and writes the CMake files
#   bash scripts/split-floors.sh --dry    prints the moves and the rewritten include lines only
# It refuses a tree that is not as it expects (an unknown file, a CMake block that changed), so that
# a run on another commit stops instead of half-moving.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d jucenorvanelib/src ] || { echo "split-floors: no jucenorvanelib/src: already split?"; exit 1; }
placement=$(bash scripts/include-layers.sh --placement)
exec python3 - "$@" 3<<<"$placement" <<'PY'
import os, re, subprocess, sys
DRY = sys.argv[1:] == ["--dry"]
ROOTS = {"jl": "jucenorvanelib/src", "wl": "wrapperlib/src"}
FLOORS = ["model", "host", "presets", "library", "ui", "features", "editor", "plugin"]
INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(".*)$')

def libkey(path):
    for lib, root in ROOTS.items():
        if path.startswith(root + "/"):
            return lib, path[len(root) + 1:]
    raise SystemExit(f"split-floors: {path} is in neither library")

# old path -> (new path, new include name)
moves = {}
for line in os.fdopen(3).read().split("\n"):
    if not line.strip():
        continue
    path, floor = line.split()
    lib, rel = libkey(path)
    if floor == "base":
        if rel != "Preset/ReplacingFileWriter.h" and rel != "Preset/ReplacingFileWriter.cpp":
            raise SystemExit(f"split-floors: no place in base for {path}")
        name = os.path.basename(rel)
        moves[path] = ("basictools/" + name, name)
        continue
    if lib == "jl" and rel.startswith("Midi/"):
        rel = "MidiConfig/" + rel[len("Midi/"):]
    elif lib == "wl" and rel.startswith("Preset/"):
        rel = "VST3/PluginPresetManager/" + rel[len("Preset/"):]
    elif lib == "wl" and rel.startswith("Midi/"):
        rel = "VST3/HardwareDisplay/" + rel[len("Midi/"):]
    moves[path] = (f"src/{floor}/{rel}", rel)
names = {}
for old, (new, name) in moves.items():
    if name in names or os.path.exists(new):
        raise SystemExit(f"split-floors: {new} ({old}) meets {names.get(name, 'a file there')}")
    names[name] = old

def resolve(path, text):
    """The library file that an include of `text` in `path` names today, or None."""
    directory = os.path.dirname(path)
    if path.startswith(tuple(r + "/" for r in ROOTS.values())):
        lib, _ = libkey(path)
        order = [lib] + [l for l in ROOTS if l != lib]
    elif path.startswith("wrapperlib/"):
        order = ["wl", "jl"]
    else:
        order = ["jl", "wl"]
    local = os.path.normpath(os.path.join(directory, text))
    if os.path.isfile(local):
        return local if local in moves else None
    if text.startswith(("jucenorvanelib/src/", "wrapperlib/src/")) and text in moves:
        return text
    for lib in order:
        candidate = ROOTS[lib] + "/" + text
        if candidate in moves:
            return candidate
    return None

sources = subprocess.run(["git", "ls-files", "*.h", "*.hpp", "*.cpp", "*.c", "*.cc", "*.mm"],
                         capture_output=True, text=True, check=True).stdout.split()
rewrites = {}
for path in sources:
    new_path = moves.get(path, (path, None))[0]
    with open(path, errors="surrogateescape") as f:
        lines = f.read().split("\n")
    changed = False
    for i, line in enumerate(lines):
        m = INCLUDE.match(line)
        if not m:
            continue
        target = resolve(path, m.group(2))
        if target is None:
            continue
        target_new, target_name = moves[target]
        if m.group(2).startswith(("jucenorvanelib/src/", "wrapperlib/src/")):
            text = target_new  # from the repository's top folder, as before
        elif os.path.normpath(os.path.join(os.path.dirname(new_path), m.group(2))) == target_new \
                and not os.path.isfile(os.path.join(ROOTS["jl"], m.group(2))) \
                and not os.path.isfile(os.path.join(ROOTS["wl"], m.group(2))):
            text = m.group(2)  # beside it, as before
        else:
            text = target_name
        if text != m.group(2):
            lines[i] = m.group(1) + text + m.group(3)
            changed = True
            print(f"{path}:{i + 1}: {m.group(2)} -> {text}")
    if changed:
        rewrites[path] = "\n".join(lines)

def edit(path, old, new):
    with open(path) as f:
        content = f.read()
    if content.count(old) != 1:
        raise SystemExit(f"split-floors: {path} is not as expected: {old.splitlines()[0]!r}")
    if not DRY:
        with open(path, "w") as f:
            f.write(content.replace(old, new))

for old, (new, _) in sorted(moves.items()):
    print(f"git mv {old} {new}")
if DRY:
    sys.exit(0)
for path, content in rewrites.items():
    with open(path, "w", errors="surrogateescape") as f:
        f.write(content)
for old, (new, _) in sorted(moves.items()):
    os.makedirs(os.path.dirname(new), exist_ok=True)
    subprocess.run(["git", "mv", old, new], check=True)
left = [os.path.join(d, n) for r in ROOTS.values() for d, _, ns in os.walk(r) for n in ns]
if left:
    raise SystemExit("split-floors: left behind: " + " ".join(left))
for r in ROOTS.values():
    for d, _, _ in sorted(os.walk(r), reverse=True):
        os.rmdir(d)

with open("src/CMakeLists.txt", "w") as f:
    f.write(r'''# The libraries, one static library per floor: src/<floor>/ is the floor's include root and its
# sources, and a floor links only the floors below it, so that an include of a floor above does not
# compile. scripts/include-layers.sh --check (scripts/test.sh) fails on any upward include; the
# floors and what each holds: docs/ARCHITECTURE.md.
#   base      basictools, ziptool, the platform layers, JUCE and the SDK subset (norvane_base)
#   model     parameters, preferences, the engine interface, the MIDI configs          base
#   host      content loading and engine hosting (NorvaneProcessor/)                    base model
#   presets   the preset core, undo, parameter actions and samples                      base model
#   library   the preset database and browser, playlists, concerts, sound design        + presets
#   ui        the declarative UI, look-and-feel, drawing, fonts, images, widgets        base model
#   features  GUI actions, the browser's, playlists' and sound design's views           every floor below
#   editor    the editor's composition root                                             every floor below
#   plugin    the VST3 halves, the editor view, the plug-in's preset manager            every floor below
# jucenorvanelib and wrapperlib (their own CMakeLists.txt) link every floor, for the tests, the hosts,
# the benchmarks and the module.

# A file that a branch made before the split adds to the libraries' old folders would build nowhere.
file(GLOB_RECURSE _stray ${PROJECT_SOURCE_DIR}/jucenorvanelib/src/* ${PROJECT_SOURCE_DIR}/wrapperlib/src/*)
if(_stray)
  message(FATAL_ERROR "These files belong in a floor's folder under src/ (docs/FOLDERS.md): ${_stray}")
endif()

add_library(norvane_base INTERFACE)
target_link_libraries(norvane_base INTERFACE basictools ziptool vst3sdk platform_vst3 platform_juce
  platform_vst2 norvane_juce Boost::serialization norvane_lazy_system_libs)

function(brisquel_add_floor floor)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${floor}/*.cpp)
  add_library(norvane_${floor} STATIC ${_sources})
  target_include_directories(norvane_${floor} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${floor})
  list(TRANSFORM ARGN PREPEND norvane_)
  target_link_libraries(norvane_${floor} PUBLIC ${ARGN})
  target_compile_options(norvane_${floor} PRIVATE -Wall -Wextra)
  brisquel_precompile_headers(norvane_${floor})
endfunction()
brisquel_add_floor(model base)
brisquel_add_floor(host model)
brisquel_add_floor(presets model)
brisquel_add_floor(library presets)
brisquel_add_floor(ui model)
brisquel_add_floor(features host library ui)
brisquel_add_floor(editor features)
brisquel_add_floor(plugin editor)

# They ask JUCE for its X11 declarations before including JUCE's headers.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ui/DeclarativeUI/OpenGLProbe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/GUI/JucedBaseViewX11.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/GUI/IdleFrameRate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/GUI/ComputerKeyboardX11.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# Base address of the product pages (ending with "/"); the default is a placeholder until the
# maker's site is set.
set(BRISQUEL_PRODUCT_PAGE_BASE "PRODUCT_PAGE_BASE/" CACHE STRING "Base address of the product pages, ending with /")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/model/Params/InstrumentIds.cpp PROPERTIES
  COMPILE_DEFINITIONS "BRISQUEL_PRODUCT_PAGE_BASE=\"${BRISQUEL_PRODUCT_PAGE_BASE}\"")
''')
FLOOR_TARGETS = " ".join(f"norvane_{f}" for f in reversed(FLOORS)) + " norvane_base"
edit("CMakeLists.txt", "add_subdirectory(wrapperlib)\n", "add_subdirectory(src)\nadd_subdirectory(wrapperlib)\n")
edit("jucenorvanelib/CMakeLists.txt", r'''# Presets, MIDI learn, the declarative UI and the widgets.
file(GLOB_RECURSE JUCENORVANELIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
add_library(jucenorvanelib STATIC ${JUCENORVANELIB_SOURCES})
target_include_directories(jucenorvanelib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The parameter model and the preset core use each other: the two static libraries link both ways.
target_link_libraries(jucenorvanelib PUBLIC wrapperlib ziptool Boost::serialization)
target_link_libraries(jucenorvanelib PRIVATE utf8cpp)
# The editor's OpenGL probe asks the X server for GLX.
target_link_libraries(jucenorvanelib PUBLIC norvane_lazy_system_libs)
target_link_libraries(wrapperlib PUBLIC jucenorvanelib)
target_compile_options(jucenorvanelib PRIVATE -Wall -Wextra)
brisquel_precompile_headers(jucenorvanelib)
# It asks JUCE for its X11 declarations before including JUCE's headers.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/DeclarativeUI/OpenGLProbe.cpp
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
''', f'''# The tests of the presets, the MIDI configs, the declarative UI and the widgets. The code is in the
# floors under src/ (src/CMakeLists.txt); this target links them all.
add_library(jucenorvanelib INTERFACE)
target_link_libraries(jucenorvanelib INTERFACE {FLOOR_TARGETS})
''')
edit("wrapperlib/CMakeLists.txt", r'''# The parameter model, content loading, engine hosting and the VST3 shell.
file(GLOB_RECURSE WRAPPERLIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
add_library(wrapperlib STATIC ${WRAPPERLIB_SOURCES})
target_include_directories(wrapperlib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(wrapperlib PUBLIC basictools vst3sdk platform_vst3 platform_juce platform_vst2 norvane_juce)
target_compile_options(wrapperlib PRIVATE -Wall -Wextra)
brisquel_precompile_headers(wrapperlib)
# They ask JUCE for its X11 declarations before including JUCE's headers.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/GUI/JucedBaseViewX11.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/GUI/IdleFrameRate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/GUI/ComputerKeyboardX11.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# The computer keyboard reads the display's key map afresh on each key press.
target_link_libraries(wrapperlib PRIVATE norvane_lazy_system_libs)
''', f'''# The tests of the parameter model, content loading, engine hosting, the VST3 halves and the editor
# view. The code is in the floors under src/ (src/CMakeLists.txt); this target links them all, for
# the tests, the hosts, the benchmarks and the module.
add_library(wrapperlib INTERFACE)
target_link_libraries(wrapperlib INTERFACE {FLOOR_TARGETS})
''')
edit("wrapperlib/CMakeLists.txt", r'''
# Base address of the product pages (ending with "/"); the default is a placeholder until the
# maker's site is set.
set(BRISQUEL_PRODUCT_PAGE_BASE "PRODUCT_PAGE_BASE/" CACHE STRING "Base address of the product pages, ending with /")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/Params/InstrumentIds.cpp PROPERTIES
  COMPILE_DEFINITIONS "BRISQUEL_PRODUCT_PAGE_BASE=\"${BRISQUEL_PRODUCT_PAGE_BASE}\"")
''', "")
edit("wrapperlib/testengines/CMakeLists.txt", "${PROJECT_SOURCE_DIR}/wrapperlib/src/Engine",
     "${PROJECT_SOURCE_DIR}/src/model/Engine")
edit("engines/demo/CMakeLists.txt", "${PROJECT_SOURCE_DIR}/wrapperlib/src/Engine",
     "${PROJECT_SOURCE_DIR}/src/model/Engine")
with open("fuzz/CMakeLists.txt") as f:
    fuzz = f.read()
for old, (new, _) in moves.items():
    fuzz = fuzz.replace("${BRISQUEL_ROOT}/" + old + "\n", "${BRISQUEL_ROOT}/" + new + "\n")
    fuzz = fuzz.replace("${BRISQUEL_ROOT}/" + old + ")", "${BRISQUEL_ROOT}/" + new + ")")
with open("fuzz/CMakeLists.txt", "w") as f:
    f.write(fuzz)
all_roots = " ".join("${BRISQUEL_ROOT}/src/" + f for f in FLOORS)
edit("fuzz/CMakeLists.txt", "  ${BRISQUEL_ROOT}/jucenorvanelib/src ${BRISQUEL_ROOT}/wrapperlib/src)",
     "  " + all_roots + ")")
edit("fuzz/CMakeLists.txt", "target_include_directories(image_header_fuzzer PRIVATE ${BRISQUEL_ROOT}/jucenorvanelib/src)",
     "target_include_directories(image_header_fuzzer PRIVATE ${BRISQUEL_ROOT}/src/ui)")
for path in ["fuzz/CMakeLists.txt", "engines/demo/CMakeLists.txt", "wrapperlib/testengines/CMakeLists.txt"]:
    if re.search(r"(jucenorvanelib|wrapperlib)/src", open(path).read()):
        raise SystemExit(f"split-floors: {path} still names a library's src/")
subprocess.run(["git", "add", "-A", "src", "basictools", "CMakeLists.txt", "jucenorvanelib", "wrapperlib",
                "fuzz", "engines", "bench", "hosts", "product", "testsupport", "platform"], check=True)
print(f"split-floors: {len(moves)} files moved, include lines rewritten in {len(rewrites)} files")
PY
