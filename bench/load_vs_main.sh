#!/usr/bin/env bash
# Times database loads by this tree's loadtime tool against the same tool built from an older
# commit (today's code before the change under test), in the same run, on the same files.
#
# Workload: a clrmamepro dat of RECORDS games (default 400,000; one rom each, with size, crc,
# md5 and sha1, as the no-intro dats are written), the same games as a Logiqx XML dat, and the
# same again as a database container (karvo.kdb) of one KDB member. Each contender runs RUNS
# times (default 3), alternating, and each run loads the file LOADS times (default 3) as
# selecting systems one after another does; the best load counts, and the best first load of a
# process (which also pays for the model's fresh memory) is shown beside it. Printed per file:
# records/s, MB/s, peak resident memory and the model's memory for both, and the speed ratio of
# the best loads. A second size (RECORDS / 4) shows whether the load time grows linearly.
#
# Usage: bench/load_vs_main.sh [commit or path to an older loadtime]
# The default commit is "main". The older tree is exported with git archive into
# build/load-vs-main/<commit>/ once, this tree's tools/loadtime.cpp is put into it (it uses only
# interfaces the older code has), and its release loadtime is built there (-j 6).
# BENCH_DIR=folder puts the generated files there (default: the temporary folder); KEEP=1
# keeps them. THREADS=n passes -j n to this tree's loadtime.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
older=${1:-main}
records=${RECORDS:-400000}
runs=${RUNS:-3}
loads=${LOADS:-3}
jobs=${JOBS:-6}

. "$here/bench/against_older.sh"
build_against_older loadtime load-vs-main "$older" "$jobs"

work=$(mktemp -d ${BENCH_DIR:+-p "$BENCH_DIR"})
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "work folder: $work" >&2

python3 - "$work" "$records" <<'PY'
import random, sys, zipfile
work, records = sys.argv[1], int(sys.argv[2])

def write(count, suffix):
    rnd = random.Random(11)
    regions = ["World", "USA", "Europe", "Japan", "USA, Europe", "Germany"]
    games = []
    for i in range(count):
        name = "Game %d (%s)%s" % (i, regions[i % 6], " (Rev %d)" % (i % 3) if i % 5 == 0 else "")
        games.append((name, name + (".bin" if i % 2 else ".nes"), rnd.randint(8192, 4 << 20),
                      rnd.getrandbits(32), rnd.getrandbits(128), rnd.getrandbits(160)))
    with open("%s/gen%s.dat" % (work, suffix), "w", encoding="ascii") as f:
        f.write('clrmamepro (\n\tname "Generated"\n\tversion 1\n)\n\n')
        for name, rom, size, crc, md5, sha1 in games:
            f.write('game (\n\tname "%s"\n\trom ( name "%s" size %d crc %08X md5 %032X sha1 %040X )\n)\n'
                    % (name, rom, size, crc, md5, sha1))
    with open("%s/gen%s.xml" % (work, suffix), "w", encoding="ascii") as f:
        f.write('<?xml version="1.0"?>\n<datafile>\n\t<header>\n\t\t<name>Generated</name>\n'
                '\t\t<version>1</version>\n\t</header>\n')
        for name, rom, size, crc, md5, sha1 in games:
            f.write('\t<game name="%s">\n\t\t<description>%s</description>\n'
                    '\t\t<rom name="%s" size="%d" crc="%08x" md5="%032x" sha1="%040x"/>\n\t</game>\n'
                    % (name, name, rom, size, crc, md5, sha1))
        f.write('</datafile>\n')
    # KDB text as bench/kdb_load_bench.cpp writes it: header lines, the separator line, then one
    # record per game (fields separated by 0xAC: name and the descriptive fields, 19 empty
    # note fields, two numbers and an ignored field, then crc, size, attributes, name, md5).
    lines = ["KDBvs: 99", "Mnftr: Bench", "Media: 1", "Multi: 0", "Versn: 1", "--==--"]
    sep = "\xac"
    for name, rom, size, crc, md5, sha1 in games:
        fields = [name, "Publisher", "1", "en", "USA", "1990", "", "", "", "", "", "", "A500"]
        rec = sep + sep.join(fields) + sep * 19 + sep + "0" + sep + "0" + sep
        rec += sep + "%08x%s%d%s0%s%s%s%032x" % (crc, sep, size, sep, sep, rom, sep, md5)
        lines.append(rec)
    with zipfile.ZipFile("%s/gen%s.kdb" % (work, suffix), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Bench - Generated", "\r\n".join(lines).encode("cp1252") + b"\r\n")

write(records, "")
write(records // 4, "-quarter")
PY

# RUNS processes for each contender, alternating, each loading the file LOADS times; prints the
# line of the best load of each contender (this tree's first), with the best first load.
measure() # file
{
    local r
    for ((r = 0; r < runs; ++r)); do
        echo "this $("$new" ${THREADS:+-j "$THREADS"} -n "$loads" "$1")"
        echo "older $("$old" -n "$loads" "$1")"
    done | awk '{
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        c = $1
        if (!(c in best) || v["seconds"] < sec[c]) { sec[c] = v["seconds"]; best[c] = $0 }
        if (!(c in first) || v["first_seconds"] < first[c]) first[c] = v["first_seconds"]
    }
    END { print best["this"] " first=" first["this"]; print best["older"] " first=" first["older"] }'
}

field() { sed "s/.*[ ]$1=\([0-9.]*\).*/\1/" <<<"$2"; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; best of $runs x $loads loads"
printf '%-16s %-5s %8s %8s %8s %10s %8s %9s %9s %7s\n' file code records first_s best_s \
    records/s MB/s peak_MiB model_MiB ratio
for f in gen.dat gen.xml gen.kdb gen-quarter.dat gen-quarter.xml gen-quarter.kdb; do
    cat "$work/$f" >/dev/null
    mapfile -t best < <(measure "$work/$f")
    ratio=$(awk "BEGIN{printf \"%.2f\", $(field seconds "${best[1]}") / $(field seconds "${best[0]}")}")
    for k in 0 1; do
        printf '%-16s %-5s %8s %8s %8s %10s %8s %9s %9s %7s\n' "$f" "${best[k]%% *}" \
            "$(field records "${best[k]}")" "$(field first "${best[k]}")" \
            "$(field seconds "${best[k]}")" "$(field records_per_s "${best[k]}")" \
            "$(field mb_per_s "${best[k]}")" "$(field peak_rss_mib "${best[k]}")" \
            "$(field model_mib "${best[k]}")" "$([ "$k" = 0 ] && echo "x$ratio" || echo "")"
    done
done
