#!/bin/sh
# Runs a test in a home of its own: HOME and its settings, data, cache and
# runtime folders (which CTest points at it) made anew and empty for each run, so
# that no test reads or writes the home of whoever runs the suite, and none
# finds what an earlier run left.
# Usage: testhome.sh HOME_FOLDER COMMAND [ARGUMENTS...]
home=$1
shift
rm -rf "$home" || exit 1
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.runtime" || exit 1
chmod 700 "$home/.runtime" || exit 1
exec "$@"
