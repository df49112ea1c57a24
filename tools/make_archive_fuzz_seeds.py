#!/usr/bin/env python3
"""Writes the seed archives of fuzz/archive_fuzz.cpp into
fuzz/corpus/archive_fuzz/. Run once; the seeds are committed."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "archive_fuzz")


def class_id(name):
    # The engine's CRC-32 starts from 0xFFFFFFFF and skips the final
    # inversion; class ids keep its low 31 bits.
    return (zlib.crc32(name.encode()) ^ 0xFFFFFFFF) & 0x7FFFFFFF


BLOB = class_id("rTestBlob")
ARCHIVE = class_id("rArchive")


def archive(entries, magic=b"ARC\0"):
    table = b""
    data = b""
    base = 8 + 80 * len(entries)
    for path, type_id, payload, quality in entries:
        packed = zlib.compress(payload, 6)
        record = path.encode().ljust(64, b"\0")[:64]
        record += struct.pack("<IIII", type_id, len(packed), len(payload) | (quality << 29), base + len(data))
        table += record
        data += packed
    return magic + struct.pack("<HH", 7, len(entries)) + table + data


def references(pairs):
    body = b"".join(struct.pack("<II", zlib.crc32(p.encode()) ^ 0xFFFFFFFF, t) for p, t in pairs)
    return b"ARCS" + struct.pack("<HH", 7, len(pairs)) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    three = [("e\\one", BLOB, b"first entry", 0),
             ("e\\two", BLOB, bytes(range(256)) * 20, 3),
             ("e\\three", BLOB, b"abc" * 3000, 7)]
    seeds = {
        "plain.arc": archive(three),
        "empty.arc": archive([]),
        "nested.arc": archive([("arc\\inner", ARCHIVE, references([("e\\one", BLOB)]), 0),
                               ("e\\one", BLOB, b"x" * 100, 0)]),
        "references.arc": references([("e\\one", BLOB), ("e\\missing", BLOB)]),
        # Deciphered with the fuzz key, the table reads as noise.
        "enciphered.arc": archive(three, b"ARCC"),
        "unknown_type.arc": archive([("e\\odd", 0x1234567, b"data", 0)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
