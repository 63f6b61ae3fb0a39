#!/usr/bin/env bash
# Sets everything up, copies the demo home folder examples/demo to a fresh working folder and
# runs Karvo there: batch renames of the incoming folder, a batch rebuild of a disk set, then a
# summary of what happened; with a display it opens Karvo's window on that folder instead. With
# arguments, runs karvo with them in the fresh folder instead.
# KARVO_BINARY=<program> skips the setup and uses that program (the tests do this).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
program=${KARVO_BINARY:-}
if [ -z "$program" ]; then
    scripts/install-deps.sh
    echo "Building Karvo (build/release) ..."
    if ! log=$(cmake --preset release 2>&1 && cmake --build --preset release -j "$(nproc)" 2>&1); then
        echo "$log"
        exit 1
    fi
    program=$repo/build/release/karvo
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/karvo-demo.XXXXXX")
cp -a examples/demo/. "$work"/
if [ $# -gt 0 ]; then
    echo "Demo home folder: $work"
    cd "$work"
    exec "$program" "$@"
fi
# With a display (and a program of our own build, which has its window when Qt is installed) the
# demo opens the window on the fresh copy; KARVO_DEMO_BATCH=1 asks for the batch demo instead.
if [ -z "${KARVO_BINARY:-}" ] && [ -z "${KARVO_DEMO_BATCH:-}" ] &&
    { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "Demo home folder: $work (the window opens there; KARVO_DEMO_BATCH=1 runs the batch demo)"
    cd "$work"
    exec "$program"
fi
exec python3 "$repo/examples/run_demo.py" "$program" "$work"
