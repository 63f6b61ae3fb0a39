#!/usr/bin/env bash
# Identification of 10,000 7z archives from their own directories (the default scan: names,
# sizes and CRC32 values from the 7z header, no member decoded), beside the same for 10,000 zip
# archives of the same members, in the same run; and, for scale, the 7z archives read for
# content through libarchive (-r).
#
# Usage: bench/sevenzip_directory_vs_zip.sh [work folder]   (default: a fresh temporary folder)
# ARCHIVES sets the number of archives of each kind (default 10000), RUNS the runs (best kept).
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-$(mktemp -d)}
archives=${ARCHIVES:-10000}
runs=${RUNS:-3}
command -v 7z >/dev/null || { echo "7z (p7zip-full) is needed to write the archives"; exit 1; }

cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target identify >/dev/null
tool=build/release/identify

# The same members for both kinds: 1-3 files of 256-2303 random bytes per archive. The 7z
# archives are written by 7-Zip with its defaults (LZMA2, compressed header, solid).
mkdir -p "$work/members" "$work/zips" "$work/7z"
python3 - "$work" "$archives" <<'PY'
import os, random, sys, zipfile
work, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
for i in range(n):
    folder = f"{work}/members/set{i:05d}"
    zpath = f"{work}/zips/set{i:05d}.zip"
    if os.path.exists(zpath):
        continue
    os.makedirs(folder, exist_ok=True)
    with zipfile.ZipFile(zpath, "w", zipfile.ZIP_DEFLATED) as z:
        for k in range(1 + i % 3):
            name = f"Game {i} (Disk {k + 1}).rom"
            data = rng.randbytes(256 + (i * 37 + k) % 2048)
            z.writestr(name, data)
            with open(f"{folder}/{name}", "wb") as f:
                f.write(data)
PY
ls "$work/members" | xargs -P 6 -I{} sh -c \
    '[ -f "$0/7z/{}.7z" ] || (cd "$0/members/{}" && 7z a -bd -bso0 "$0/7z/{}.7z" . >/dev/null)' "$work"

# Both kinds must give the same records.
diff <("$tool" "$work/zips" | awk -F'\t' '{print $2, $3, $4}' | sort) \
     <("$tool" "$work/7z" | awk -F'\t' '{print $2, $3, $4}' | sort) > /dev/null \
    && echo "zip and 7z archives give the same members, sizes and CRCs" \
    || { echo "zip and 7z archives DISAGREE"; exit 1; }

cat "$work"/zips/* "$work"/7z/* > /dev/null # page cache
best() { # folder, options: the best archives-per-second figure of $runs runs
    local rate=0 r
    for ((i = 0; i < runs; i++)); do
        r=$("$tool" -q -t "${@:2}" "$1" 2>&1 >/dev/null | awk '{print $3}')
        rate=$(python3 -c "print(max($rate, $r))")
    done
    echo "$rate"
}
zipRate=$(best "$work/zips")
sevenRate=$(best "$work/7z")
contentRate=$(best "$work/7z" -r)
python3 - "$archives" "$zipRate" "$sevenRate" "$contentRate" <<'PY'
import os, sys
n, z, s, c = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print(f"{n} archives each, best of runs (archives per second):")
print(f"  zip from the central directory: {z:,.0f}/s ({1e6 / z:.1f} us each)")
print(f"  7z from its header:             {s:,.0f}/s ({1e6 / s:.1f} us each), {s / z:.2f}x zip")
print(f"  7z read for content (libarchive): {c:,.0f}/s ({1e6 / c:.1f} us each)")
print(f"  load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY
