#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpora (tests/fuzz/corpus/<program>/seed-*).

Run it again after a change of an input format; the inputs a long run has added stay.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CELL = 260
SLOTS = 10


def write(program, name, data):
    folder = os.path.join(HERE, "corpus", program)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# ---- fuzz_config: Config.dat images --------------------------------------------------

def cell(text):
    b = text if isinstance(text, bytes) else text.encode("latin-1")
    return (b + b"\0" * CELL)[:CELL]


def config(sources=(), targets=(), slot=0, flags=(0, 0, 0), pos=(0, 0), raw_cells=None):
    src = [cell(s) for s in sources] + [cell(b"")] * (SLOTS - len(sources))
    dst = [cell(t) for t in targets] + [cell(b"")] * (SLOTS - len(targets))
    if raw_cells:
        for n, c in raw_cells.items():
            (src if n < SLOTS else dst)[n % SLOTS] = c
    return b"".join(src) + b"".join(dst) + struct.pack("<iiiiii", slot, *flags, *pos)


full = config([b"C:\\src\\"], [b"C:\\dst\\"], 0, (1, 1, 1), (100, 200))
assert len(full) == 5224
write("fuzz_config", "valid", full)
write("fuzz_config", "valid-slot3-subfolders",
      config([b"", b"", b"", b"C:\\src\\sub\\"], [b"", b"", b"", b"C:\\dst\\SUB\\"], 3, (1, 5, 0), (-20, 3000)))
write("fuzz_config", "empty", b"")
write("fuzz_config", "short-1000", full[:1000])
write("fuzz_config", "short-5200", full[:5200])
write("fuzz_config", "short-5223", full[:5223])
write("fuzz_config", "long-6000", full + bytes(range(256)) * 3 + b"\xff" * 8)
for name, slot in (("slot-10", 10), ("slot-minus1", -1), ("slot-max", 0x7FFFFFFF), ("slot-min", -0x80000000)):
    write("fuzz_config", name, config([b"C:\\src\\"], [b"C:\\dst\\"], slot, (1, 1, 1)))
# Cells that hold no terminator: plain bytes, a lead byte in the last place, a
# double-byte character whose trail byte 0x5C ends the cell.
unterminated = {n: b"C:\\" + b"A" * (CELL - 3) for n in range(2 * SLOTS)}
write("fuzz_config", "cells-unterminated", config(raw_cells=unterminated, flags=(1, 1, 1)))
write("fuzz_config", "cell-lead-byte-last",
      config(raw_cells={0: b"C:\\src\\" + b"x" * (CELL - 8) + b"\x83", SLOTS: b"C:\\dst\\" + b"\x83\x5c" * 126 + b"y"},
             flags=(1, 1, 1)))
write("fuzz_config", "roots-259",
      config([b"C:\\src\\" + b".\\" * 126], [b"C:\\dst\\" + b".\\" * 125 + b"\\\\"], 0, (1, 1, 1)))
write("fuzz_config", "roots-one-folder", config([b"C:\\src\\"], [b"C:\\.\\src\\"], 0, (1, 1, 1)))
write("fuzz_config", "roots-case", config([b"C:\\src\\"], [b"c:\\SRC\\"], 0, (1, 1, 1)))
write("fuzz_config", "roots-no-backslash", config([b"C:\\src"], [b"C:\\dst"], 0, (1, 1, 1)))
write("fuzz_config", "roots-trail-5c", config([b"C:\\src\\\x83\x5c"], [b"C:\\dst\\\x83\x5c"], 0, (1, 1, 1)))
write("fuzz_config", "roots-work", config([b"C:\\src\\"], [b"C:\\work\\"], 0, (1, 1, 1)))
write("fuzz_config", "roots-unset", config([b"C:\\src\\"], [], 0, (1, 1, 1)))
# Roots in code page 932: half-width katakana (one byte there, three in UTF-8), and
# bytes that are no character of it at all.
write("fuzz_config", "roots-katakana", config([b"C:\\src\\" + b"\xb1" * 200 + b"\\"], [b"C:\\dst\\"], 0, (1, 1, 1)))
write("fuzz_config", "roots-not-cp932", config([b"C:\\src\\\x80\xa0\\"], [b"C:\\dst\\\xfd\\"], 0, (1, 1, 1)))

# ---- fuzz_paths: tree operations -----------------------------------------------------
# An operation is a byte: bits 0-2 the kind, bits 3-4 the tree (0 source, 1 target,
# 2 outside). Node and folder indices count per tree, its base being 0.
S, T, X = 0, 1, 2


def name(literal=b"", pad=0, fill=b"a", after=False):
    head = len(literal) | (0x20 if pad else 0) | (0x40 if after else 0)
    assert len(literal) < 32
    return bytes([head]) + literal + (bytes([pad]) + fill if pad else b"")


def folder(tree, parent, n):
    return bytes([0 | tree << 3, parent]) + n


def file(tree, parent, n, content=b"", attributes=0):
    return bytes([1 | tree << 3, parent]) + n + bytes([attributes, len(content)]) + content


def mirror(node, case=0, change=0, readonly=False, outside=False, offset=0):
    flags = case | change << 2 | (0x10 if readonly else 0) | (0x20 if outside else 0)
    return bytes([2, node, flags, offset])


def chain(tree, parent, count, n):
    return bytes([3 | tree << 3, parent, count - 1]) + n


def root(target, node, spelling=0, pad=0, cross=False):
    # cross: the node is one of the other root's tree, so one root lies inside the other.
    return bytes([(5 if target else 4) | (8 if cross else 0), node, spelling, pad])


def options(delete=1, subfolders=1, empty=1, alias=False, cancel=0):
    return bytes([6, delete | subfolders << 1 | empty << 2 | (8 if alias else 0) | cancel << 4])


def raw(target, data):
    return bytes([7 | (8 if target else 0), len(data)]) + data


basic = (file(S, 0, name(b"a.txt"), b"same") + file(S, 0, name(b"B.TXT"), b"one") + folder(S, 0, name(b"sub"))
         + file(S, 1, name(b"c.txt"), b"deep") + folder(S, 0, name(b"empty"))
         + mirror(1) + mirror(2, case=1, change=1) + mirror(4, case=2) + mirror(5)
         + chain(T, 0, 3, name(b"e")) + options())
write("fuzz_paths", "basic", basic)
write("fuzz_paths", "no-subfolders", basic + options(1, 0, 1))
write("fuzz_paths", "cancel", basic + options(1, 1, 1, cancel=3))
# Double-byte names: a lead byte at the end, trail bytes 0x5C, ア and ヂ (83 41, 83 61).
dbcs = (folder(S, 0, name(b"ab\x81")) + file(S, 1, name(b"c"), b"x") + folder(S, 0, name(b"ab\x81\x5c"))
        + file(S, 2, name(b"c"), b"y") + file(S, 0, name(b"\x83\x41.txt"), b"a") + file(S, 0, name(b"\x95\x5c"), b"h")
        + mirror(2) + mirror(4) + mirror(5, case=3) + mirror(6) + file(T, 0, name(b"ab\x81\x5cc"), b"x")
        + options())
write("fuzz_paths", "double-byte", dbcs)
# Chains past the 260- and 520-byte limits, with names of 255 bytes.
deep = (chain(S, 0, 30, name(b"d", pad=9, fill=b"q")) + file(S, 30, name(b"f"), b"deep")
        + folder(S, 0, name(b"", pad=255, fill=b"L")) + file(S, 31, name(b"g"), b"long")
        + mirror(31) + mirror(33) + chain(T, 0, 40, name(b"", pad=11, fill=b"\x83", after=True))
        + options())
write("fuzz_paths", "deep-chains", deep)
near = chain(S, 0, 1, name(b"", pad=240, fill=b"n")) + file(S, 1, name(b"", pad=8, fill=b"f"), b"z") + mirror(2)
near += chain(T, 1, 1, name(b"m")) + chain(T, 2, 2, name(b"\x83\x5c"))
write("fuzz_paths", "names-near-260", near + options())
# Roots padded to 258 to 261 bytes, the folder named all the same.
for length in (258, 259, 260, 261):
    write("fuzz_paths", "roots-%d" % length,
          basic + root(False, 0, 0x20, length - 250) + root(True, 0, 0x20, length - 250))
# The same folder under two spellings, and two folders that differ only in case or only
# in a trail byte.
write("fuzz_paths", "alias-dot", basic + root(True, 0, 3) + options(alias=True))
write("fuzz_paths", "alias-slash-detour", basic + root(True, 0, 0x18) + options(alias=True))
write("fuzz_paths", "alias-case", basic + root(True, 0, 0x04) + options(alias=True))
write("fuzz_paths", "alias-trail-byte",
      folder(S, 0, name(b"\x83\x41")) + folder(S, 0, name(b"\x83\x61")) + folder(S, 2, name(b"x"))
      + file(S, 1, name(b"f"), b"1") + file(S, 2, name(b"f"), b"1") + root(False, 1) + root(True, 0, 0x80)
      + options(alias=True))
write("fuzz_paths", "roots-no-backslash",
      folder(T, 0, name(b"a")) + folder(T, 0, name(b"aa")) + folder(T, 2, name(b"x")) + folder(T, 0, name(b"ab"))
      + basic + root(True, 1, 1))
write("fuzz_paths", "roots-raw",
      basic + raw(False, b"sub\x83") + raw(True, b"\x83\x5c\x83\x5c") + folder(T, 0, name(b"\x83\x5c\x83\x5c")))
write("fuzz_paths", "read-only-and-hidden",
      file(S, 0, name(b"r"), b"r", 1) + file(S, 0, name(b"h"), b"h", 2) + mirror(1, readonly=True) + mirror(2)
      + mirror(1, outside=True) + options())
# One root inside the other: a backup in the source tree that holds an older backup of
# itself, and a source in the target tree that holds a copy of itself and an empty
# folder; each inner root also under another spelling.
backup = (file(S, 0, name(b"a.txt"), b"same") + file(S, 0, name(b"b.txt"), b"twin") + folder(S, 0, name(b"bak"))
          + file(S, 1, name(b"a.txt"), b"older") + file(S, 1, name(b"b.txt"), b"twin") + folder(S, 1, name(b"bak"))
          + file(S, 2, name(b"a.txt"), b"older") + folder(S, 1, name(b"hollow")) + chain(S, 0, 2, name(b"keep")))
write("fuzz_paths", "nested-backup-in-source", backup + root(True, 3, cross=True) + options())
write("fuzz_paths", "nested-backup-in-source-spelled", backup + root(True, 3, 0x07, cross=True) + options())
inner = (file(T, 0, name(b"a.txt"), b"same") + folder(T, 0, name(b"new")) + file(T, 1, name(b"a.txt"), b"same")
         + folder(T, 1, name(b"new")) + file(T, 2, name(b"a.txt"), b"same") + chain(T, 1, 2, name(b"keep")))
write("fuzz_paths", "nested-source-in-target", inner + root(False, 2, cross=True) + options())
write("fuzz_paths", "nested-source-in-target-spelled", inner + root(False, 2, 0x13, cross=True) + options())
# Names outside code page 932 (é and É, ö, Hangul, an emoji), a look-alike pair, and
# bytes that are no UTF-8, which become such characters or (0x08 does) an unpaired
# surrogate.
utf8 = (file(S, 0, name("café.txt".encode()), b"accent") + file(S, 0, name(b"cafe.txt"), b"plain")
        + folder(S, 0, name("Motörhead".encode())) + file(S, 1, name("한글😀".encode()), b"k")
        + file(S, 0, name("É".encode()), b"e") + file(S, 0, name(b"\x08lost"), b"lost")
        + mirror(1) + mirror(2) + mirror(3) + mirror(4, case=3) + mirror(5, case=3) + mirror(6)
        + file(T, 0, name("\ufffdlost".encode()), b"lost") + file(T, 0, name(b"\xff\xfe"), b"raw")
        + options())
write("fuzz_paths", "names-outside-cp932", utf8)
# Symbolic links: the fourth tree number of a folder operation makes one, in the tree
# `tree`, naming node `index` of tree `named` (3: a name that nothing has).
NONE = 3


def link(tree, parent, n, named, index):
    return bytes([0 | 3 << 3, tree, parent]) + n + bytes([named, index])


twins = file(S, 0, name(b"a"), b"same") + file(S, 0, name(b"b"), b"same")
# A target link to a target file that an earlier pair deletes; one named before it.
write("fuzz_paths", "links-target-to-target-deleted-first",
      twins + file(T, 0, name(b"a"), b"same") + link(T, 0, name(b"b"), T, 1) + options())
write("fuzz_paths", "links-target-to-target-read-only",
      twins + file(T, 0, name(b"b"), b"same", 1) + link(T, 0, name(b"a"), T, 1) + options())
# A target link to a read-only source file of another path, and a chain to one.
write("fuzz_paths", "links-target-to-source-read-only",
      file(S, 0, name(b"a"), b"same", 1) + file(S, 0, name(b"b"), b"same") + file(S, 0, name(b"c"), b"same")
      + link(T, 0, name(b"b"), S, 1) + link(T, 0, name(b"c"), T, 1) + options())
# A source link to a target file that an earlier pair deletes, and one to a source file.
write("fuzz_paths", "links-source-to-target",
      file(S, 0, name(b"a"), b"same") + file(T, 0, name(b"a"), b"same") + file(T, 0, name(b"b"), b"same")
      + link(S, 0, name(b"b"), T, 1) + link(S, 0, name(b"c"), S, 1) + file(T, 0, name(b"c"), b"same") + options())
# Dangling links on both sides beside empty files, and folder links both ways, the
# target's to the source base and the source's to a target folder.
write("fuzz_paths", "links-dangling",
      file(S, 0, name(b"a")) + link(T, 0, name(b"a"), NONE, 0) + link(S, 0, name(b"b"), NONE, 0)
      + file(T, 0, name(b"b")) + options())
write("fuzz_paths", "links-folders",
      basic + link(T, 0, name(b"in"), S, 0) + link(S, 0, name(b"back"), T, 0) + link(T, 0, name(b"loop"), T, 0)
      + options())
