#!/usr/bin/env bash
# Times an MD5 audit (a scan run: walk, read every file, CRC32 and MD5, match, lists) of loose
# files in the page cache by the karvo program with every core reading files ahead against the
# same program with one thread (-j 1) and, when given, against an older karvo (today's code
# before the change under test) in the same run, on the same files.
#
# Every timed run passes -u: the scan cache is neither read nor written, so each run reads every
# file (a run answered from the cache of the run before would time the cache, not the reading;
# bench/scan_cache_audit.sh times that). The cache file is removed before each run as well.
#
# Workload: FILES files (default 20,000) of random sizes averaging KIB KiB (default 128, about
# 2.5 GiB in all), in 100 folders, and a clrmamepro dat with their sizes, CRC32s and MD5s. The
# files are read once before the timing so that they are in the page cache; each contender runs
# RUNS times (default 3), the contenders taking turns, and the best wall-clock time counts. The
# goal: with every worker at least 0.8 x cores x the one-thread throughput (the limits of the machine are said next to the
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

# Runs one contender once from a clean home folder; prints the wall-clock and processor seconds.
once() {
    rm -rf "$work/Reports" "$work/karvo.log" "$work/karvo.scan"
    local t
    t=$(cd "$work" && python3 -c '
import resource, subprocess, sys, time
t = time.perf_counter()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - t
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f" % (wall, r.ru_utime + r.ru_stime))' "$@")
    grep -q "Have $files of $files" "$work/karvo.log" || { echo "the audit did not find every file" >&2; exit 1; }
    echo "$t"
}

report() { # name, wall and cpu seconds
    python3 -c '
import sys
name, wall, cpu, files, size = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print("%-26s %7.2f s  %8.0f files/s  %5.2f GiB/s  (processor %6.2f s)" % (name, wall, files / wall, size / wall / 2**30, cpu))' "$@" "$files" "$bytes"
}

echo "$files files, $((bytes >> 20)) MiB in the page cache; $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

# The contenders take turns, RUNS rounds, so that a change of the machine's load falls on all of
# them; the best wall-clock time of each counts (with the processor time of that run).
names=("karvo -j 1" "karvo -j $workers")
programs=("$karvo" "$karvo")
threads=(1 "$workers")
if [ -n "$older" ]; then
    names+=("older karvo -j 1" "older karvo -j $workers")
    programs+=("$older" "$older")
    threads+=(1 "$workers")
fi
declare -a walls cpus
for _ in $(seq "$runs"); do
    for c in "${!programs[@]}"; do
        result=$(once "${programs[$c]}" -n -s -u -j "${threads[$c]}" audit)
        read -r wall cpu <<<"$result"
        if [ -z "${walls[$c]:-}" ] || python3 -c "import sys; sys.exit(0 if $wall < ${walls[$c]} else 1)"; then
            walls[$c]=$wall
            cpus[$c]=$cpu
        fi
    done
done

for c in "${!programs[@]}"; do
    report "${names[$c]}" "${walls[$c]}" "${cpus[$c]}"
done
one_wall=${walls[0]}
all_wall=${walls[1]}
echo "load afterwards $(cut -d' ' -f1-3 /proc/loadavg)"
python3 -c '
import sys
one, allw, workers = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
speedup = one / allw
print("all workers: %.2f x one thread (goal %.1f x = 0.8 x %d workers): %s"
      % (speedup, 0.8 * workers, workers, "met" if speedup >= 0.8 * workers else "not met"))' \
    "$one_wall" "$all_wall" "$workers"
if [ -n "$older" ]; then
    python3 -c '
import sys
one, allw = float(sys.argv[1]), float(sys.argv[2])
print("older karvo, all workers: %.2f x its one thread" % (one / allw))' "${walls[2]}" "${walls[3]}"
fi
