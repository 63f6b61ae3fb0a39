#!/usr/bin/env bash
# Sets everything up, copies the demo home folder to a fresh working folder and runs Karvo there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
work=$(mktemp -d /tmp/karvo-demo.XXXXXX)
cp -a examples/demo/. "$work"/
echo "Demo home folder: $work"
cd "$work"
exec "$OLDPWD/build/release/karvo" "$@"
