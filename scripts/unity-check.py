#!/usr/bin/env python3
"""The unity check: compiles (syntax only) every library's and test binary's sources as one
translation unit, so a clash between two files' file-local names shows before a new file moves
them into one batch. Reads the build tree's compilation database; run after the build:
    scripts/unity-check.py <build directory> [jobs]
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        database = json.load(f)
    unity = os.path.join(build, "unity")
    batch = re.compile(r"^(.*)_(\d+)\.cpp$")
    # One command per target (that of its first batch) and the sources of all its batches, in order.
    targets = {}
    for entry in database:
        path = os.path.abspath(os.path.join(entry["directory"], entry["file"]))
        if os.path.dirname(path) != unity:
            continue
        m = batch.match(os.path.basename(path))
        if not m:
            continue
        target, index = m.group(1), int(m.group(2))
        t = targets.setdefault(target, {"batches": {}, "entry": None})
        t["batches"][index] = path
        if index == 0:
            t["entry"] = entry
    out_dir = os.path.join(build, "unity-check")
    os.makedirs(out_dir, exist_ok=True)

    def check(target):
        t = targets[target]
        if t["entry"] is None or len(t["batches"]) < 2:
            return target, 0, ""  # one batch: the build itself compiled it as one unit
        lines = []
        for index in sorted(t["batches"]):
            with open(t["batches"][index]) as f:
                lines += [l for l in f.read().splitlines() if l.startswith("#include")]
        whole = os.path.join(out_dir, target + ".cpp")
        with open(whole, "w") as f:
            f.write("// Generated: every source of %s in one unit.\n%s\n" % (target, "\n".join(lines)))
        args = t["entry"]["arguments"] if "arguments" in t["entry"] else shlex.split(t["entry"]["command"])
        cmd = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or a == t["batches"][0] or a.endswith(os.path.basename(t["batches"][0])):
                continue
            cmd.append(a)
        # Past the compiler cache, which has nothing to keep of a syntax check.
        while cmd and (cmd[0] == "env" or "=" in cmd[0] or os.path.basename(cmd[0]) == "ccache"):
            cmd.pop(0)
        cmd += ["-fsyntax-only", whole]
        r = subprocess.run(cmd, cwd=t["entry"]["directory"], capture_output=True, text=True)
        return target, r.returncode, r.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for target, code, err in pool.map(check, sorted(targets)):
            if code != 0:
                failed += 1
                print("unity check: %s: its sources clash as one unit:\n%s" % (target, err), file=sys.stderr)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
