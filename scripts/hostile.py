#!/usr/bin/env python3
"""Runs the karvo program as a hostile user would, on a generated collection, and checks what
every run leaves behind.

    scripts/hostile.py make  WORK [--files N] [--sets M]   write the collection template
    scripts/hostile.py kill  WORK --mode rename|rebuild|all [--kills K] [--seed S] [--cross]
    scripts/hostile.py twice WORK --mode rename|rebuild [--rounds R]
    scripts/hostile.py full  WORK --mode rename|rebuild [--size MB] [--margins B,B,...]
    scripts/hostile.py damage WORK [--copies K]

The template (WORK/template) is a home folder with "karvo.kdb" (two systems: "Acme Mix", a
database of sets whose entries are plain files, gzip, zip, 7z, RAR, RAR 5, DMS and MSA files and
multi-file sets scattered over zip archives; "Nintendo NES", cartridge images with and without
their copier header), "Karvo.ini" and the incoming folder in/. Every run works on a fresh copy.

What is checked after each run, killed or not:
  - nothing lost: every file's content (for a zip archive: every member's content) that was
    there before is still somewhere below the home folder, as a file or as a member of a zip
    archive that `unzip -t` tests good;
  - no half file under a final name: every *.zip that tested good before still does;
  - after the next whole run: exit status 0, no temporary (".karvo-*") anywhere, and the have
    lists the same as those of a run that was never interrupted.
The "full" mode mounts a small tmpfs (root only) for the collection, fills it with a ballast
file so that the run runs out of space, and checks the same, plus a clear message.
"""

import argparse
import gzip
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(ROOT, "tests", "data")
SEP = b"\xac"
NES_HEADER = b"NES\x1a" + bytes([1, 0, 1, 0]) + bytes(8)


def program(name):
    for preset in ("release", "dev"):
        path = os.path.join(ROOT, "build", preset, name)
        if os.access(path, os.X_OK):
            return path
    sys.exit(f"{name} is not built (cmake --build --preset release)")


KARVO = os.environ.get("KARVO", "")


def karvo():
    return KARVO or program("karvo")


def content(rnd, size):
    # compressible but not trivial
    words = [rnd.randbytes(rnd.randint(3, 12)) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        out += words[rnd.randrange(64)] if rnd.random() < 0.8 else rnd.randbytes(16)
    return bytes(out[:size])


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def record(name, files):
    fields = [name.encode()] + [b""] * 20 + [b"0", b"0", b""]
    for file_name, size, crc32, md5 in files:
        fields += [b"%08x" % crc32, str(size).encode(), b"00", file_name.encode(),
                   md5.encode() if md5 else b""]
    return SEP + SEP.join(fields)


def kdb(header, records):
    return b"\r\n".join([h.encode() for h in header] + [b"--==--"] + records) + b"\r\n"


def zip_bytes(members, rnd):
    path = tempfile.mktemp()
    with zipfile.ZipFile(path, "w") as z:
        for name, data in members:
            method = zipfile.ZIP_DEFLATED if rnd.random() < 0.7 else zipfile.ZIP_STORED
            z.writestr(name, data, compress_type=method)
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def identify(paths, compatibility, norm):
    """Each path's records as identify prints them: {path: [(name, size, crc, md5)]}."""
    out = {}
    tool = program("identify")
    for i in range(0, len(paths), 500):
        chunk = paths[i:i + 500]
        text = subprocess.run([tool, "-c", str(compatibility), "-n", str(norm), "-m"] + chunk,
                              check=True, capture_output=True).stdout.decode("utf-8", "replace")
        for line in text.splitlines():
            parts = line.split("\t")
            if len(parts) != 5:
                continue
            out.setdefault(parts[0], []).append(
                (os.path.basename(parts[1]) or "file", int(parts[2]), int(parts[3], 16),
                 parts[4] if parts[4] != "-" else ""))
    return out


def make(work, files, sets, seed=7):
    rnd = random.Random(seed)
    home = os.path.join(work, "template")
    shutil.rmtree(home, ignore_errors=True)
    inc = os.path.join(home, "in")
    os.makedirs(inc)
    # corpus files of other projects: copies under several names (duplicates of each other)
    corpus = []
    for sub, exts in (("dms", (".dms",)), ("msa", (".msa",)), ("rar", (".rar",)),
                      ("rar5-rarfile", (".rar",)), ("7z-py7zr", (".7z",)),
                      ("gzip", (".gz",))):
        folder = os.path.join(DATA, sub)
        if os.path.isdir(folder):
            corpus += [os.path.join(folder, n) for n in sorted(os.listdir(folder))
                       if n.endswith(exts)]
    singles = []
    kinds = ["plain", "gzip", "zip", "zip2", "corpus"]
    if shutil.which("7z"):
        kinds.append("7z")
    sevens = []
    for k in range(files):
        kind = kinds[k % len(kinds)]
        data = content(rnd, rnd.randint(200, 24000))
        sub = "d%02d/" % (k % 17) if k % 3 else ""
        if kind == "plain":
            path = f"{inc}/{sub}file{k:05d}.bin"
            write(path, data)
        elif kind == "gzip":
            path = f"{inc}/{sub}file{k:05d}.bin.gz"
            write(path, gzip.compress(data, mtime=0))
        elif kind == "zip":
            path = f"{inc}/{sub}file{k:05d}.zip"
            write(path, zip_bytes([(f"f{k}.bin", data)], rnd))
        elif kind == "zip2":
            path = f"{inc}/{sub}pair{k:05d}.zip"
            write(path, zip_bytes([(f"p{k}a.bin", data), (f"p{k}b.bin", data[::-1])], rnd))
        elif kind == "7z":
            path = f"{inc}/{sub}file{k:05d}.7z"
            sevens.append((path, data))
            write(path + ".src", data)
        else:
            source = corpus[k % len(corpus)]
            path = f"{inc}/{sub}copy{k:05d}_" + os.path.basename(source)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copyfile(source, path)
        singles.append(path)
    for path, data in sevens:
        src = path + ".src"
        subprocess.run(["7z", "a", "-bd", "-mx=1", path, src], check=True,
                       capture_output=True)
        os.unlink(src)
    # NES images, half with a copier header
    nes = []
    for k in range(max(files // 20, 4)):
        data = content(rnd, 1024 * rnd.randint(1, 8))
        path = f"{inc}/nes/cart{k:04d}.nes"
        write(path, (NES_HEADER + data) if k % 2 else data)
        nes.append(path)
    # multi-file sets: disk 1 alone, disk 2 with a stray member, disk 3 alone
    set_records = []
    for s in range(sets):
        disks = [content(rnd, rnd.randint(2000, 30000)) for _ in range(3)]
        write(f"{inc}/sets/first{s:04d}.zip", zip_bytes([(f"x{s}a.adf", disks[0])], rnd))
        write(f"{inc}/sets/rest{s:04d}.zip",
              zip_bytes([(f"x{s}b.adf", disks[1]), (f"keep{s}.txt", b"stays %d" % s)], rnd))
        write(f"{inc}/sets/more{s:04d}.zip", zip_bytes([(f"x{s}c.adf", disks[2])], rnd))
        set_records.append(record(f"Set {s:04d}", [
            (f"Set {s:04d} (Disk {d + 1}).adf", len(disks[d]), crc(disks[d]),
             hashlib.md5(disks[d]).hexdigest()) for d in range(3)]))
    found = identify(singles, 2, 0)
    records = []
    seen = set()
    for k, path in enumerate(singles):
        recs = found.get(path)
        if not recs:
            continue
        key = tuple(r[1:3] for r in recs)
        if key in seen:
            continue
        seen.add(key)
        records.append(record(f"Item {k:05d}", recs))
    nes_found = identify(nes, 2, 4)
    nes_records = [record(f"Cart {k:04d}", nes_found[p]) for k, p in enumerate(nes)
                   if p in nes_found and k % 2 == 0 or p in nes_found and k % 4 == 1]
    mix = kdb(["KDBvs: 98", "Mnftr: Acme", "Types: bin gz zip 7z rar dms msa adf", "Image: 0",
               "Media: 0", "Multi: 1", "Versn: 1"], records + set_records)
    carts = kdb(["KDBvs: 98", "Mnftr: Nintendo", "Types: nes", "Image: 0", "Media: 2",
                 "Multi: 0", "Versn: 1", "plugin=nes.dll"], nes_records)
    with zipfile.ZipFile(os.path.join(home, "karvo.kdb"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Acme Mix", mix)
        z.writestr("Nintendo NES", carts)
    write(os.path.join(home, "Karvo.ini"),
          b"[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=3\r\n"
          b"Language=0\r\nCompatibility=2\r\nRenameDir=in/\r\nScanCache=1\r\n"
          b"[Default]\r\nDir=%tsys/%s/\r\n")
    total = sum(len(fs) for _, _, fs in os.walk(inc))
    print(f"template {home}: {total} incoming files, {len(records)} + {sets} sets in Acme Mix, "
          f"{len(nes_records)} in Nintendo NES")


# --- checking ------------------------------------------------------------------------------

SKIP = ("karvo.log", "karvo.scan", "Karvo.ini", "karvo.kdb")


def zip_ok(path):
    return subprocess.run(["unzip", "-tqq", path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def inventory(home, unzip=True):
    """({content hash: count} of files and good zip members, {zip path: good?}, temporaries)."""
    counts = {}
    zips = {}
    temps = []
    for folder, dirs, names in os.walk(home):
        rel = os.path.relpath(folder, home)
        if rel == "Reports" or rel.startswith("Reports/"):
            for n in names:
                if n.startswith(".karvo-"):
                    temps.append(os.path.join(folder, n))
            continue
        for n in names:
            path = os.path.join(folder, n)
            if n.startswith(".karvo-"):
                temps.append(path)
            if folder == home and n in SKIP:
                continue
            with open(path, "rb") as f:
                data = f.read()
            h = hashlib.sha1(data).hexdigest()
            counts[h] = counts.get(h, 0) + 1
            if n.endswith(".zip") and not n.startswith(".karvo-"):
                good = zip_ok(path) if unzip else True
                zips[path] = good
                if good:
                    try:
                        with zipfile.ZipFile(path) as z:
                            for info in z.infolist():
                                m = hashlib.sha1(z.read(info)).hexdigest()
                                counts["m" + m] = counts.get("m" + m, 0) + 1
                    except (zipfile.BadZipFile, OSError, ValueError):
                        zips[path] = False
    return counts, zips, temps


def required(home):
    """What must survive: whole files (not zips), zip members."""
    need = {}
    for folder, _, names in os.walk(home):
        for n in names:
            path = os.path.join(folder, n)
            if folder == home and n in SKIP:
                continue
            if n.endswith(".zip"):
                with zipfile.ZipFile(path) as z:
                    for info in z.infolist():
                        m = "m" + hashlib.sha1(z.read(info)).hexdigest()
                        need[m] = need.get(m, 0) + 1
            else:
                with open(path, "rb") as f:
                    h = hashlib.sha1(f.read()).hexdigest()
                need[h] = need.get(h, 0) + 1
    return need


def lost(need, counts):
    return {h: n for h, n in need.items() if counts.get(h, 0) < n}


def lists(home):
    out = {}
    reports = os.path.join(home, "Reports")
    if os.path.isdir(reports):
        for n in sorted(os.listdir(reports)):
            if n.endswith(("_have.txt", "_miss.txt")):
                with open(os.path.join(reports, n), "rb") as f:
                    out[n] = sorted(f.read().splitlines())
    return out


def commands(mode):
    if mode == "rename":
        return [["-s", "-c", "Acme Mix"], ["-s", "-c", "Nintendo NES"]]
    if mode == "rebuild":
        return [["-b", "-s", "-c", "Acme Mix"]]
    return [["-a", "-s", "-c"]]


def audit(home, mode):
    """A rename of the whole home folder with an empty have list: what the collection holds,
    wherever a killed run left it."""
    systems = ["Acme Mix"] if mode == "rebuild" else ["Acme Mix", "Nintendo NES"]
    for system in systems:
        status = run(home, ["-s", "-c", "-q", home + "/", system])
        if status != 0:
            return status
    return 0


def have_count(found):
    return sum(len(v) for n, v in found.items() if n.endswith("_have.txt"))


def run(home, args, log=None, timeout=600):
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    return subprocess.run([karvo()] + args, cwd=home, env=env, stdin=subprocess.DEVNULL,
                          stdout=log or subprocess.DEVNULL, stderr=subprocess.STDOUT,
                          timeout=timeout).returncode


def fresh(work, name):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(os.path.join(work, "template"), home, symlinks=True)
    return home


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def reference(work, mode):
    home = fresh(work, "ref-" + mode)
    start = time.monotonic()
    for args in commands(mode):
        assert run(home, args) == 0, args
    took = time.monotonic() - start
    return home, took, lists(home)


def kill(work, mode, kills, seed, cross=False):
    """With `cross`, the system folder is a tmpfs of its own: every move is a copy and a
    delete."""
    rnd = random.Random(seed)
    ref, took, after_job = reference(work, mode)
    left_ref = sum(required(os.path.join(ref, "in")).values())
    assert audit(ref, mode) == 0
    want = lists(ref)
    need = required(os.path.join(work, "template"))
    print(f"{mode}: uninterrupted run {took:.2f} s (load {load()}); {kills} kills follow")
    faults = 0
    landed = 0
    for i in range(kills):
        home = fresh(work, "kill")
        if cross:
            os.makedirs(os.path.join(home, "sys"))
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1g", "karvo-cross",
                            os.path.join(home, "sys")], check=True)
        _, zips_before, _ = inventory(home)
        cmds = commands(mode)
        delay = rnd.uniform(0.0, took)
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
        start = time.monotonic()
        proc = None
        for args in cmds:  # the command running at `delay` is killed, the later ones not run
            proc = subprocess.Popen([karvo()] + args, cwd=home, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            left = delay - (time.monotonic() - start)
            try:
                proc.wait(timeout=max(left, 0.0))
            except subprocess.TimeoutExpired:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                landed += 1
                break
        counts, zips, temps = inventory(home)
        problems = []
        gone = lost(need, counts)
        if gone:
            problems.append(f"{len(gone)} contents lost after the kill")
        bad = [p for p, ok in zips.items() if not ok and zips_before.get(p, True)]
        if bad:
            problems.append(f"zip archives that do not test good: {bad[:3]}")
        with open(os.path.join(work, "rerun.log"), "wb") as log:
            for args in cmds:
                status = run(home, args, log)
                if status != 0:
                    problems.append(f"the next run {args} ended with {status}")
        counts, zips, temps_after = inventory(home)
        gone = lost(need, counts)
        if gone:
            problems.append(f"{len(gone)} contents lost after the next run")
        if temps_after:
            problems.append(f"temporaries left after the next run: {temps_after[:5]}")
        # the next run's lists: what it knew (files moved by the killed run before it could
        # write its have cache are not walked again)
        unknown = have_count(after_job) - have_count(lists(home))
        extra = sum(required(os.path.join(home, "in")).values()) - left_ref
        status = audit(home, mode)
        if status != 0:
            problems.append(f"the audit ended with {status}")
        got = lists(home)
        if got != want:
            diff = [n for n in set(want) | set(got) if want.get(n) != got.get(n)]
            problems.append(f"lists after an audit differ from the uninterrupted run's: {diff}")
        print(f"  kill {i + 1:3d} after {delay:6.3f} s: {len(temps)} temporaries left, "
              f"{unknown:4d} fewer in the have lists and {extra:4d} more files or members "
              f"left in in/ after the next run, "
              + ("ok" if not problems else "FAULT: " + "; ".join(problems)), flush=True)
        if problems:
            faults += 1
            keep = os.path.join(work, f"fault-{mode}-{i}")
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(home, keep, symlinks=True)
        if cross:
            subprocess.run(["umount", os.path.join(home, "sys")], check=True)
    print(f"{mode}{' across file systems' if cross else ''}: {kills} runs, {landed} killed before their end, {faults} faults "
          f"(load {load()})")
    return faults


def twice(work, mode, rounds):
    """Two runs at once: on one home folder, and from two home folders on one collection."""
    faults = 0
    ref, _, _ = reference(work, mode)
    assert audit(ref, mode) == 0
    want = lists(ref)
    need = required(os.path.join(work, "template"))
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    args = commands(mode)[0]
    for r in range(rounds):
        home = fresh(work, "twice")
        logs = [open(os.path.join(work, f"twice{j}.log"), "w+b") for j in range(2)]
        procs = [subprocess.Popen([karvo()] + (["-n"] if r % 2 and j else []) + args, cwd=home,
                                  env=env, stdin=subprocess.DEVNULL, stdout=logs[j],
                                  stderr=subprocess.STDOUT) for j in range(2)]
        status = [p.wait() for p in procs]
        texts = []
        for log in logs:
            log.seek(0)
            texts.append(log.read().decode("utf-8", "replace"))
            log.close()
        counts, zips, temps = inventory(home)
        problems = []
        if lost(need, counts):
            problems.append("contents lost")
        if temps:
            problems.append(f"temporaries: {temps[:3]}")
        both = "".join(texts)
        met = "Another Karvo run is working" in both
        if status != [0, 0] and not (r % 2 and status == [0, 1] and met):
            problems.append(f"status {status}: {both[-300:]}")
        # the second run (with -c) knows only what the first left in in/: compare what the
        # collection holds, after an audit of the whole home folder
        if audit(home, mode) != 0 or lists(home) != want:
            problems.append("lists after an audit differ")
        print(f"  same home, round {r + 1}: status {status}, met: {met}, "
              + ("ok" if not problems else "FAULT: " + "; ".join(problems)), flush=True)
        faults += bool(problems)
    # two homes, one incoming folder and one system folder
    for r in range(rounds):
        base = fresh(work, "twohomes")
        for j in (1, 2):
            h = os.path.join(base, f"h{j}")
            os.makedirs(h)
            shutil.copy(os.path.join(base, "karvo.kdb"), h)
            with open(os.path.join(base, "Karvo.ini"), "rb") as f:
                ini = f.read().replace(b"RenameDir=in/", b"RenameDir=" + base.encode() + b"/in/")
                ini = ini.replace(b"%tsys/", base.encode() + b"/sys/")
            write(os.path.join(h, "Karvo.ini"), ini)
        procs = [subprocess.Popen([karvo()] + args, cwd=os.path.join(base, f"h{j}"), env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL) for j in (1, 2)]
        status = [p.wait() for p in procs]
        counts, zips, temps = inventory(base)
        problems = []
        gone = lost(need, counts)
        if gone:
            problems.append(f"{len(gone)} contents lost")
        bad = [p for p, ok in zips.items() if not ok]
        if bad:
            problems.append(f"bad zips {bad[:3]}")
        if temps:
            problems.append(f"temporaries: {temps[:3]}")
        if status != [0, 0]:
            problems.append(f"status {status}")
        print(f"  two homes, round {r + 1}: status {status}, "
              + ("ok" if not problems else "FAULT: " + "; ".join(problems)), flush=True)
        faults += bool(problems)
        if problems:
            keep = os.path.join(work, f"fault-twohomes-{r}")
            shutil.rmtree(keep, ignore_errors=True)
            shutil.move(base, keep)
    return faults


def full(work, mode, size_mb, margins):
    """The collection on a small tmpfs, filled up to leave `margin` bytes free."""
    mnt = os.path.join(work, "mnt")
    os.makedirs(mnt, exist_ok=True)
    faults = 0
    for margin in margins:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_mb}m", "karvo-full", mnt],
                          capture_output=True).returncode != 0:
            sys.exit("mounting a tmpfs needs root")
        try:
            shutil.copytree(os.path.join(work, "template"), os.path.join(mnt, "home"))
            home = os.path.join(mnt, "home")
            need = required(home)
            counts0, zips0, _ = inventory(home)
            st = os.statvfs(mnt)
            free = st.f_bavail * st.f_frsize
            ballast = max(free - margin, 0)
            with open(os.path.join(mnt, "ballast"), "wb") as f:
                chunk = b"\0" * (1 << 20)
                left = ballast
                while left > 0:
                    n = f.write(chunk[:min(left, len(chunk))])
                    left -= n
            with open(os.path.join(work, "full.log"), "w+b") as log:
                status = [run(home, args, log) for args in commands(mode)]
                log.seek(0)
                text = log.read().decode("utf-8", "replace")
            counts, zips, temps = inventory(home)
            problems = []
            gone = lost(need, counts)
            if gone:
                problems.append(f"{len(gone)} contents lost")
            bad = [p for p, ok in zips.items() if not ok]
            if bad:
                problems.append(f"bad zips {bad[:3]}")
            said = "No space left" in text or "space" in text.lower()
            # free the space again: the next run must finish the job and clean up
            os.unlink(os.path.join(mnt, "ballast"))
            status2 = [run(home, args) for args in commands(mode)]
            counts, zips, temps2 = inventory(home)
            if lost(need, counts):
                problems.append("contents lost after the next run")
            if temps2:
                problems.append(f"temporaries after the next run: {temps2[:3]}")
            if status2 != [0] * len(status2):
                problems.append(f"next run status {status2}")
            lines = [l for l in text.splitlines() if "space" in l.lower()][:2]
            print(f"  {mode}, {margin // 1024} KiB free: status {status}, {len(temps)} temporaries"
                  f" while full, says: {lines} "
                  + ("ok" if not problems else "FAULT: " + "; ".join(problems)), flush=True)
            if not said and margin < 1 << 20:
                print("    (no message about the space)")
            faults += bool(problems)
        finally:
            subprocess.run(["umount", mnt])
    return faults


def damage(work, copies, seed):
    """Truncated and bit-flipped copies of the archives of tests/data through rename and
    rebuild: no crash (a signal), no hang (a time-out), a status of 0 or 1."""
    rnd = random.Random(seed)
    sources = []
    for sub in ("zip", "zipw", "rar", "rar5-rarfile", "rar5-libarchive", "7z-py7zr",
                "7z-libarchive", "dms", "msa", "gzip", "zip-go", "zip-libarchive"):
        folder = os.path.join(DATA, sub)
        if os.path.isdir(folder):
            for n in sorted(os.listdir(folder)):
                p = os.path.join(folder, n)
                if os.path.isfile(p) and os.path.getsize(p) < (8 << 20) and \
                        not n.endswith((".md", ".tsv", ".py", ".txt")):
                    sources.append(p)
    home = fresh(work, "damage")
    shutil.rmtree(os.path.join(home, "in"))
    inc = os.path.join(home, "in")
    os.makedirs(inc)
    made = 0
    for src in sources:
        with open(src, "rb") as f:
            data = f.read()
        if not data:
            continue
        base = os.path.basename(src)
        for c in range(copies):
            d = bytearray(data)
            how = c % 3
            if how == 0:
                d = d[:rnd.randrange(len(d))]
            else:
                for _ in range(1 + how * rnd.randrange(4)):
                    pos = rnd.randrange(len(d))
                    d[pos] ^= 1 << rnd.randrange(8)
            ext = ".zip" if c % 2 and base.endswith(".zip") else os.path.splitext(base)[1]
            write(os.path.join(inc, f"dmg{c:02d}_{base}" + ("" if base.endswith(ext) else ext)),
                  bytes(d))
            made += 1
    print(f"damage: {made} damaged copies of {len(sources)} archives (load {load()})")
    faults = 0
    ini = os.path.join(home, "Karvo.ini")
    with open(ini, "rb") as f:
        settings = f.read()
    for contents, args in ((False, ["-s", "-c", "Acme Mix"]), (False, ["-b", "-s", "-c", "Acme Mix"]),
                           (False, ["-u", "-s", "-c", "Nintendo NES"]),
                           (True, ["-u", "-s", "-c", "Acme Mix"]),
                           (True, ["-u", "-b", "-s", "-c", "Acme Mix"])):
        # every member read and checksummed (option bit 20000000), not taken from directories
        write(ini, settings.replace(b"GlobalOpts=C0283", b"GlobalOpts=200C0283") if contents
              else settings)
        start = time.monotonic()
        try:
            with open(os.path.join(work, "damage.log"), "ab") as log:
                status = run(home, args, log, timeout=300)
        except subprocess.TimeoutExpired:
            status = "hang"
        took = time.monotonic() - start
        ok = status in (0, 1)
        print(f"  karvo {' '.join(args)}{' (every member read)' if contents else ''}: "
              f"status {status} in {took:.1f} s "
              + ("ok" if ok else "FAULT"))
        faults += not ok
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["make", "kill", "twice", "full", "damage"])
    ap.add_argument("work")
    ap.add_argument("--files", type=int, default=3000)
    ap.add_argument("--sets", type=int, default=300)
    ap.add_argument("--mode", default="rename")
    ap.add_argument("--kills", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--size", type=int, default=200)
    ap.add_argument("--margins", default="0,65536,1048576,4194304")
    ap.add_argument("--copies", type=int, default=6)
    ap.add_argument("--cross", action="store_true", help="kill: the system folder on a tmpfs")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    if a.what == "make":
        make(a.work, a.files, a.sets)
        return 0
    if a.what == "kill":
        return 1 if kill(a.work, a.mode, a.kills, a.seed, a.cross) else 0
    if a.what == "twice":
        return 1 if twice(a.work, a.mode, a.rounds) else 0
    if a.what == "full":
        return 1 if full(a.work, a.mode, a.size,
                         [int(m) for m in a.margins.split(",")]) else 0
    return 1 if damage(a.work, a.copies, a.seed) else 0


if __name__ == "__main__":
    sys.exit(main())
