#!/usr/bin/env python3
"""Writes product/load-order.txt, the input sections of the code one load of the plug-in module
runs; the module's link places them first in its .text (product/CMakeLists.txt), so that a load
touches a few dozen contiguous pages of code instead of pages spread over the whole module.

It runs `instance-probe load` (dlopen, both halves' initialize and connect, processing set up and
activated, the first block processed, the teardown) under valgrind's callgrind on the build's
bundle, takes every function of the module that ran, and names the input section each one comes
from (every function has its own: -ffunction-sections). The sections are grouped by step (dlopen
and the class factory, the two initialize calls, the set-up of processing with the first block,
the connect, the teardown, the other threads), each group in the order of the functions'
addresses in the module profiled: the list stays the same when it is remade from a module linked
with it, bar what changed. The set-up and the first block come right after the initialize calls:
a host runs them next, the block on its audio thread, where a fault on a code page is a wait in
the middle of the block.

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
# The steps' boundaries: the component's initialize, the end of the controller's, the set-up of
# processing and the end of the first block.
COMPONENT_INITIALIZE = "_ZN7Norvane10WrapperLib13BaseProcessor10initializeEPN9Steinberg8FUnknownE"
CONTROLLER_INITIALIZE = "_ZN7Norvane10WrapperLib14BaseController10initializeEPN9Steinberg8FUnknownE"
SETUP_PROCESSING = "_ZN7Norvane10WrapperLib13BaseProcessor15setupProcessingERN9Steinberg3Vst12ProcessSetupE"
PROCESS = "_ZN7Norvane10WrapperLib13BaseProcessor7processERN9Steinberg3Vst11ProcessDataE"
STEPS = ["dlopen and the class factory", "the component's and the controller's initialize",
         "setupProcessing, setActive, setProcessing and the first block",
         "connect and the controller given the component's state",
         "teardown and unload", "the module's other threads after the initialize calls"]


def run_callgrind(probe, bundle, out_file, by_thread):
    """Runs the probe's load under callgrind, dumped at each step's boundary: returns the dumps in
    their order (five: dlopen, initialize, connect, set-up and first block, teardown), of all the
    threads together, or by_thread those of the probe's thread alone (callgrind dumps only the
    thread that reaches a boundary; the others' files are left out)."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, NORVANE_PROGRAM_DATA=os.path.join(home, "pd"),
                   XDG_DATA_HOME=os.path.join(home, "data"), DISPLAY="")
        os.makedirs(env["NORVANE_PROGRAM_DATA"])
        os.makedirs(env["XDG_DATA_HOME"])
        # The first run installs what a first start installs; the profiled one is a usual load.
        subprocess.run([probe, "load", bundle], env=env, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=" + ("yes" if by_thread else "no"),
                        "--demangle=no", "--compress-strings=no", "--compress-pos=no",
                        "--dump-before=" + COMPONENT_INITIALIZE, "--dump-after=" + CONTROLLER_INITIALIZE,
                        "--dump-before=" + SETUP_PROCESSING, "--dump-after=" + PROCESS,
                        "--callgrind-out-file=" + out_file, probe, "load", bundle],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # <out>.<dump>, the last dump without ".<dump>"; by thread "-<thread>" after it, 01 the first.
    suffix = "-01" if by_thread else ""
    dumps = [out_file + ".%d" % number + suffix for number in range(1, 5)] + [out_file + suffix]
    if not all(os.path.exists(dump) for dump in dumps) or os.path.exists(out_file + ".5" + suffix):
        sys.exit("callgrind did not dump the load in five parts: are " + COMPONENT_INITIALIZE + ", "
                 + CONTROLLER_INITIALIZE + ", " + SETUP_PROCESSING + " and " + PROCESS
                 + " still the two initialize calls, the set-up and the block, each called once?")
    return dumps


def profile_steps(probe, bundle, work):
    """The profile's parts of each step, a list of them a step.

    The initialize calls wait on the module's message thread: their steps take every thread's
    code. The later steps take only the probe's thread's, the host's calls and the block itself:
    what the module's other threads (its message thread, its timers) run meanwhile comes at times
    a run does not fix, and goes to a last step of its own, so that the list comes out the same
    from one run to the next."""
    together = run_callgrind(probe, bundle, os.path.join(work, "callgrind.out"), False)
    own = run_callgrind(probe, bundle, os.path.join(work, "thread.out"), True)
    return [[together[0]], [together[1]], [own[3]], [own[2]], [own[4]], together[2:]]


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
        parts = profile_steps(probe, bundle, work)
        groups = []
        seen = set()
        for step_parts in parts:
            addresses = set()
            for name in (name for part in step_parts for name in functions_run(part, module_file)):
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
