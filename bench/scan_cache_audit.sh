#!/usr/bin/env bash
# Times audits (scans that move nothing) of one unchanged folder against one clrmamepro dat, in
# the same run of the release program, with the default pool of workers (one per core) unless
# said otherwise:
#  1. the first audit, without a scan cache file (every file is read; the cache is written);
#  2. the second audit, answered from the scan cache (goal: at least 20 times as fast as 1);
#  3. the second audit again with one thread (-j 1): files the cache answers are not handed to
#     the workers, so 2 should cost what 3 costs;
#  4. the same audit with the cache switched off (-u), as every run was before the cache.
# Both with CRC32 only and with CRC32 + MD5 (GlobalOpts 800000, a dat with MD5). With OLDER set to
# another karvo program (today's code before a change), its first and second audits (pool and
# -j 1) are timed in the same rounds, on the same files, from a cache file of its own.
# With COLD=1 the first audit is also timed with the collection's files out of the page cache, as
# a collection on disk is read (their pages are dropped with posix_fadvise DONTNEED before each
# such run, which needs no privileges and leaves other programs' pages alone; fincore checks
# them): with the pool and with -j 1, and the second audit after the pages were dropped again.
# Usage: bench/scan_cache_audit.sh [work folder]   (default: a fresh temporary folder)
# FILES (default 20000) and KIB (average file size, default 128: 2.5 GiB in all) change the
# collection; RUNS (default 3) the rounds of which the best of each is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

files=${FILES:-20000}
kib=${KIB:-128}
runs=${RUNS:-3}

cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target karvo >/dev/null
karvo=$PWD/build/release/karvo

work=${1:-$(mktemp -d)}
trap '[ -z "${1:-}" ] && rm -rf "$work"' EXIT
mkdir -p "$work/home/_Dat" "$work/home/incoming"

python3 - "$work/home" "$files" "$kib" <<'PY'
import hashlib, os, random, sys, zlib
home, files, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(18)
old = 1_600_000_000  # files of a collection last changed long ago
games = []
for i in range(files):
    path = f"{home}/incoming/game{i:05d}.bin"
    size = rng.randint(kib * 512, kib * 1536)
    if os.path.exists(path) and os.path.getsize(path) == size:
        data = open(path, "rb").read()
    else:
        data = rng.randbytes(size)
        with open(path, "wb") as f:
            f.write(data)
    os.utime(path, (old, old))
    games.append((f"Game {i:05d}", size, zlib.crc32(data), hashlib.md5(data).hexdigest()))
with open(f"{home}/_Dat/bench.dat", "w") as f:
    f.write('clrmamepro (\n\tname "bench"\n\tdescription "bench"\n)\n\n')
    for name, size, crc, md5 in games:
        f.write(f'game (\n\tname "{name}"\n\tdescription "{name}"\n'
                f'\trom ( name "{name}.bin" size {size} crc {crc:08x} md5 {md5} )\n)\n\n')
PY

cat "$work"/home/incoming/* > /dev/null   # into the page cache

python3 - "$karvo" "$work/home" "$runs" "$files" "${OLDER:+$(realpath "$OLDER")}" "${COLD:-}" <<'PY'
import os, subprocess, sys, time
karvo, home, runs, files, older = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
cold = sys.argv[6] == "1"
incoming = sorted(os.path.join(home, "incoming", n) for n in os.listdir(os.path.join(home, "incoming")))

def drop_pages():
    """Drops the collection's pages from the page cache; returns the MiB still resident."""
    for path in incoming:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fdatasync(fd)  # dirty pages (a file just written) are not dropped
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
    sample = incoming[:: max(1, len(incoming) // 200)]
    out = subprocess.run(["fincore", "-b", "-n", "-o", "RES", *sample], capture_output=True, text=True).stdout
    resident = sum(int(v) for v in out.split())
    sampled = sum(os.path.getsize(p) for p in sample)
    return resident / max(1, sampled) * size / 2**20

def warm():
    for path in incoming:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass
size = sum(os.path.getsize(os.path.join(home, "incoming", n)) for n in os.listdir(f"{home}/incoming"))
cache = os.path.join(home, "karvo.scan")

def settings(opts):
    with open(os.path.join(home, "Karvo.ini"), "w") as f:
        f.write(f"[Options]\nGlobalOpts={opts:X}\nFlagMask=FFFFFFFF FFFFFFFF\nWarnings=1\n"
                "Language=0\nCompatibility=1\nRenameDir=incoming/\n")

def audit(*options, program=karvo):
    start = time.monotonic()
    child = subprocess.Popen([program, "-n", *options, "bench"], cwd=home,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{program} {' '.join(options)} failed ({status})")
    return wall

def fresh():
    if os.path.exists(cache):
        os.unlink(cache)

print(f"load average before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
for label, opts in (("CRC32", 0x40243 & ~0x200), ("CRC32 + MD5", (0x40243 & ~0x200) | 0x800000)):
    settings(opts)
    names = ["first", "second", "second1", "off"] + (["old first", "old second", "old second1"] if older else [])
    names += ["cold first", "cold first1", "cold second"] + (["old cold first"] if older else []) if cold else []
    resident = 0.0
    best = {name: float("inf") for name in names}
    def keep(name, wall):
        best[name] = min(best[name], wall)
    for _ in range(runs):
        fresh()
        keep("first", audit())
        keep("second", audit())
        keep("second1", audit("-j", "1"))
        keep("off", audit("-u"))
        if older:
            fresh()
            keep("old first", audit(program=older))
            keep("old second", audit(program=older))
            keep("old second1", audit("-j", "1", program=older))
        if cold:
            for name, program, options in (("cold first", karvo, ()), ("cold first1", karvo, ("-j", "1")),
                                           ("old cold first", older, ())):
                if program:
                    fresh()
                    resident = max(resident, drop_pages())
                    keep(name, audit(*options, program=program))
            resident = max(resident, drop_pages())
            keep("cold second", audit())
            warm()
    first, second, second1, off = best["first"], best["second"], best["second1"], best["off"]
    print(f"{label}: {files} files, {size / 2**30:.2f} GiB in the page cache, best of {runs}:")
    print(f"  first audit (no cache file):     {first:.3f} s ({size / first / 1e9:.2f} GB/s)")
    print(f"  second audit (scan cache):       {second:.3f} s ({files / second:,.0f} files/s)")
    print(f"  second audit, -j 1:              {second1:.3f} s")
    print(f"  same audit, cache off (-u):      {off:.3f} s")
    ratio = first / second
    print(f"  first / second: {ratio:.1f}x (goal 20x: {'met' if ratio >= 20 else 'NOT MET'}); "
          f"-j 1 / pool on the second: {second1 / second:.2f}; "
          f"cache off / second: {off / second:.1f}x; cache file {os.path.getsize(cache) / 2**20:.1f} MiB")
    if older:
        print(f"  older program: first {best['old first']:.3f} s, second {best['old second']:.3f} s, "
              f"second with -j 1 {best['old second1']:.3f} s")
    if cold:
        print(f"  files not in the page cache (at most {resident:.0f} MiB of them resident after dropping):")
        print(f"    first audit {best['cold first']:.3f} s ({size / best['cold first'] / 1e9:.2f} GB/s), "
              f"-j 1 {best['cold first1']:.3f} s; second audit {best['cold second']:.3f} s "
              f"(first / second {best['cold first'] / best['cold second']:.1f}x)"
              + (f"; older program's first {best['old cold first']:.3f} s" if older else ""))
print(f"load average during the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY
