#!/usr/bin/env python3
# Runs the Karvo demo in a working copy of examples/demo and says what happened.
#
#   python3 examples/run_demo.py KARVO_PROGRAM WORKING_FOLDER
#
# scripts/demo.sh makes the working copy and calls this. Karvo runs as a batch program: one
# rename run of the incoming folder per system of the catalogue, then one rebuild run that
# gathers a two-disk set from two zip archives. What each run did is read back from what Karvo
# leaves behind: its log "karvo.log", the files it moved, and the have/miss lists in Reports/.
import os
import subprocess
import sys
import textwrap
import zipfile

PROGRAM, WORK = sys.argv[1], os.path.abspath(sys.argv[2])
LOG = os.path.join(WORK, "karvo.log")
INCOMING = "incoming"


def tree():
    """Every file below the working folder, as relative paths with '/'."""
    found = set()
    for folder, _, names in os.walk(WORK):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), WORK).replace(os.sep, "/"))
    return found


def members(path):
    try:
        with zipfile.ZipFile(os.path.join(WORK, path)) as zf:
            return zf.namelist()
    except (OSError, zipfile.BadZipFile):
        return None


def log_size():
    return os.path.getsize(LOG) if os.path.exists(LOG) else 0


def new_log_lines(offset):
    if not os.path.exists(LOG):
        return []
    with open(LOG, "rb") as fh:
        fh.seek(offset)
        text = fh.read().decode("utf-8", "replace")
    return [line for line in text.split("\r\n") if line != ""]


def frame(line):
    """The lines karvo puts around each run: the header, and the summary (shown apart)."""
    return (line == "****" or line.startswith("Begin rename, options ")
            or line.startswith("Begin rebuild, options ") or line.startswith("Have ")
            or summary(line))


def summary(line):
    return line.startswith("Rename of ") or line.startswith("Rebuild of ")


def print_summary(lines):
    for line in lines:
        if summary(line):
            print(f"      summary    {line}")


def run(args):
    print("  $ karvo " + " ".join(f'"{a}"' if " " in a else a for a in args))
    sys.stdout.flush()
    result = subprocess.run([PROGRAM] + args, cwd=WORK, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        print(f"    (karvo ended with status {result.returncode})")
    return result.returncode


def stem(path):
    base = path.rsplit("/", 1)[-1]
    return base.rsplit(".", 1)[0] if "." in base else base


def catalogue():
    """The systems in catalogue order: the container's members, then the dat files of _Dat."""
    with zipfile.ZipFile(os.path.join(WORK, "karvo.kdb")) as zf:
        systems = [(name, "karvo.kdb") for name in zf.namelist()]
    dats = sorted((n for n in os.listdir(os.path.join(WORK, "_Dat")) if n.lower().endswith(".dat")),
                  key=lambda n: (n.lower(), n))
    for name in dats:
        with open(os.path.join(WORK, "_Dat", name), "rb") as fh:
            kind = "RomCenter dat" if b"[GAMES]" in fh.read() else "clrmamepro dat"
        systems.append((name[:-4], kind))
    return systems


def rename_step(system):
    before, offset = tree(), log_size()
    run([system])
    added = sorted(tree() - before)
    width = 0
    rows = []
    lines = new_log_lines(offset)
    i = 0
    while i < len(lines):
        line = lines[i]
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if following.startswith(" -> "):
            dupe = line.startswith("DUPE: ")
            source = line[6:] if dupe else line
            target = following[4:]
            # the file that arrived under that standard name (in Dupes/ for a duplicate)
            place = next((p for p in added
                          if (stem(p) == target or p.rsplit("/", 1)[-1] == target)
                          and ("/Dupes/" in p) == dupe), target)
            rows.append(("duplicate" if dupe else "renamed", source, place))
            width = max(width, len(source))
            i += 2
            continue
        if not line.startswith("UNK: ") and line != "Writing .db file" and not frame(line):
            rows.append(("log", line, ""))
        i += 1
    for kind, source, place in rows:
        if kind == "log":
            print(f"      karvo.log: {source}")
        else:
            print(f"      {kind:<10} {source:<{width}}  ->  {place}")
    if not rows:
        print("      nothing of this system in incoming/")
    print_summary(lines)
    return sum(1 for r in rows if r[0] == "renamed"), sum(1 for r in rows if r[0] == "duplicate")


def rebuild_step(args):
    zips_before = {p: members(p) for p in tree() if p.lower().endswith(".zip")}
    offset = log_size()
    run(args)
    lines = new_log_lines(offset)
    for line in lines:
        if line != "Writing .db file" and not frame(line):
            print(f"      karvo.log: {line}")
    after = tree()
    for path in sorted(p for p in after if p.lower().endswith(".zip")):
        now = members(path)
        old = zips_before.get(path)
        if path.startswith(INCOMING + "/"):
            if old is not None and now != old:
                print(f"      shrunk     {path}, it still holds: {', '.join(now)}")
        elif old is None or now != old:
            print(f"      set built  {path}")
            print(f"                 with {', '.join(now)}")
    for path in sorted(p for p in zips_before if p not in after and p.startswith(INCOMING + "/")):
        print(f"      emptied    {path} (all its members moved, so it was removed)")
    print_summary(lines)


def lists():
    reports = os.path.join(WORK, "Reports")
    rows = []
    for name in sorted(os.listdir(reports)) if os.path.isdir(reports) else []:
        if not name.endswith("_have.txt"):
            continue
        key = name[:-len("_have.txt")]
        with open(os.path.join(reports, name), encoding="utf-8", errors="replace",
                  newline="") as fh:
            have = fh.read().split("\r\n")
        missing = []
        miss_path = os.path.join(reports, key + "_miss.txt")
        if os.path.exists(miss_path):
            with open(miss_path, encoding="utf-8", errors="replace", newline="") as fh:
                missing = [l for l in fh.read().split("\r\n")[3:] if l and not l.startswith("\t")]
        counts = have[1].replace("Found ", "") if len(have) > 1 else "?"
        shown = key[5:] + " (dat)" if key.startswith("_Dat ") else key
        rows.append((shown, counts, missing))
    width = max((len(r[0]) for r in rows), default=0)
    for shown, counts, missing in rows:
        print(f"    {shown:<{width}}  have {counts:<14} missing: {', '.join(missing) or '-'}")


def main():
    print("Karvo demo")
    print(f"Working folder: {WORK}")
    print("  (a fresh copy of examples/demo; the repository's copy is never changed)\n")
    systems = catalogue()
    print("Databases of this home folder:")
    for name, where in systems:
        print(f"    {name:<20} from {where}")
    files = sorted((p for p in tree() if p.startswith(INCOMING + "/")), key=str.lower)
    print(f"\n{INCOMING}/ holds {len(files)} files: plain, gzip and zip files, ROMs with copier "
          "headers\n(checksummed without them), duplicates, files nobody knows, and a two-disk "
          "set split\nover two zip archives in incoming/sets/:")
    print(textwrap.fill(", ".join(p[len(INCOMING) + 1:] for p in files), width=96,
                        initial_indent="    ", subsequent_indent="    "))

    print("\nStep 1: rename incoming/ against each system, one batch run per system")
    renamed = dupes = 0
    for name, _ in systems:
        r, d = rename_step(name)
        renamed += r
        dupes += d

    print("\nStep 2: rebuild the Amiga disk set from the zip archives of incoming/ and its "
          "subfolders")
    rebuild_step(["-b", "-s", "Commodore Amiga"])

    left = sorted((p[len(INCOMING) + 1:] for p in tree() if p.startswith(INCOMING + "/")),
                  key=str.lower)
    print("\nResult")
    print(f"    {renamed} files renamed into their system folders, {dupes} duplicates moved "
          "into Dupes/ folders")
    print(f"    still in incoming/: {', '.join(left) or 'nothing'}")
    print("    (each rename run logs the files it does not know as \"UNK: <name>\" in karvo.log)")
    print("\n  Have and missing per system (Reports/<system>_have.txt and _miss.txt):")
    lists()
    print(f"\nLook around: cd {WORK}")
    print(f"  karvo.log is the whole log, Karvo.ini the settings; {PROGRAM} -h lists the options.")


if __name__ == "__main__":
    main()
