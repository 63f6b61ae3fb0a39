#!/usr/bin/env bash
# Fails when a C or C++ file of the tree does not follow .clang-format; lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r -d '' f; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c')
if [ ${#bad[@]} -ne 0 ]; then
    echo "Not formatted (run clang-format -i on them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "format: every file follows .clang-format"
