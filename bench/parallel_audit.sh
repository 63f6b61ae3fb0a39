#!/usr/bin/env bash
# Times an MD5 audit (a scan run: walk, read every file, CRC32 and MD5, match, lists) of loose
# files in the page cache by the karvo program with every core reading files ahead against the
# same program with one thread (-j 1) and, when given, against an older karvo (today's code
# before the change under test) in the same run, on the same files.
#
# Workload: FILES files (default 20,000) of random sizes averaging KIB KiB (default 128, about
# 2.5 GiB in all), in 100 folders, and a clrmamepro dat with their sizes, CRC32s and MD5s. The
# files are read once before the timing so that they are in the page cache; each contender runs
# RUNS times (default 3) and the best wall-clock time counts. The goal: with every worker at
# least 0.8 x cores x the one-thread throughput (the limits of the machine are said next to the
# figures: a shared machine's load, the page cache's copy speed, the one ordered thread).
#
# Usage: bench/parallel_audit.sh [path to karvo] [path to an older karvo]
# BENCH_DIR=folder puts the work folder there (default: the temporary folder); KEEP=1 keeps it;
# WORKERS=n sets the "all" count (default: the number of cores).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
karvo=${1:-$here/build/release/karvo}
[ -x "$karvo" ] || karvo=$here/build/dev/karvo
karvo=$(realpath "$karvo")
older=${2:+$(realpath "$2")}
files=${FILES:-20000}
kib=${KIB:-128}
runs=${RUNS:-3}
cores=$(nproc)
workers=${WORKERS:-$cores}
work=$(mktemp -d ${BENCH_DIR:+-p "$BENCH_DIR"})
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "work folder: $work" >&2

python3 - "$work" "$files" "$kib" <<'PY'
import hashlib, os, random, sys, zlib
work, files, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
os.makedirs(os.path.join(work, "_Dat"))
block = rnd.randbytes(4 << 20)
out = ['clrmamepro (\n\tname "Audit"\n\tdescription "Audit"\n)\n']
for i in range(files):
    size = rnd.randint(kib * 512, kib * 1536)
    start = rnd.randrange(0, len(block) - size)
    data = i.to_bytes(4, "little") + block[start:start + size - 4]
    folder = os.path.join(work, "in", "d%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.bin" % i), "wb") as fh:
        fh.write(data)
    out.append('game (\n\tname "Game %05d"\n\tdescription "Game %05d"\n'
               '\trom ( name f%05d.bin size %d crc %08x md5 %s )\n)\n'
               % (i, i, i, len(data), zlib.crc32(data), hashlib.md5(data).hexdigest()))
with open(os.path.join(work, "_Dat", "audit.dat"), "w") as fh:
    fh.write("\n".join(out))
# A scan (no moves) comparing MD5, with the lists; nothing logged but the summary.
with open(os.path.join(work, "Karvo.ini"), "w", newline="\r\n") as fh:
    fh.write("[Options]\nGlobalOpts=800083\nFlagMask=FFFFFFFF FFFFFFFF\nWarnings=1\n"
             "Language=0\nCompatibility=1\nRenameDir=in/\n[Default]\nDir=%t%m/%s/\n")
PY
bytes=$(du -sb "$work/in" | cut -f1)
cat "$work"/in/*/* >/dev/null # into the page cache

# Runs one contender RUNS times from a clean home folder; prints the best wall-clock seconds and
# the processor seconds of that run.
best() {
    local result=""
    for _ in $(seq "$runs"); do
        rm -rf "$work/Reports" "$work/karvo.log"
        local t
        t=$(cd "$work" && python3 -c '
import resource, subprocess, sys, time
t = time.perf_counter()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - t
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f" % (wall, r.ru_utime + r.ru_stime))' "$@")
        if [ -z "$result" ] || python3 -c "import sys; sys.exit(0 if float('${t% *}') < float('${result% *}') else 1)"; then
            result=$t
        fi
    done
    grep -q "Have $files of $files" "$work/karvo.log" || { echo "the audit did not find every file" >&2; exit 1; }
    echo "$result"
}

report() { # name, wall and cpu seconds
    python3 -c '
import sys
name, wall, cpu, files, size = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print("%-26s %7.2f s  %8.0f files/s  %5.2f GiB/s  (processor %6.2f s)" % (name, wall, files / wall, size / wall / 2**30, cpu))' "$@" "$files" "$bytes"
}

echo "$files files, $((bytes >> 20)) MiB in the page cache; $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
read -r one_wall one_cpu < <(best "$karvo" -n -s -j 1 audit)
read -r all_wall all_cpu < <(best "$karvo" -n -s -j "$workers" audit)
report "karvo -j 1" "$one_wall" "$one_cpu"
report "karvo -j $workers" "$all_wall" "$all_cpu"
if [ -n "$older" ]; then
    read -r old_wall old_cpu < <(best "$older" -n -s audit)
    report "older karvo" "$old_wall" "$old_cpu"
fi
python3 -c '
import sys
one, allw, workers = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
speedup = one / allw
print("all workers: %.2f x one thread (goal %.1f x = 0.8 x %d workers): %s"
      % (speedup, 0.8 * workers, workers, "met" if speedup >= 0.8 * workers else "not met"))' \
    "$one_wall" "$all_wall" "$workers"
