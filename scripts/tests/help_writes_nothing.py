#!/usr/bin/env python3
"""Runs each command-line tool of the repository with --help and with an unknown option, each in an
empty working folder: --help prints the usage and exits 0, an unknown option fails, and neither
writes anything, in the working folder or in the default output places under product/resources.
"""

import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tree_state(folder):
    """Size and modification time of every file below the folder."""
    state = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            status = os.stat(path)
            state[path] = (status.st_size, status.st_mtime_ns)
    return state


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("factory_presets_tool", help="the built make-factory-presets program")
    tool = os.path.abspath(parser.parse_args().factory_presets_tool)

    scripts = os.path.join(ROOT, "scripts")
    commands = [[sys.executable, os.path.join(scripts, name)]
                for name in ("make-body-sample.py", "make-demo-concert.py", "make-demo-midi.py", "make_editor_images.py", "make_gallery_images.py",
                             "make_icon_fonts.py", "make-velocity-profiles.py")]
    commands += [["bash", os.path.join(scripts, "compare_host_view.sh")], [tool]]

    resources = os.path.join(ROOT, "product", "resources")
    before = tree_state(resources)
    failures = []
    for command in commands:
        name = os.path.basename(command[-1])
        for option, wanted_success in (("--help", True), ("--no-such-option", False)):
            with tempfile.TemporaryDirectory() as work:
                run = subprocess.run(command + [option], cwd=work, capture_output=True, text=True, timeout=600)
                left = sorted(os.listdir(work))
                if wanted_success and (run.returncode != 0 or "usage" not in run.stdout.lower()):
                    failures.append(f"{name} {option}: exit {run.returncode}, output {run.stdout!r} {run.stderr!r}")
                if not wanted_success and run.returncode == 0:
                    failures.append(f"{name} {option}: exit 0")
                if left:
                    failures.append(f"{name} {option}: wrote {left} in the working folder")
    if tree_state(resources) != before:
        failures.append("product/resources changed")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
