#!/usr/bin/env python3
"""Lists what a dat file holds, read straight from its text, for the dat reader tests.

Knows nothing of Karvo's readers. Prints one line per entry and per file, tab separated:
  E <entry name> <number of files>
  F <file name as written> <size> <crc, 8 hex digits> <md5, 32 hex digits or empty>
and finally
  T <kind: cmp, rc or xml> <entries> <files> <1 when every file has an md5, else 0>

What counts as an entry and a file:
  clrmamepro: every block opened by a line 'game (', 'machine (', 'resource (' or 'set (';
    its name is the value of its own 'description', else of its own 'name'; every
    'rom ( key value ... )' line in it is a file, and so is a block 'rom (' whose keys and
    values stand on the lines up to its own ')'; other blocks inside a game are skipped.
  RomCenter: the lines starting with the sign '¬' after [GAMES] up to [RESOURCES]; fields 2-4
    (parent description, game name, game description) name the game, and consecutive lines
    of one game are its files; the name is field 4, else field 2. A field 9 made of decimal
    digits is the size in place of field 7.
  Logiqx XML: every <game> or <machine> element; name = its <description> else its name
    attribute; its <rom> elements are the files.
Roms marked as not dumped ('flags nodump' or 'status nodump', status="nodump") are no files.
A CRC of 0 or none is written as ffffffff (RomCenter: as written). Numbers beyond 32 bits
are written as ffffffff. Texts are UTF-8 when the file is valid UTF-8,
else code page 1252.
"""
import re
import sys
import xml.etree.ElementTree as ET


def crc_text(value, zero=0xFFFFFFFF):
    m = re.match(r"\s*(?:0[xX])?([0-9A-Fa-f]+)", value or "")
    crc = min(int(m.group(1), 16), 0xFFFFFFFF) if m else 0
    return "%08x" % (crc or zero)


def md5_text(value):
    return value.lower() if value and re.fullmatch(r"[0-9A-Fa-f]{32}", value) else ""


def size_text(value):
    m = re.match(r"\s*(\d+)", value or "")
    return str(min(int(m.group(1)), 0xFFFFFFFF)) if m else "0"


def words(text):
    return [w[1:-1] if w.startswith('"') else w for w in re.findall(r'"[^"]*"?|[^ \t"]+', text)]


def rom_file(pairs):
    fields = {}
    for i in range(0, len(pairs) - 1, 2):
        key = pairs[i] if pairs[i].lower() == "md5" else pairs[i].lower()
        fields.setdefault(key, pairs[i + 1])
    if any(fields.get(k, "").lower() == "nodump" for k in ("flags", "status")):
        return None
    return (fields.get("name", ""), size_text(fields.get("size")), crc_text(fields.get("crc")),
            md5_text(fields.get("md5")))


def read_cmp(lines):
    entries = []
    current = None
    block = None  # the words of an open block inside a game ('rom (' over several lines)
    for line in lines:
        stripped = line.strip()
        opener = re.fullmatch(r"(\w+)\s*\(", stripped)
        if block is not None:
            if stripped == ")" and line[0] != ")":
                if block[0] == "rom":
                    f = rom_file(block[1:])
                    if f is not None:
                        current["files"].append(f)
                block = None
                continue
            if stripped != ")":
                block.extend(words(stripped))
                continue
            block = None
        if opener and opener.group(1).lower() in ("game", "machine", "resource", "set"):
            current = {"name": "", "description": None, "files": []}
        elif opener and current is not None:
            block = [opener.group(1).lower()]
        elif stripped == ")":
            if current is not None:
                entries.append((current["description"] if current["description"] is not None
                                else current["name"], current["files"]))
            current = None
        elif current is not None:
            w = words(stripped)
            if not w:
                continue
            key = w[0].lower()
            if key in ("name", "description") and len(w) > 1:
                current[key] = w[1]
            elif key == "rom":
                f = rom_file(w[2:] if len(w) > 1 and w[1] == "(" else w[1:])
                if f is not None:
                    current["files"].append(f)
    return "cmp", entries


def read_rc(lines):
    entries = []
    in_games = False
    key = None
    for line in lines:
        if not in_games:
            in_games = line.strip().upper() == "[GAMES]"
            continue
        if line == "[RESOURCES]":
            break
        if not line.startswith("\u00ac"):
            continue
        f = [""] + line[1:].split("\u00ac") + [""] * 10
        game = (f[2], f[3], f[4])
        if game != key:
            entries.append((f[4] or f[2], []))
            key = game
        size = f[9] if f[9].isdigit() else f[7]
        entries[-1][1].append((f[5], size_text(size), crc_text(f[6], 0), ""))
    return "rc", entries


def read_xml(data):
    entries = []
    for elem in ET.fromstring(data).iter():
        if elem.tag not in ("game", "machine"):
            continue
        desc = elem.find("description")
        name = desc.text if desc is not None and desc.text else elem.get("name", "")
        files = [(r.get("name", ""), size_text(r.get("size")), crc_text(r.get("crc")),
                  md5_text(r.get("md5"))) for r in elem.findall("rom")
                 if (r.get("status") or "").lower() != "nodump"]
        entries.append((name, files))
    return "xml", entries


def main(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252", errors="replace")
    lines = [l for l in re.split(r"[\r\n]+", text) if l]
    if re.match(r"\s*<\?xml|\s*<!DOCTYPE|\s*<datafile", text):
        kind, entries = read_xml(data)
    elif any(l.strip().upper() == "[GAMES]" for l in lines):
        kind, entries = read_rc(lines)
    else:
        kind, entries = read_cmp(lines)
    out = sys.stdout
    nfiles = 0
    all_md5 = True
    for name, files in entries:
        out.write("E\t%s\t%d\n" % (name, len(files)))
        for f in files:
            out.write("F\t%s\t%s\t%s\t%s\n" % f)
            all_md5 = all_md5 and bool(f[3])
        nfiles += len(files)
    out.write("T\t%s\t%d\t%d\t%d\n" % (kind, len(entries), nfiles, 1 if all_md5 else 0))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    main(sys.argv[1])
