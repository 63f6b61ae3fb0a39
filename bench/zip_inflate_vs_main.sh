#!/usr/bin/env bash
# Times the zip reader of this tree (tools/ziptime) against the same tool built from an older
# commit (today's code before the change under test), in the same run, on the same files.
#
# Workloads:
# - a database container: KDB=path (default: a generated one, one deflated member of 64 MB of
#   text-like records), read whole (ReadZipEntry) and in pieces (ReadZipEntryPieces);
# - many small members, as an audit reads them: MEMBERS members (default 20,000) of 4 to 200 KB
#   (sizes spread evenly on a log scale; half text-like, half binary that deflates to about
#   half its size; slices of two pools of 8 MiB), 100 to an archive, deflated by Python's
#   zipfile at level 6, read whole and in pieces.
# Each contender runs RUNS times (default 3), taking turns; each run reads the files ROUNDS
# times (default 5) and prints its best round; the best of all runs counts.
#
# Usage: bench/zip_inflate_vs_main.sh [commit or path to an older ziptime]
# The default commit is "main". The older tree is exported with git archive into
# build/zip-vs-main/<commit>/src once, this tree's tools/ziptime.cpp is put into it (it uses only
# the zip reader's public interface), and its release ziptime is built there (-j JOBS, 4).
# BENCH_DIR=folder puts the generated files there (default: the temporary folder); KEEP=1
# keeps them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
older=${1:-main}
members=${MEMBERS:-20000}
runs=${RUNS:-3}
rounds=${ROUNDS:-5}
jobs=${JOBS:-4}

. "$here/bench/against_older.sh"
build_against_older ziptime zip-vs-main "$older" "$jobs"

work=$(mktemp -d ${BENCH_DIR:+-p "$BENCH_DIR"})
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "work folder: $work" >&2

python3 - "$work" "$members" "${KDB:-}" <<'PY'
import math, os, random, sys, zipfile
work, members, kdb = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
words = [b"game ", b"rom ", b"crc ", b"size ", b"(Europe) ", b"disk 1 of 2 ", b"\n", b"[!] ",
         b"name=", b"0x1F2E ", b"(USA, Europe) ", b"Rev 1 "]

def text(n):
    out = bytearray()
    while len(out) < n:
        out += b"".join(rng.choice(words) for _ in range(64))
        out += b"%08X " % rng.getrandbits(32)
    return bytes(out[:n])

def binary(n):
    # Runs of a byte and random bytes: deflates to about half.
    out = bytearray()
    while len(out) < n:
        out += bytes([rng.getrandbits(8)]) * rng.randint(1, 8)
        out += rng.randbytes(rng.randint(1, 4))
    return bytes(out[:n])

# Members are slices of two pools at random offsets (cheaper than making each one).
pools = (text(8 << 20), binary(8 << 20))

def member(kind, n):
    pool = pools[kind]
    at = rng.randrange(len(pool) - n)
    return pool[at:at + n]

if not kdb:
    with zipfile.ZipFile(os.path.join(work, "container.kdb"), "w", zipfile.ZIP_DEFLATED,
                         compresslevel=6) as z:
        z.writestr("Bench System", text(64 << 20))
per_zip = 100
for a in range((members + per_zip - 1) // per_zip):
    with zipfile.ZipFile(os.path.join(work, "set%05d.zip" % a), "w", zipfile.ZIP_DEFLATED,
                         compresslevel=6) as z:
        for m in range(min(per_zip, members - a * per_zip)):
            size = int(math.exp(rng.uniform(math.log(4000), math.log(200000))))
            z.writestr("m%03d.bin" % m, member(m % 2, size))
PY
kdb=${KDB:-$work/container.kdb}
small=("$work"/set*.zip)

best() # file of key=value lines: the line with the fewest seconds
{
    sort -t= -k4 -g "$1" | awk '{ split($3, s, "="); print s[2], $0 }' | sort -g | head -1 |
        cut -d' ' -f2-
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for shape in whole pieces; do
    flag=; [ "$shape" = pieces ] && flag=-p
    for what in container small; do
        : > "$work/new.txt"; : > "$work/old.txt"
        for ((r = 0; r < runs; r++)); do
            if [ "$what" = container ]; then files=("$kdb"); else files=("${small[@]}"); fi
            "$new" $flag -n "$rounds" "${files[@]}" >> "$work/new.txt"
            "$old" $flag -n "$rounds" "${files[@]}" >> "$work/old.txt"
        done
        n=$(best "$work/new.txt"); o=$(best "$work/old.txt")
        ns=$(echo "$n" | sed 's/.*seconds=\([0-9.]*\).*/\1/')
        os=$(echo "$o" | sed 's/.*seconds=\([0-9.]*\).*/\1/')
        printf '%-9s %-6s this:  %s\n' "$what" "$shape" "$n"
        printf '%-9s %-6s older: %s\n' "$what" "$shape" "$o"
        printf '%-9s %-6s older/this = %.2f\n' "$what" "$shape" "$(echo "$os / $ns" | bc -l)"
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
