#!/usr/bin/env python3
# Writes expected.tsv: every member of every *.rar here as Debian's lsar lists it (name, size,
# CRC32 stored in the header), and the CRC32 of the bytes unar extracts for it ("-" when unar
# extracts nothing for it). Run from this folder: python3 make_expected.py
import glob, json, os, subprocess, tempfile, zlib

rows = []
for archive in sorted(glob.glob('*.rar')):
    listing = subprocess.run(['lsar', '-j', archive], capture_output=True, text=True)
    try:
        entries = json.loads(listing.stdout).get('lsarContents', [])
    except ValueError:
        entries = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(['unar', '-q', '-o', out, '-D', '-f', '-p', '', archive],
                       capture_output=True)
        for index, e in enumerate(entries):
            name = e.get('XADFileName', '')
            size = e.get('XADFileSize', 0)
            crc = e.get('RARCRC32', 0) & 0xFFFFFFFF
            path = os.path.join(out, name)
            unar = '-'
            if os.path.isfile(path) and not os.path.islink(path):
                data = open(path, 'rb').read()
                if len(data) == size:
                    unar = '%08x' % (zlib.crc32(data) & 0xFFFFFFFF)
            rows.append((archive, str(index), name.replace('\t', ' '), str(size), '%08x' % crc,
                         unar))
    if not entries:
        rows.append((archive, '-', '', '0', '00000000', '-'))

with open('expected.tsv', 'w', encoding='utf-8') as f:
    f.write('# archive\tindex\tlsar name\tsize\tcrc32\tcrc32 of unar output\n')
    for r in rows:
        f.write('\t'.join(r) + '\n')
