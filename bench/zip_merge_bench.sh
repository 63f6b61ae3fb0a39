#!/usr/bin/env bash
# Times our merge against zipmerge and against a plain cp, in the same run, on the same data:
# 2,000 source archives of two members each go into 1,000 two-member set archives. Set k's two
# files are in sources k and k+1000 (two copies of the same set), so the first source of a set
# creates its archive and the second finds both members there with the same CRC and size; every
# source is deleted afterwards.
#   ours:     one process, 2,000 merges (zip_merge_bench --plan)
#   zipmerge: "zipmerge -S set.zip src1.zip src2.zip" once per target, then the sources removed
#   cp:       "cp -r" of the 2,000 source archives
# Usage: bench/zip_merge_bench.sh [path to zip_merge_bench] [member size in bytes]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/release/zip_merge_bench}
[ -x "$tool" ] || tool=$here/build/dev/zip_merge_bench
size=${2:-16384}
sets=1000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/pristine" "$sets" "$size" <<'PY'
import os, random, sys, zipfile
root, sets, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(root)
rnd = random.Random(1)
for k in range(sets):
    a = rnd.randbytes(size)
    b = rnd.randbytes(size)
    for copy in (k, k + sets):
        with zipfile.ZipFile(os.path.join(root, "src%04d.zip" % copy), "w", zipfile.ZIP_STORED) as z:
            z.writestr("set%04d (Disk 1).adf" % k, a)
            z.writestr("set%04d (Disk 2).adf" % k, b)
PY

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1/sets"; cp -r "$work/pristine" "$work/$1/in"; sync; }
now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
runs=${RUNS:-3} # each contender runs this often on fresh copies; the best time counts

for ((k = 0; k < sets; k++)); do
    for copy in $k $((k + sets)); do
        printf '%s\t%s\t%s\t%s\t%s\n' "$work/ours/in/src$(printf %04d $copy).zip" "$work/ours/sets/" \
            "set$(printf %04d $k).zip" "set$(printf %04d $k) (Disk 1).adf" "set$(printf %04d $k) (Disk 2).adf"
    done
done >"$work/plan.tsv"

times_ours=(); times_zm=(); times_cp=(); times_cprm=()
for ((run = 0; run < runs; run++)); do
    # ours: one process, all merges
    fresh ours
    t0=$(now); "$tool" --plan "$work/plan.tsv" >"$work/ours.log"; t1=$(now)
    times_ours+=("$(echo "$t1 - $t0" | bc -l)")
    left=$(ls "$work/ours/in" | wc -l); made=$(ls "$work/ours/sets" | wc -l)
    [ "$left" = 0 ] && [ "$made" = "$sets" ] || { echo "ours: $left sources left, $made sets" >&2; exit 1; }

    # zipmerge, once per target, then the sources removed
    fresh zm
    t0=$(now)
    for ((k = 0; k < sets; k++)); do
        a=$(printf %04d $k); b=$(printf %04d $((k + sets)))
        zipmerge -S "$work/zm/sets/set$a.zip" "$work/zm/in/src$a.zip" "$work/zm/in/src$b.zip"
        rm "$work/zm/in/src$a.zip" "$work/zm/in/src$b.zip"
    done
    t1=$(now)
    times_zm+=("$(echo "$t1 - $t0" | bc -l)")

    # cp of the same archives
    rm -rf "$work/cp"; sync
    t0=$(now); cp -r "$work/pristine" "$work/cp"; t1=$(now)
    times_cp+=("$(echo "$t1 - $t0" | bc -l)")

    # for comparison: cp of the archives and then deleting them, as a move must
    fresh cprm
    t0=$(now); cp -r "$work/cprm/in" "$work/cprm/copy"; rm -r "$work/cprm/in"; t1=$(now)
    times_cprm+=("$(echo "$t1 - $t0" | bc -l)")
done
ours=$(best "${times_ours[@]}"); zm=$(best "${times_zm[@]}"); cpt=$(best "${times_cp[@]}")
cprm=$(best "${times_cprm[@]}")

# the results agree: same members with the same CRCs in every set
python3 - "$work/ours/sets" "$work/zm/sets" <<'PY'
import os, sys, zipfile
a, b = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(b)):
    with zipfile.ZipFile(os.path.join(a, name)) as x, zipfile.ZipFile(os.path.join(b, name)) as y:
        assert x.testzip() is None
        assert [(i.filename, i.CRC) for i in x.infolist()] == [(i.filename, i.CRC) for i in y.infolist()], name
PY

bytes=$(du -sb "$work/pristine" | cut -f1)
printf 'data: %d source archives, %s bytes; best of %d runs each\n' $((2 * sets)) "$bytes" "$runs"
printf 'all runs (s): ours %s | zipmerge %s | cp %s | cp+rm %s\n' "${times_ours[*]}" \
    "${times_zm[*]}" "${times_cp[*]}" "${times_cprm[*]}"
printf 'ours      %8.3f s\n' "$ours"
printf 'zipmerge  %8.3f s   ours is %.1fx faster (goal >= 10x)\n' "$zm" "$(echo "$zm / $ours" | bc -l)"
printf 'cp -r     %8.3f s   ours runs at %.2fx the speed of cp (goal >= 0.8x)\n' "$cpt" "$(echo "$cpt / $ours" | bc -l)"
printf 'cp+rm     %8.3f s   ours runs at %.2fx the speed of copying and deleting the sources\n' \
    "$cprm" "$(echo "$cprm / $ours" | bc -l)"
