#!/usr/bin/env python3
"""Checks that every source of a GCC build also compiles with clang.

    python3 cmake/clangcheck.py BUILD_DIR [--jobs N] [--clang clang++]

Reads BUILD_DIR/compile_commands.json (CMake writes it with either
generator) and runs each command again with clang++ -fsyntax-only: the
layers' unity batches and their sources compiled on their own, the moc
output of the layers, the tests, their fixtures and the fuzz targets. Clang
parses, checks and instantiates templates as for a build, but emits no code,
so the pass costs a fraction of a build; the precompiled headers of the GCC
build (cmake/pch) are made once more for clang and used the same way. Only
errors fail the pass (exit code 1); clang's warnings are not asked for. A
build made with clang has been checked by its own compiler: nothing to do.
With SORVANE_CLANG_CHECK_TIMES set it lists the slowest sources.
"""

import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# Options of GCC's that clang does not know, or that name GCC's own files.
GCC_ONLY = {"-Winvalid-pch", "-Wno-subobject-linkage", "-fno-gnu-unique"}
CLANG_OPTIONS = ["-fsyntax-only", "-w", "-fcolor-diagnostics" if sys.stderr.isatty() else "-fno-color-diagnostics"]


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def clang_arguments(args, clang, pch_of, fallback_of=None):
    """The GCC command as a clang syntax check: without its output, GCC's own
    options and GCC's precompiled header (clang's made from the same header
    instead, or a copy of the header where clang could not make one)."""
    out = [clang]
    i = 1
    while i < len(args):
        arg = args[i]
        if arg == "-o":
            i += 2
            continue
        if arg == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            pch = pch_of.get(args[i + 1])
            if pch:
                out += ["-include-pch", pch]
            else:
                out += ["-include", (fallback_of or {}).get(args[i + 1], args[i + 1])]
            i += 2
            continue
        if arg in GCC_ONLY or arg == "-c":
            i += 1
            continue
        out.append(arg)
        i += 1
    return out + CLANG_OPTIONS


def checked(entry):
    """Whether the entry is a source of ours to check: not GCC's precompiled
    headers (made below for clang), their empty donor source, nor the
    resources compiled into data."""
    name = os.path.basename(entry["file"])
    return not (name.endswith("cmake_pch.hxx.cxx") or name == "empty.cpp" or name.startswith("qrc_"))


def run(args, directory):
    started = time.monotonic()
    result = subprocess.run(args, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True)
    return result.returncode, result.stdout, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--clang", default="clang++")
    options = parser.parse_args()

    database = os.path.join(options.build, "compile_commands.json")
    try:
        with open(database) as f:
            entries = [e for e in json.load(f) if e["file"].endswith((".cpp", ".cxx", ".cc"))]
    except (OSError, ValueError) as error:
        print("clang check: cannot read %s: %s" % (database, error), file=sys.stderr)
        return 1
    if not entries:
        print("clang check: no sources in %s" % database, file=sys.stderr)
        return 1
    compiler = os.path.basename(arguments(entries[0])[0])
    if "clang" in compiler:
        print("clang check: %s is built with clang already" % options.build)
        return 0

    folder = os.path.join(os.path.abspath(options.build), "clang-check")
    os.makedirs(folder, exist_ok=True)
    started = time.monotonic()
    failures = []

    # Clang's precompiled headers, one per GCC one, from its donor's command.
    pch_jobs = {}
    for entry in entries:
        if entry["file"].endswith("cmake_pch.hxx.cxx"):
            header = entry["file"][: -len(".cxx")]
            donor = os.path.basename(os.path.dirname(header))
            pch = os.path.join(folder, donor + ".pch")
            args = [a for a in clang_arguments(arguments(entry), options.clang, {}) if a not in CLANG_OPTIONS]
            # The donor compiles its header as an included file; clang makes
            # the precompiled header of the header itself.
            while "-include" in args:
                at = args.index("-include")
                del args[at : at + 2]
            args = [a for a in args if a != entry["file"]]
            args += ["-w", "-fpch-instantiate-templates", "-x", "c++-header", header, "-o", pch]
            pch_jobs[header] = (args, entry["directory"], pch)
    pch_of = {}
    fallback_of = {}
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        results = {h: pool.submit(run, a, d) for h, (a, d, _) in pch_jobs.items()}
        for header, future in results.items():
            status, output, _ = future.result()
            if status == 0:
                pch_of[header] = pch_jobs[header][2]
            else:
                failures.append((header, output))
                # Its sources are checked with the header as text; clang
                # would take GCC's precompiled one beside the original.
                copy = os.path.join(folder, os.path.basename(os.path.dirname(header)) + ".hxx")
                shutil.copyfile(header, copy)
                fallback_of[header] = copy

    sources = [e for e in entries if checked(e)]
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        futures = [(e["file"], pool.submit(run, clang_arguments(arguments(e), options.clang, pch_of, fallback_of),
                                            e["directory"]))
                   for e in sources]
        slowest = []
        for source, future in futures:
            status, output, seconds = future.result()
            slowest.append((seconds, source))
            if status != 0:
                failures.append((source, output))

    for source, output in failures:
        print("clang check: %s does not compile with clang:\n%s" % (source, output), file=sys.stderr)
    elapsed = time.monotonic() - started
    print("clang check: %d sources and %d precompiled headers in %.0f s, %d failed"
          % (len(sources), len(pch_jobs), elapsed, len(failures)))
    if os.environ.get("SORVANE_CLANG_CHECK_TIMES"):
        for seconds, source in sorted(slowest, reverse=True)[:15]:
            print("  %6.1f s  %s" % (seconds, source))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
