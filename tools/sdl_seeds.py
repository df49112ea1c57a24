#!/usr/bin/env python3
"""Writes the seed timeline files ("sdl", version 22) of fuzz/scheduler_fuzz:
every track kind, key mode and the marker track, against the tests' target
unit class (tests/engine/framework/scheduler_target.h)."""
import os
import struct
import sys
import zlib


def class_id(name):
    # The engine's class id: CRC-32 from 0xFFFFFFFF without the final xor,
    # low 31 bits.
    return (~zlib.crc32(name.encode()) & 0xFFFFFFFF) & 0x7FFFFFFF


def key(frame, mode):
    return frame | (mode << 24)


def write(frames, marker, tracks, integer=False):
    out = bytearray(b"SDL\0")
    out += struct.pack("<HHIIII", 22, len(tracks), 0, frames | ((1 << 24) if integer else 0), marker, 0)
    records = []
    for t in tracks:
        records.append(len(out))
        out += struct.pack("<BBHIIIQII", t.get("kind", 1), t.get("type", 0), len(t.get("keys", [])),
                           t.get("owner", 0), 0, t.get("cls", 0), t.get("groups", 0), 0, 0)
    value_tables = []
    for i, t in enumerate(tracks):
        keys, values, texts = t.get("keys", []), t.get("values", []), t.get("texts", [])
        if keys:
            struct.pack_into("<I", out, records[i] + 24, len(out))
            for k in keys:
                out += struct.pack("<I", k)
        value_tables.append(len(out))
        if values or texts:
            struct.pack_into("<I", out, records[i] + 28, len(out))
            for v in values:
                out += v
            out += b"\0\0\0\0" * len(texts)
    struct.pack_into("<I", out, 20, len(out))
    out += b"\0"
    for i, t in enumerate(tracks):
        if t.get("name"):
            struct.pack_into("<I", out, records[i] + 8, len(out))
            out += t["name"].encode() + b"\0"
        for k, text in enumerate(t.get("texts", [])):
            if not text:
                continue
            struct.pack_into("<I", out, value_tables[i] + 4 * k, len(out))
            if t["kind"] == 13:
                out += struct.pack("<I", t.get("resource_class", 0))
            out += text.encode() + b"\0"
    return bytes(out)


def main(folder):
    f32 = lambda v: struct.pack("<f", v)
    target = class_id("TargetUnit")
    identity = b"".join(f32(1.0 if r == c else 0.0) for r in range(4) for c in range(4))
    tracks = [
        {"kind": 2, "owner": 3, "name": "unit", "cls": target, "groups": 1 << 7},
        {"kind": 2, "owner": 5, "name": "other", "cls": target},
        {"kind": 9, "name": "mFloat", "keys": [key(0, 3), key(5, 5), key(10, 3)], "values": [f32(0), f32(4), f32(1)]},
        {"kind": 6, "name": "mInt", "keys": [key(0, 1), key(4, 3), key(8, 3)],
         "values": [struct.pack("<i", v) for v in (3, -4, 9)]},
        {"kind": 7, "name": "mLong", "keys": [key(0, 1)], "values": [struct.pack("<q", 1 << 40)]},
        {"kind": 10, "name": "mDouble", "keys": [key(1, 5), key(2, 5), key(6, 5)],
         "values": [struct.pack("<d", v) for v in (1, 2, 3)]},
        {"kind": 8, "name": "mVec", "keys": [key(0, 5), key(3, 5)], "values": [f32(1) * 4, f32(2) * 4]},
        {"kind": 11, "name": "mFlag", "keys": [key(0, 0), key(2, 0)], "values": [b"\1", b"\0"]},
        {"kind": 12, "name": "mpRef", "type": 2, "keys": [key(0, 0)], "values": [struct.pack("<I", 1)]},
        {"kind": 5, "name": "mpRef", "type": 2, "owner": 0},
        {"kind": 9, "name": "mFloat", "owner": 9, "keys": [key(0, 1)], "values": [f32(2)]},
        {"kind": 14, "name": "mText", "keys": [key(0, 0), key(4, 0)], "texts": ["hello", ""]},
        {"kind": 13, "name": "mpBlob", "keys": [key(0, 0)], "texts": ["x\\y"], "resource_class": 5},
        {"kind": 15, "name": "Fire", "keys": [key(3, 2)], "values": [struct.pack("<I", 7)]},
        {"kind": 16, "name": "mMat", "keys": [key(0, 3), key(9, 3)], "values": [identity, identity]},
        {"kind": 9, "name": "mArr", "cls": 1, "keys": [key(0, 0)], "values": [f32(3)]},
        {"kind": 1, "name": "marks", "keys": [key(3, 0), key(10, 0)]},
        {"kind": 3, "cls": class_id("sUnit")},
        {"kind": 4},
    ]
    seeds = {
        "all_kinds.sdl": write(12, 16, tracks),
        "integer_frames.sdl": write(6, 0, tracks[:4], integer=True),
        "empty.sdl": write(0, 0, []),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/scheduler_fuzz")
