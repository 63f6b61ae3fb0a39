#!/usr/bin/env bash
# Times a whole rebuild by the karvo program (batch mode: load the database, walk, identify,
# match, move the members, write the lists) against zipmerge and against a plain cp, in the
# same run, on the same data.
#
# Workload "copies" (the speed goal): 2,000 source archives of two members each go into 1,000
# two-member set archives. Set k's two files are in sources k and k+1000, two copies of the
# same set. The rebuild moves both members of the first copy into the new set archive and
# deletes that source; the second copy is then a duplicate of a complete set and stays where
# it is, as duplicates do. The same moves by the peer tools:
#   zipmerge: "zipmerge set.zip src.zip" once per target, then the source removed;
#   cp:       "cp -r" of the 2,000 source archives.
# Goals: at least 10 times zipmerge, at least 0.8 times the speed of cp.
#
# Workload "scattered" (for information): set k's first file is in source k and its second in
# source k+1000, each source also holding a member of no set. Every set archive is created by
# one source and completed by the other (written twice), and every source is rewritten with
# its remaining member; zipmerge cannot move single members, so only cp is timed beside it.
#
# Also timed: "cp -r" followed by deleting the sources the rebuild deletes (a move must delete;
# on a file system mounted with "discard" every deletion of a file that reached the disk waits
# for the device, which a plain cp never pays).
#
# Each contender's wall-clock time and processor time (user + system, with its children) are
# taken; karvo lowers its own priority by one step at start, so the peer tools run one step
# lower as well. On a busy machine the processor times are the steadier comparison.
#
# Usage: bench/rebuild_vs_zipmerge.sh [path to karvo] [member size in bytes]
# BENCH_DIR=folder puts the work folder there (default: the temporary folder); RUNS=n runs
# each contender n times (default 5) and keeps the best; KEEP=1 keeps the work folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
karvo=${1:-$here/build/release/karvo}
[ -x "$karvo" ] || karvo=$here/build/dev/karvo
size=${2:-16384}
sets=1000
runs=${RUNS:-5} # each contender runs this often on fresh copies; the best time counts
work=$(mktemp -d ${BENCH_DIR:+-p "$BENCH_DIR"})
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "work folder: $work" >&2

# The sources of both workloads and a container with the database of the 1,000 sets.
python3 - "$work" "$sets" "$size" <<'PY'
import hashlib, os, random, sys, zipfile, zlib
work, sets, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(1)
sep = b"\xac"
lines = [b"KDBvs: 96", b"Mnftr: Bench", b"Types: adf", b"Media: 0", b"Multi: 1",
         b"Versn: 1", b"--==--"]
disks = []
for k in range(sets):
    a, b = rnd.randbytes(size), rnd.randbytes(size)
    disks.append((a, b))
    fields = [b"Set %04d" % k] + [b""] * 17 + [b"0", b"0", b""]
    for i, data in enumerate((a, b)):
        fields += [b"%08x" % zlib.crc32(data), str(len(data)).encode(), b"00",
                   b"set%04d (Disk %d).adf" % (k, i + 1), hashlib.md5(data).hexdigest().encode()]
    lines.append(sep + sep.join(fields))
os.makedirs(os.path.join(work, "home"))
with zipfile.ZipFile(os.path.join(work, "home", "karvo.kdb"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("Bench Sets", b"\r\n".join(lines) + b"\r\n")
for workload in ("copies", "scattered"):
    os.makedirs(os.path.join(work, workload))
for k, (a, b) in enumerate(disks):
    for copy in (k, k + sets):
        with zipfile.ZipFile(os.path.join(work, "copies", "src%04d.zip" % copy), "w") as z:
            z.writestr("set%04d (Disk 1).adf" % k, a)
            z.writestr("set%04d (Disk 2).adf" % k, b)
    for copy, data in ((k, a), (k + sets, b)):
        with zipfile.ZipFile(os.path.join(work, "scattered", "src%04d.zip" % copy), "w") as z:
            z.writestr("set%04d (Disk %d).adf" % (k, 1 + copy // sets), data)
            z.writestr("readme%04d.txt" % copy, rnd.randbytes(size // 8))
PY

# Runs a command and prints its wall-clock time and the processor time it and its children used
# (user + system), in seconds.
timed() {
    python3 -c '
import resource, subprocess, sys, time
t = time.perf_counter()
subprocess.run(sys.argv[1:], check=True)
w = time.perf_counter() - t
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f %.4f" % (w, r.ru_utime + r.ru_stime))' "$@"
}
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
# A fresh home folder for one run: the container and a copy of the workload's sources.
fresh() {
    rm -rf "$work/run" "$work/cp"
    mkdir -p "$work/run"
    cp "$work/home/karvo.kdb" "$work/run/"
    cp -r "$work/$1" "$work/run/in"
    sync
}
# karvo lowers its own priority by one step at start; the peer tools run one step lower too.
rebuild() {
    cd "$work/run" && "$karvo" -b -c -n -q "$work/run/in/" "Bench Sets" >"$work/karvo.out" 2>&1
}
zipmerge_each() {
    for ((k = 0; k < sets; k++)); do
        a=$(printf %04d $k)
        zipmerge "$work/run/zm/Set $a.zip" "$work/run/in/src$a.zip"
        rm "$work/run/in/src$a.zip"
    done
}
copy_and_delete() {
    cp -r "$work/run/in" "$work/cp"
    if [ "$1" = copies ]; then
        (cd "$work/run/in" && rm src0*.zip) # the first copy of every set, as the rebuild does
    fi
}
export -f rebuild zipmerge_each copy_and_delete
export work karvo sets

declare -A wall cpu all
for workload in copies scattered; do
    for contender in ours zipmerge cp cprm; do
        [ "$contender" = zipmerge ] && [ "$workload" != copies ] && continue
        walls=(); cpus=()
        for ((run = 0; run < runs; run++)); do
            fresh "$workload"
            case $contender in
            ours) out=$(timed bash -c rebuild) ;;
            zipmerge) mkdir -p "$work/run/zm"; out=$(timed nice -n 1 bash -c zipmerge_each) ;;
            cp) out=$(timed nice -n 1 cp -r "$work/$workload" "$work/cp") ;;
            cprm) out=$(timed nice -n 1 bash -c "copy_and_delete $workload") ;;
            esac
            walls+=("${out% *}"); cpus+=("${out#* }")
            if [ "$contender" = ours ]; then
                made=$(ls "$work/run/Bench/Sets" | grep -c '\.zip$' || true)
                left=$(ls "$work/run/in" | wc -l)
                want_left=$([ "$workload" = copies ] && echo $sets || echo $((2 * sets)))
                [ "$made" = "$sets" ] && [ "$left" = "$want_left" ] || {
                    echo "$workload: $made sets made, $left sources left" >&2
                    cat "$work/karvo.out" >&2
                    exit 1
                }
                if [ "$run" = 0 ]; then
                    rm -rf "$work/ours-$workload"
                    mv "$work/run/Bench/Sets" "$work/ours-$workload"
                fi
            fi
        done
        wall[$workload.$contender]=$(best "${walls[@]}")
        cpu[$workload.$contender]=$(best "${cpus[@]}")
        all[$workload.$contender]="${walls[*]}"
    done
done

# Every set archive passes Python's zipfile and holds the set's two files, byte for byte.
python3 - "$work" "$sets" "$size" <<'PY'
import os, random, sys, zipfile
work, sets, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(1)
expect = [(rnd.randbytes(size), rnd.randbytes(size)) for _ in range(sets)]
for workload in ("copies", "scattered"):
    folder = os.path.join(work, "ours-" + workload)
    for k, (a, b) in enumerate(expect):
        with zipfile.ZipFile(os.path.join(folder, "Set %04d.zip" % k)) as z:
            assert z.testzip() is None
            names = ["set%04d (Disk 1).adf" % k, "set%04d (Disk 2).adf" % k]
            assert z.namelist() == names, (workload, k, z.namelist())
            assert z.read(names[0]) == a and z.read(names[1]) == b, (workload, k)
PY

ratio() { echo "$1 / $2" | bc -l; }
line() { # name, workload, contender, what the ratio means
    printf '  %-9s %7.3f s wall %7.3f s cpu' "$1" "${wall[$2.$3]}" "${cpu[$2.$3]}"
    [ -n "${4:-}" ] && printf '   %s' "$4"
    printf '\n'
}
for workload in copies scattered; do
    bytes=$(du -sb "$work/$workload" | cut -f1)
    printf '%s: %d source archives, %s bytes, members of %d bytes; best of %d runs each\n' \
        "$workload" $((2 * sets)) "$bytes" "$size" "$runs"
    line "karvo -b" "$workload" ours
    if [ "$workload" = copies ]; then
        line zipmerge "$workload" zipmerge "$(printf 'karvo %.1fx faster in wall time, %.1fx in cpu (goal >= 10x)' \
            "$(ratio "${wall[$workload.zipmerge]}" "${wall[$workload.ours]}")" \
            "$(ratio "${cpu[$workload.zipmerge]}" "${cpu[$workload.ours]}")")"
    fi
    line "cp -r" "$workload" cp "$(printf 'karvo at %.2fx the speed of cp in wall time, %.2fx in cpu%s' \
        "$(ratio "${wall[$workload.cp]}" "${wall[$workload.ours]}")" \
        "$(ratio "${cpu[$workload.cp]}" "${cpu[$workload.ours]}")" \
        "$([ "$workload" = copies ] && echo ' (goal >= 0.8x)')")"
    if [ "$workload" = copies ]; then
        line "cp+rm" "$workload" cprm "$(printf 'karvo at %.2fx the speed of cp and deleting the moved sources (wall)' \
            "$(ratio "${wall[$workload.cprm]}" "${wall[$workload.ours]}")")"
    fi
    for contender in ours zipmerge cp cprm; do
        [ -n "${all[$workload.$contender]:-}" ] && printf '    all wall times, %s: %s\n' "$contender" "${all[$workload.$contender]}"
    done
done
printf 'work folder on: %s\n' "$(findmnt -n -o FSTYPE,OPTIONS --target "$work" | cut -c1-60)"
