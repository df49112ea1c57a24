#pragma once

// An absolute, canonical path split into its parts. Texts are Shift-JIS:
// a byte with its top bit set starts a two-byte character.
struct KxPath {
    char full[260];
    char directory[256];
    char drive[3];
    char fileName[256];
    char baseName[256];
    char extension[256];
};

// Fills the path object from the text and returns its full path. Texts
// other than network paths, drive paths and host paths (a leading '/') are
// joined to the file layer's current directory. A null text, or
// one whose canonical form would not fit, leaves the object unchanged and
// returns null.
const char* normalizePath(KxPath* path, const char* text);
