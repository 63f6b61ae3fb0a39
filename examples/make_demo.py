#!/usr/bin/env python3
# Writes the demo home folder examples/demo/: the database container karvo.kdb (three systems
# in KDB text), a clrmamepro and a RomCenter dat in _Dat/, and the sample files of incoming/.
# Every title, publisher and file content is made up here; the output is the same at every
# run (fixed seeds, fixed zip and gzip time stamps), and it is committed, so nobody needs to
# run this script to use the demo.
#
#   python3 examples/make_demo.py        (from the repository root or from examples/)
import gzip
import hashlib
import io
import os
import random
import shutil
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "demo")
INCOMING = os.path.join(DEMO, "incoming")
ZIP_TIME = (2024, 1, 1, 12, 0, 0)
SEP = b"\xac"  # KDB field separator (code page 1252)


def image(name, size):
    """Made-up bytes of one release file: the same name always gives the same bytes."""
    rng = random.Random(zlib.crc32(name.encode("utf-8")))
    return bytes(rng.getrandbits(8) for _ in range(size))


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as fh:
        fh.write(data)


def zip_bytes(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as zf:
        for name, data in members:
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.compress_type = method
            info.external_attr = 0o644 << 16
            zf.writestr(info, data)
    return out.getvalue()


def gzip_bytes(data):
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0) as gz:
        gz.write(data)
    return out.getvalue()


# --- release files (what the databases describe) and the copier/emulator headers around them

LYNX_HEADER = b"LYNX" + bytes([0, 2, 0, 2, 1, 0]) + b"Demo cart".ljust(32, b"\0") + bytes(22)
NES_HEADER = b"NES\x1a" + bytes([1, 0, 1, 0]) + bytes(8)
SNES_HEADER = bytes([0x20, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 4]) + bytes(501)
assert len(LYNX_HEADER) == 64 and len(NES_HEADER) == 16 and len(SNES_HEADER) == 512

BLUE_COMET = image("Blue Comet", 2048)
CRYSTAL_MAZE = image("Crystal Maze", 1536)
DUNE_RUNNER = image("Dune Runner", 1024)
PIXEL_KNIGHT = image("Pixel Knight", 4096)
ROCKET_PUP = image("Rocket Pup", 3072)
LOST_TEMPLE = image("Lost Temple", 2048)
GAMMA_DEMO = image("Gamma Demo", 4096)
ALPHA_QUEST_1 = image("Alpha Quest disk 1", 3584)
ALPHA_QUEST_2 = image("Alpha Quest disk 2", 3072)
STAR_TRADER = image("Star Trader", 4096)
HARBOR_PATROL = image("Harbor Patrol", 2048)
ICE_PALACE = image("Ice Palace", 1024)
TURBO_KART = image("Turbo Kart", 2048)
MOON_BASE = image("Moon Base", 1024)


# --- the KDB databases of karvo.kdb (version 98: 21 named fields, two numbers, one ignored
# field, then per file: CRC, size, attribute, file name, MD5)

def record(name, files, publisher="", genre="", language="", country="", date="", flags="",
           part="", version=""):
    fields = [name, publisher, genre, language, country, date, flags, "", part, "", "",
              version] + [""] * 9
    out = [f.encode("cp1252") for f in fields] + [b"0", b"0", b""]
    for file_name, data in files:
        out += [b"%08x" % crc(data), str(len(data)).encode(), b"00", file_name.encode("cp1252"),
                hashlib.md5(data).hexdigest().encode()]
    return SEP + SEP.join(out)


def kdb(header, records):
    lines = [h.encode("cp1252") for h in header] + [b"--==--"] + records
    return b"\r\n".join(lines) + b"\r\n"


LYNX_KDB = kdb(
    ["KDBvs: 98", "Mnftr: Atari", "Types: lnx", "Image: 0", "Media: 2", "Multi: 0",
     "Versn: 2024.1", "Authr: Karvo demo", "plugin=lynx.dll"],
    [record("Blue Comet", [("Blue Comet.lnx", BLUE_COMET)], "Nova Soft", "1", "en", "USA",
            "1990", "!"),
     record("Crystal Maze", [("Crystal Maze.lnx", CRYSTAL_MAZE)], "Nova Soft", "12", "en",
            "Europe", "1991"),
     record("Dune Runner", [("Dune Runner.lnx", DUNE_RUNNER)], "Sandbox", "16", "en", "USA",
            "1992")])

NES_KDB = kdb(
    ["KDBvs: 98", "Mnftr: Nintendo", "Types: nes", "Image: 0", "Media: 2", "Multi: 0",
     "Versn: 2024.1", "Authr: Karvo demo", "plugin=nes.dll"],
    [record("Pixel Knight", [("Pixel Knight.nes", PIXEL_KNIGHT)], "Eight Bit", "1", "ja",
            "Japan", "1987"),
     record("Rocket Pup", [("Rocket Pup.nes", ROCKET_PUP)], "Eight Bit", "16", "en", "USA",
            "1988", version="1.1"),
     record("Lost Temple", [("Lost Temple.nes", LOST_TEMPLE)], "Eight Bit", "1", "en",
            "Europe", "1989")])

AMIGA_KDB = kdb(
    ["KDBvs: 98", "Mnftr: Commodore", "Types: adf", "Image: 0", "Media: 0", "Multi: 1",
     "Versn: 2024.1", "Authr: Karvo demo"],
    [record("Gamma Demo", [("Gamma Demo.adf", GAMMA_DEMO)], "Demo Crew", "", "", "Europe",
            "1990"),
     record("Alpha Quest", [("Alpha Quest (Disk 1 of 2).adf", ALPHA_QUEST_1),
                            ("Alpha Quest (Disk 2 of 2).adf", ALPHA_QUEST_2)],
            "Quest Works", "2", "de", "Germany", "1991"),
     record("Star Trader", [("Star Trader.adf", STAR_TRADER)], "Quest Works", "18", "en",
            "Europe", "1992")])


# --- the dat files of _Dat

CLRMAME_DAT = f"""clrmamepro (
\tname "Sega Master System"
\tdescription "Sega Master System (Karvo demo)"
\tversion 2024.1
\tauthor "Karvo demo"
)

game (
\tname "Harbor Patrol (Europe)"
\tdescription "Harbor Patrol (Europe)"
\trom ( name "Harbor Patrol (Europe).sms" size {len(HARBOR_PATROL)} crc {crc(HARBOR_PATROL):08x} )
)

game (
\tname "Ice Palace (USA)"
\tdescription "Ice Palace (USA)"
\trom ( name "Ice Palace (USA).sms" size {len(ICE_PALACE)} crc {crc(ICE_PALACE):08x} )
)
""".replace("\n", "\r\n").encode("ascii")

NOT = "\u00ac"
ROMCENTER_DAT = "\r\n".join([
    "[CREDITS]",
    "Author=Karvo demo",
    "Version=2024.1",
    "[DAT]",
    "version=2.50",
    "plugin=snes.dll",
    "[EMULATOR]",
    "refname=Nintendo SNES",
    "[GAMES]",
    NOT + NOT.join(["", "Turbo Kart (Europe)", "", "", "Turbo Kart (Europe).sfc",
                    f"{crc(TURBO_KART):08x}", str(len(TURBO_KART)), "", ""]) + NOT,
    NOT + NOT.join(["", "Moon Base (Japan)", "", "", "Moon Base (Japan).sfc",
                    f"{crc(MOON_BASE):08x}", str(len(MOON_BASE)), "", ""]) + NOT,
    ""]).encode("utf-8")


# --- the incoming folder: what a user might have collected

def incoming():
    files = {
        # plain files, two of them with the header a cartridge copier writes
        "blue_comet.lnx": LYNX_HEADER + BLUE_COMET,
        "pixel_knight.nes": NES_HEADER + PIXEL_KNIGHT,
        "GAMMA.ADF": GAMMA_DEMO,
        "turbo_kart.smc": SNES_HEADER + TURBO_KART,
        # gzip and zip archives
        "rocket_pup.nes.gz": gzip_bytes(NES_HEADER + ROCKET_PUP),
        "crystal.zip": zip_bytes([("CRYSTAL.LNX", LYNX_HEADER + CRYSTAL_MAZE)]),
        "harbor.zip": zip_bytes([("harbor patrol.sms", HARBOR_PATROL)]),
        # duplicates: the same images once more under other names
        "blue_comet_copy.lnx": LYNX_HEADER + BLUE_COMET,
        "gamma_backup.adf.gz": gzip_bytes(GAMMA_DEMO),
        # files no database knows
        "notes.txt": b"Things to sort out this weekend.\r\n",
        "mystery.bin": image("no such release", 1500),
        # a two-disk set split over two archives (one also holds a stray file)
        "sets/alpha_quest_1.zip": zip_bytes([("aq1.adf", ALPHA_QUEST_1),
                                             ("readme.txt", b"Alpha Quest, disk 1.\r\n")]),
        "sets/alpha_quest_2.zip": zip_bytes([("aq2.adf", ALPHA_QUEST_2)]),
    }
    return files


KARVO_INI = """; Karvo settings of the demo home folder (written by examples/make_demo.py).
; GlobalOpts C0283: show have and missing, scan renames duplicates, scan renames games, make
; lists. Compatibility 1 ("RomCenter") opens gzip files and leaves the copier headers out of the
; checksums, as the databases' plug-in names ask.
[Options]
GlobalOpts=C0283
FlagMask=FFFFFFFF FFFFFFFF
Warnings=3
Language=0
Compatibility=1
RenameDir=incoming/
BackupDir=%t%m/%s/backup/
[Default]
Dir=%t%m/%s/
; Dat files name no manufacturer (their group is "_Dat"); these give them tidier folders.
[_Dat Sega Master System]
Dir=%tSega/Master System/
[_Dat Nintendo SNES]
Dir=%tNintendo/SNES/
""".replace("\n", "\r\n")


def main():
    if os.path.isdir(DEMO):
        shutil.rmtree(DEMO)
    write(os.path.join(DEMO, "Karvo.ini"), KARVO_INI.encode("ascii"))
    write(os.path.join(DEMO, "karvo.kdb"),
          zip_bytes([("Atari Lynx", LYNX_KDB), ("Nintendo NES", NES_KDB),
                     ("Commodore Amiga", AMIGA_KDB)]))
    write(os.path.join(DEMO, "_Dat", "Sega Master System.dat"), CLRMAME_DAT)
    write(os.path.join(DEMO, "_Dat", "Nintendo SNES.dat"), ROMCENTER_DAT)
    for name, data in incoming().items():
        write(os.path.join(INCOMING, name), data)


if __name__ == "__main__":
    main()
