#!/usr/bin/env python3
"""Extracts the SPI chip identities of flashrom's chip table, the reference the
catalogue's SPI NOR coverage is measured against.

    tools/flashrom_spi_ids.py FLASHROM_GIT_DIR [REVISION] > resources/catalogue/reference/flashrom-spi.csv

FLASHROM_GIT_DIR is a clone of https://github.com/flashrom/flashrom (a work
tree or a bare repository); REVISION defaults to HEAD. The files are read from that commit with
`git show`, so the commit and its date written into the list are exactly the
tables the list was made from; refreshing the figure is running this again on
a newer clone and rebuilding.

A chip counts when it is on the SPI bus and flashrom identifies it by a
maker code and a device code (read with 0x9F, or with RES, REMS or 0x15 on
the oldest parts). Each is written as six hexadecimal digits, the form of the
catalogue's ChipID: one maker byte and two device bytes. Two kinds of ID do
not fit and are brought to that form, with the ID column saying so:

- "prefix 7F": the maker is in the second JEDEC bank and answers the
  continuation code 7F before its own code (flashrom's AMIC_ID 0x7F37,
  PMC_ID 0x7F9D); the 7F is dropped. Such a part read with a 3-byte 0x9F
  gives 7F, maker, and the device code's first byte, the code the catalogue
  keeps for it.
- "long ID": the device code is longer than two bytes (Spansion's S25FL-S
  and S25FS-S, four bytes); its first two bytes, memory type and density,
  are kept.

Generic and SFDP entries and chips flashrom identifies by other means fall
outside. Each distinct (maker, device, capacity, ID kind) is one line, with
the flashrom names that give it.
"""

import re
import subprocess
import sys
from collections import defaultdict


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True,
                          text=True).stdout


def strip_comments(text):
    # Strings hold no comment markers in these files except in names, which
    # never contain "/*" or "//"; a plain regex is enough.
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def id_macros(header):
    macros = {}
    for name, value in re.findall(r"^#define\s+(\w+)\s+(0x[0-9A-Fa-f]+|\d+)\b\s*(?:/\*.*)?$",
                                  header, flags=re.M):
        macros[name] = int(value, 0)
    return macros


def chip_entries(table):
    """The top-level { ... } initialisers of the flashchips[] array."""
    entries = []
    depth = 0
    start = None
    for pos, c in enumerate(table):
        if c == "{":
            depth += 1
            if depth == 1:
                start = pos
        elif c == "}":
            if depth == 1:
                entries.append(table[start:pos + 1])
            depth -= 1
    return entries


def field(entry, name):
    match = re.search(r"\.%s\s*=\s*([^,\n]+)" % name, entry)
    return match.group(1).strip() if match else None


def value(text, macros):
    """A number, an ID macro, or a product of numbers ("128 * 1024")."""
    if text is None:
        return None
    if text in macros:
        return macros[text]
    if re.fullmatch(r"(0x[0-9A-Fa-f]+|\d+)(\s*\*\s*(0x[0-9A-Fa-f]+|\d+))*", text):
        product = 1
        for factor in text.split("*"):
            product *= int(factor.strip(), 0)
        return product
    return None


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    repo = sys.argv[1]
    revision = sys.argv[2] if len(sys.argv) == 3 else "HEAD"
    commit = git(repo, "rev-parse", revision + "^{commit}").strip()
    date = git(repo, "show", "-s", "--format=%cs", commit).strip()
    macros = id_macros(git(repo, "show", commit + ":include/flashchips.h"))

    # flashchips.c holds the array; newer versions include one file per maker
    # into it. Splice the includes in where they stand.
    table = git(repo, "show", commit + ":flashchips.c")
    table = table[table.index("flashchips[] = {") + len("flashchips[] = {"):]

    def splice(match):
        return git(repo, "show", commit + ":" + match.group(1))

    table = re.sub(r'^#include\s+"(flashchips/[^"]+)"\s*$', splice, table, flags=re.M)
    table = strip_comments(table)

    pairs = defaultdict(list)
    for entry in chip_entries(table):
        bus = field(entry, "bustype") or ""
        if "BUS_SPI" not in bus:
            continue
        if field(entry, "manufacture_id") is None and field(entry, "model_id") is None:
            continue  # identified by other means (the EC behind an EDI bridge)
        maker = value(field(entry, "manufacture_id"), macros)
        device = value(field(entry, "model_id"), macros)
        size = value(field(entry, "total_size"), macros)
        name = (field(entry, "name") or "").strip('"')
        if maker is None or device is None or size is None:
            # A form this script does not read would silently shrink the
            # reference: stop instead.
            sys.exit("cannot read the ID or size of %s: %s" % (name, entry[:400]))
        if size == 0:
            continue  # generic entries, sized by probing
        kinds = []
        if maker > 0xFF:
            if maker >> 8 != 0x7F or maker & 0xFF == 0x7F:
                sys.exit("%s: maker code %X is not one continuation code 7F and a maker byte"
                         % (name, maker))
            maker &= 0xFF
            kinds.append("prefix 7F")
        elif maker == 0x7F:
            sys.exit("%s: maker code 7F without the maker byte" % name)
        if device > 0xFFFF:
            device >>= 8 * ((device.bit_length() + 7) // 8 - 2)
            kinds.append("long ID")
        pairs[(maker, device, size * 1024, "; ".join(kinds))].append(name)

    out = sys.stdout
    out.write("# SPI chips of flashrom's chip table (flashchips.c), one line per distinct (maker, device,\n")
    out.write("# capacity, ID). ID \"prefix 7F\": the maker code follows the continuation code 7F, which\n")
    out.write("# is left out; \"long ID\": the device code is longer, its first two bytes are given.\n")
    out.write("# The catalogue's SPI NOR coverage is measured against this list; do not edit it by\n")
    out.write("# hand, make it again with tools/flashrom_spi_ids.py from a newer flashrom clone.\n")
    out.write("# flashrom commit: %s\n" % commit)
    out.write("# flashrom date: %s\n" % date)
    out.write("Maker,Device,Capacity,ID,Names\n")
    for (maker, device, size, kind), names in sorted(pairs.items()):
        out.write("%02X,%04X,%d,%s,%s\n" % (maker, device, size, kind, ";".join(names)))


if __name__ == "__main__":
    main()
