#!/usr/bin/env python3
"""Independent check of zip archives with Python's zipfile.

Arguments are archives or, after --tree, folders whose files are all checked; --password PW
before them sets the password for encrypted members. For each file:
  ARCHIVE <tab> path <tab> OK            (testzip() passed and every member read back)
  ARCHIVE <tab> path <tab> BAD <tab> why
and for every member of an archive that is OK:
  MEMBER <tab> path <tab> name as hex bytes <tab> crc32 (8 hex) <tab> size <tab> md5 of the data
Names are given as the bytes stored in the archive (UTF-8 when flag bit 11 is set, else CP437).
"""
import hashlib
import os
import sys
import zipfile
import zlib


def raw_name(info):
    if info.flag_bits & 0x800:
        return info.filename.encode("utf-8")
    try:
        return info.filename.encode("cp437")
    except UnicodeEncodeError:
        return info.filename.encode("utf-8")


def check(path, out, password):
    members = []
    try:
        with zipfile.ZipFile(path) as archive:
            if password is not None:
                archive.setpassword(password.encode())
            bad = archive.testzip()
            if bad is not None:
                raise ValueError("testzip failed at " + bad)
            for info in archive.infolist():
                data = archive.read(info)
                if zlib.crc32(data) != info.CRC or len(data) != info.file_size:
                    raise ValueError("member differs from its directory: " + info.filename)
                members.append((raw_name(info).hex(), "%08x" % info.CRC, len(data),
                                hashlib.md5(data).hexdigest()))
    except Exception as error:  # any failure of the reader makes the archive BAD
        out.write("ARCHIVE\t%s\tBAD\t%s\n" % (path, str(error).replace("\t", " ").replace("\n", " ")))
        return
    out.write("ARCHIVE\t%s\tOK\n" % path)
    for name, crc, size, md5 in members:
        out.write("MEMBER\t%s\t%s\t%s\t%d\t%s\n" % (path, name, crc, size, md5))


def main(args):
    out = sys.stdout
    tree = False
    password = None
    if len(args) >= 2 and args[0] == "--password":
        password = args[1]
        args = args[2:]
    for arg in args:
        if arg == "--tree":
            tree = True
            continue
        if tree:
            for folder, _, files in sorted(os.walk(arg)):
                for name in sorted(files):
                    check(os.path.join(folder, name), out, password)
        else:
            check(arg, out, password)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
