#!/bin/sh
# KDB loads of this tree's kdb_load_bench against another build of it (an older tree with this
# benchmark source copied in), in the same run: each case five times in turn, each time in a
# process of its own (so that its first load shows its memory), the best wall-clock time of
# each, with the load average before and after.
#   bench/kdb_load_vs.sh [this kdb_load_bench] [other kdb_load_bench]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
new=${1:-$here/build/release/kdb_load_bench}
old=${2:-}
runs=${RUNS:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cases='BM_LoadKdb/200000/0/ BM_LoadKdb/400000/0/ BM_LoadKdb/200000/1/ BM_LoadKdbFromContainer/200000/'
for i in $(seq "$runs"); do
    n=0
    for c in $cases; do
        n=$((n + 1))
        "$new" --benchmark_filter="$c" --benchmark_format=json > "$out/new.$i.$n.json" 2>/dev/null
        if [ -n "$old" ]; then
            "$old" --benchmark_filter="$c" --benchmark_format=json > "$out/old.$i.$n.json" 2>/dev/null
        fi
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" "$runs" "${old:+old}" <<'PY'
import json, sys, glob
out, runs, with_old = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "old"
def best(kind):
    results = {}
    for path in glob.glob(f"{out}/{kind}.*.json"):
        for b in json.load(open(path))["benchmarks"]:
            name = b["name"].replace("/min_time:2.000", "").replace("/real_time", "")
            results.setdefault(name, []).append(b)
    return {n: min(bs, key=lambda b: b["real_time"]) for n, bs in results.items()}
new = best("new")
old = best("old") if with_old else {}
print(f"{'case':34} {'this ms':>9} {'rec/s':>8} {'other ms':>9} {'rec/s':>8} {'x':>5}")
for name, b in new.items():
    records = int(name.split("/")[1])
    line = f"{name:34} {b['real_time']:9.1f} {records / b['real_time'] * 1e3 / 1e6:7.2f}M"
    if name in old:
        o = old[name]
        line += f" {o['real_time']:9.1f} {records / o['real_time'] * 1e3 / 1e6:7.2f}M {o['real_time'] / b['real_time']:5.2f}"
    extra = [f"{k}={b[k]:.3g}" for k in ("held/needed", "load_peak/needed", "inflate_ms") if k in b]
    if name in old:
        extra += [f"other {k}={old[name][k]:.3g}" for k in ("held/needed", "load_peak/needed", "inflate_ms") if k in old[name]]
    print(line + "  " + " ".join(extra))
PY
