#!/usr/bin/env bash
# Times identification against peer tools in the same run:
#  1. a folder of plain files, CRC32 and MD5 of each: our identify tool against
#     `rhash --crc32 --md5` (goal: at least 1.3 times as fast);
#  2. a folder of 10,000 zip archives identified from their directories (the default scan):
#     archives per second in one process (goal: at least 50,000).
# Usage: bench/identify_vs_rhash.sh [work folder]   (default: a fresh temporary folder)
# Sizes can be changed with PLAIN_FILES, PLAIN_MIB (per file) and ZIP_FILES.
set -euo pipefail
cd "$(dirname "$0")/.."

plainFiles=${PLAIN_FILES:-32}
plainMib=${PLAIN_MIB:-16}
zipFiles=${ZIP_FILES:-10000}
runs=${RUNS:-3}

command -v rhash >/dev/null || { echo "rhash is not installed (scripts/install-deps.sh)"; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target identify >/dev/null
tool=build/release/identify

work=${1:-$(mktemp -d)}
mkdir -p "$work/plain" "$work/zips"
trap '[ -z "${1:-}" ] && rm -rf "$work"' EXIT

python3 - "$work" "$plainFiles" "$plainMib" "$zipFiles" <<'PY'
import os, random, sys, zipfile
work, plain, mib, zips = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(1)
for i in range(plain):
    path = f"{work}/plain/file{i:04d}.bin"
    if not os.path.exists(path) or os.path.getsize(path) != mib << 20:
        with open(path, "wb") as f:
            f.write(rng.randbytes(mib << 20))
for i in range(zips):
    path = f"{work}/zips/set{i:05d}.zip"
    if os.path.exists(path):
        continue
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for k in range(1 + i % 3):
            z.writestr(f"Game {i} (Disk {k + 1}).rom", rng.randbytes(256 + (i * 37 + k) % 2048))
PY

# Warm the page cache, so that both tools read from memory.
cat "$work"/plain/* > /dev/null
cat "$work"/zips/* > /dev/null

# Runs both commands in turn, $runs times, and compares the best wall-clock times and the best
# processor times (user + system; the fairer measure when other work shares the machine).
python3 - "$runs" "$((plainFiles * plainMib * 1048576))" "$tool" "$work" <<'PY'
import glob, os, subprocess, sys, time
runs, size, tool, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
files = sorted(glob.glob(f"{work}/plain/*"))
commands = {"identify": [tool, "-m", "-q", f"{work}/plain"],
            "rhash": ["rhash", "--crc32", "--md5"] + files}
best = {name: [float("inf"), float("inf")] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():
        start = time.monotonic()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        if status != 0:
            sys.exit(f"{name} failed")
        best[name][0] = min(best[name][0], wall)
        best[name][1] = min(best[name][1], usage.ru_utime + usage.ru_stime)
(ow, oc), (tw, tc) = best["identify"], best["rhash"]
print(f"plain files ({len(files)} files, {size >> 20} MiB), CRC32 + MD5, best of {runs}:")
for what, o, t in (("wall clock", ow, tw), ("processor", oc, tc)):
    ratio = t / o
    print(f"  {what}: identify {o:.3f} s ({size / o / 1e9:.2f} GB/s), rhash {t:.3f} s "
          f"({size / t / 1e9:.2f} GB/s): {ratio:.2f}x (goal 1.3x: {'met' if ratio >= 1.3 else 'NOT MET'})")
print(f"  load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY

# Check that both tools agree on the plain files' checksums.
diff <("$tool" -m "$work/plain" | awk -F'\t' '{print $4, $5}' | sort) \
     <(rhash --crc32 --md5 "$work"/plain/* | awk '{print $2, $3}' | sort) > /dev/null \
    && echo "identify and rhash agree on every plain file" \
    || { echo "identify and rhash DISAGREE"; exit 1; }

rates=()
for ((r = 0; r < runs; r++)); do
    line=$("$tool" -q -t "$work/zips" 2>&1 >/dev/null)
    rates+=("$(echo "$line" | awk '{print $3}')")
done
python3 - "$zipFiles" "${rates[@]}" <<'PY'
import sys
n, rates = int(sys.argv[1]), [float(x) for x in sys.argv[2:]]
r = max(rates)
print(f"zip archives from their directories ({n} archives): {r:,.0f} archives/s, "
      f"{1e6 / r:.1f} us each (goal 50,000/s: {'met' if r >= 50000 else 'NOT MET'})")
PY
