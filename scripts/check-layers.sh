#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, or when a file outside the window
# layer includes Qt. The layers, lowest first, each of which may include only itself and the
# layers below it:
#   platform/    operating-system services, the settings record, messages and the log
#   fileaccess/  archives, checksums, content normalisation, identification of one file
#   core/        database model, readers, catalogue, matching, have lists
#   engine/      rename, rebuild, zip writer, database update, the run context
#   ui/          settings file, command line, batch (Qt-free); above it ui/window/, then the
#                program ui/app/, which opens the window
# Only ui/window/, tests/window/ and bench/window/ may include Qt headers; nothing outside those
# includes ui/window/. Tests, tools, benchmarks and plug-ins sit above the layers, so no layer
# includes a header of tests/, tools/ or bench/ (a relative "../tests/..." neither).
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per include: file, line number, header; then one awk pass judges them all.
bad=0
list=$(mktemp)
trap 'rm -f "$list"' EXIT
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.hpp' |
    xargs -0 grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' >"$list" || true
if ! awk '
    function rank(path) {
        if (path ~ /^platform\//) return 0
        if (path ~ /^fileaccess\//) return 1
        if (path ~ /^core\//) return 2
        if (path ~ /^engine\//) return 3
        if (path ~ /^ui\/window\//) return 6
        if (path ~ /^ui\/app\//) return 7
        if (path ~ /^ui\//) return 4
        return 9
    }
    function qt_allowed(path) { return path ~ /^(ui|tests|bench)\/window\// }
    {
        split($0, part, ":")
        file = part[1]; line = part[2]
        header = $0
        sub(/^[^:]*:[^:]*:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/, "", header)
        sub(/[>"].*$/, "", header)
        if (header ~ /^Q[A-Za-z]*(\/|$)/ && !qt_allowed(file)) {
            print file ":" line ": Qt outside the window layer: " header; bad = 1; next
        }
        above = header
        while (above ~ /^\.\.?\//) sub(/^\.\.?\//, "", above)
        if (rank(file) < 9 && above ~ /^(tests|tools|bench)\//) {
            print file ":" line ": a layer includes a header of tests, tools or benchmarks: " header
            bad = 1; next
        }
        if (header !~ /^(platform|fileaccess|core|engine|ui)\//) next
        own = rank(file); theirs = rank(header)
        if (own < 9 && theirs > own) {
            print file ":" line ": includes a higher layer: " header; bad = 1
        } else if (own == 9 && theirs == 6 && !qt_allowed(file)) {
            print file ":" line ": includes the window layer: " header; bad = 1
        }
    }
    END { exit bad }' "$list"; then
    bad=1
fi

if [ "$bad" -ne 0 ]; then
    echo "layers: wrong-way includes (see the layer table at the top of scripts/check-layers.sh)"
    exit 1
fi
echo "layers: every include points to the same or a lower layer; Qt only in the window layer"
