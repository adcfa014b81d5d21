#!/usr/bin/env python3
"""Writes product/load-order.txt, the input sections of the code one load of the plug-in module
runs; the module's link places them first in its .text (product/CMakeLists.txt), so that a load
touches a few dozen contiguous pages of code instead of pages spread over the whole module.

It runs `instance-probe steps` (dlopen, both halves' initialize, connect, terminate) once under
valgrind's callgrind on the build's bundle, takes every function of the module that ran, and names
the input section each one comes from (every function has its own: -ffunction-sections). The
sections are grouped by step (dlopen and the class factory, the two initialize calls, the rest),
each group in the order of the functions' addresses in the module profiled: the list stays the
same when it is remade from a module linked with it, bar what changed.

A stale entry only costs placement: a section that is gone matches nothing, a new one lands where
it did before. Remake the list after changes to what a load runs.

Usage: python3 scripts/make-load-order.py [build folder] [output file]
       (defaults: build, product/load-order.txt; needs the targets brisquel2_vst3 and instance-probe)
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

MODULE = "Brisquel 2"
# The steps' boundaries: the component's initialize, and the end of the controller's.
COMPONENT_INITIALIZE = "_ZN7Norvane10WrapperLib13BaseProcessor10initializeEPN9Steinberg8FUnknownE"
CONTROLLER_INITIALIZE = "_ZN7Norvane10WrapperLib14BaseController10initializeEPN9Steinberg8FUnknownE"
STEPS = ["dlopen and the class factory", "the component's and the controller's initialize",
         "connect, terminate, release and unload"]


def run_callgrind(probe, bundle, out_file):
    """Runs the probe's steps under callgrind; returns the profile's parts, one a step."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, NORVANE_PROGRAM_DATA=os.path.join(home, "pd"),
                   XDG_DATA_HOME=os.path.join(home, "data"), DISPLAY="")
        os.makedirs(env["NORVANE_PROGRAM_DATA"])
        os.makedirs(env["XDG_DATA_HOME"])
        # The first run installs what a first start installs; the profiled one is a usual load.
        subprocess.run([probe, "steps", bundle], env=env, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        "--compress-pos=no", "--dump-before=" + COMPONENT_INITIALIZE,
                        "--dump-after=" + CONTROLLER_INITIALIZE, "--callgrind-out-file=" + out_file,
                        probe, "steps", bundle],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    parts = [out_file + ".1", out_file + ".2", out_file]
    for part in parts:
        if not os.path.exists(part):
            sys.exit("callgrind wrote no " + part + ": are " + COMPONENT_INITIALIZE + " and "
                     + CONTROLLER_INITIALIZE + " still the two initialize calls?")
    return parts


def functions_run(part, module_file):
    """The names of the module's functions in one callgrind profile, in its order."""
    names = []
    in_module = False
    with open(part) as profile:
        for line in profile:
            if line.startswith("ob="):
                in_module = os.path.realpath(line[3:].rstrip("\n")) == module_file
            elif line.startswith("fn=") and in_module:
                # "'2" and so on: callgrind's recursion levels of one function.
                names.append(re.sub(r"'\d+$", "", line[3:].rstrip("\n")))
    return names


def module_symbols(module_file):
    """Address -> the names of the functions there (aliases: C1/C2 constructors and the like)."""
    by_address = {}
    by_name = {}
    listing = subprocess.run(["nm", "--defined-only", module_file], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwWiI":
            address = int(fields[0], 16)
            by_address.setdefault(address, []).append(fields[2])
            by_name[fields[2]] = address
    return by_address, by_name


def sections_of(symbol):
    """The input sections g++ may put a function in, from its name."""
    if symbol.startswith("_GLOBAL__sub_I_"):
        return [".text.startup." + symbol]
    cold = re.match(r"(.*)\.cold(\.\d+)?$", symbol)
    if cold:
        return [".text.unlikely." + cold.group(1)]
    # A this-adjusting thunk has a section of its own, or opens the one of the function it calls.
    target = re.sub(r"^_ZT(?:h|v)(?:n?\d+_)+", "_Z", symbol)
    return [".text." + symbol] + ([".text." + target] if target != symbol else [])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("output", nargs="?", default=os.path.join(root, "product", "load-order.txt"))
    args = parser.parse_args()

    bundle = os.path.join(args.build, "vst3", MODULE + ".vst3")
    module_file = os.path.realpath(os.path.join(bundle, "Contents", "x86_64-linux", MODULE + ".so"))
    probe = os.path.join(args.build, "bench", "instance-probe")
    by_address, by_name = module_symbols(module_file)

    with tempfile.TemporaryDirectory() as work:
        parts = run_callgrind(probe, bundle, os.path.join(work, "callgrind.out"))
        groups = []
        seen = set()
        for part in parts:
            addresses = set()
            for name in functions_run(part, module_file):
                addresses.add(int(name, 16) if name.startswith("0x") else by_name.get(name))
            sections = []
            for address in sorted(a for a in addresses if a is not None):
                for alias in sorted(by_address.get(address, [])):
                    for section in sections_of(alias):
                        if section not in seen:
                            seen.add(section)
                            sections.append(section)
            groups.append(sections)

    with open(args.output, "w") as out:
        out.write("# The input sections of the code one load of the module runs, placed first in its .text.\n"
                  "# Made by scripts/make-load-order.py from a build: remake it there.\n")
        for step, sections in zip(STEPS, groups):
            out.write("# " + step + "\n")
            for section in sections:
                out.write(section + "\n")
    print("%s: %d sections" % (args.output, sum(len(g) for g in groups)))


if __name__ == "__main__":
    main()
