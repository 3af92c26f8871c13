#!/usr/bin/env python3
# The working part of tools/check-tidy: picks the files, runs clang-tidy on each with the build's
# compile command, and prints every finding once.
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

SOURCE_SUFFIXES = (".cpp", ".cc")
HEADER_SUFFIXES = (".h", ".hpp")
FOLDERS = "app|CommonFiles|custom|platform|tests|fixtures|bench"
# "path:line:col: warning: text [check]" opens a finding; its note and code lines follow it.
FINDING = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")


def git_files(root, args):
    out = subprocess.run(["git", "-C", root] + args, check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def chosen_files(root, argv, in_database):
    """The sources to check: named, changed since a ref, or all; each one with a compile command."""
    if argv[:1] == ["--since"]:
        if len(argv) != 2:
            sys.exit("usage: tools/check-tidy [--since REF | FILE...]")
        changed = git_files(root, ["diff", "--name-only", "--diff-filter=d", argv[1], "--"])
        changed += git_files(root, ["ls-files", "--others", "--exclude-standard"])
        names = set()
        for name in changed:
            if name.endswith(HEADER_SUFFIXES):
                name = str(pathlib.Path(name).with_suffix(".cpp"))
            names.add(name)
        files = sorted(os.path.join(root, n) for n in names)
    elif argv:
        files = [os.path.abspath(f) for f in argv]
        missing = [f for f in files if f not in in_database]
        if missing:
            sys.exit("not in the build's compile commands: " + " ".join(missing))
    else:
        files = sorted(in_database)
    return [f for f in files if f in in_database]


def tidy_database(build, root, scratch):
    """The build's compile commands without what only GCC understands: its precompiled header
    (clang cannot read GCC's .gch, and each file includes what it uses anyway) and its own
    warning options. Only the project's sources, not the generated ones in the build folder."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    kept, files = [], set()
    ours = re.compile("^" + re.escape(root) + "/(" + FOLDERS + ")/")
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if not path.endswith(SOURCE_SUFFIXES) or not ours.match(path) or path.startswith(build + "/"):
            continue
        args = shlex.split(e["command"]) if "command" in e else e["arguments"]
        clean, skip = [], False
        for i, a in enumerate(args):
            if skip:
                skip = False
                continue
            if a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
                skip = True
                continue
            if a.startswith("-include") and "cmake_pch" in a:
                continue
            if a in ("-Winvalid-pch",):
                continue
            clean.append(a)
        kept.append({"directory": e["directory"], "file": path, "arguments": clean})
        files.add(path)
    with open(os.path.join(scratch, "compile_commands.json"), "w") as f:
        json.dump(kept, f)
    return files


def run_one(path, scratch, root):
    cmd = ["clang-tidy", "--quiet", "-p", scratch,
           "--header-filter=^" + re.escape(root) + "/(" + FOLDERS + ")/",
           "--extra-arg=-Wno-unknown-warning-option", path]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    blocks, current = [], None
    for line in proc.stdout.splitlines():
        if FINDING.match(line):
            current = [line]
            blocks.append(current)
        elif current is not None:
            current.append(line)
    if proc.returncode != 0 and not blocks:
        blocks.append([f"{path}: clang-tidy failed (exit {proc.returncode})"] + proc.stderr.splitlines()[-20:])
    return blocks


def main():
    root, build = (os.path.realpath(p) for p in sys.argv[1:3])
    jobs = int(os.environ.get("K48213_TIDY_JOBS") or os.cpu_count() or 1)
    with tempfile.TemporaryDirectory(prefix="k48213-tidy-") as scratch:
        in_database = tidy_database(build, root, scratch)
        files = chosen_files(root, sys.argv[3:], in_database)
        # The program's own sources before the tests', and every finding printed as its file is
        # done, so that a long run can be read (and fixed) while it goes on.
        files.sort(key=lambda f: ("/tests/" in f, f))
        seen, found = set(), []
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for blocks in pool.map(lambda p: run_one(p, scratch, root), files):
                for block in blocks:
                    if block[0] not in seen:
                        seen.add(block[0])
                        found.append(block)
                        print("\n".join(block), flush=True)
    if found:
        print(f"{len(found)} finding(s) in {len(files)} file(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
