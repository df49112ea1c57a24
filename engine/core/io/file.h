#pragma once

// The engine's file object. For now only the remembered current directory,
// which path normalisation puts in front of relative paths; the process's
// own working directory is never changed.
class KxFile {
public:
    // Remembers at most 259 characters; false when the text is longer.
    static bool setCurrentDirectory(const char* path);
    static const char* getCurrentDirectory();
};
