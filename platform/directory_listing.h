#pragma once
#include <cstdint>
#include <string>

namespace platform {

// One entry of a folder listing.
struct DirectoryEntry {
    char name[256];
    uint64_t size;
    bool isDirectory;
    bool isReadOnly; // the owner may not write it
    bool isHidden;   // the name begins with a dot ("." and ".." excepted)
    // Seconds since 1970-01-01 00:00 UTC.
    int64_t creation;
    int64_t lastAccess;
    int64_t lastWrite;
};

// A listing of the entries of one folder whose names match a pattern: the
// last component of a path, with the wildcards * and ?, matched
// without regard to letter case ("*.*" matches every name, as it always
// has). Symbolic links are reported as themselves, never followed, so a
// recursive delete stays inside the folder.
class DirectoryListing {
public:
    DirectoryListing() = default;
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Closes an earlier listing, starts a new one and delivers its first
    // entry; false when the folder cannot be read or nothing matches.
    bool first(const char* pattern, DirectoryEntry* entry);
    // The next matching entry; false at the end.
    bool next(DirectoryEntry* entry);
    void close();
    bool isOpen() const { return mpDir != nullptr; }
    // The errno value of the last first or next; ENOENT at the end.
    uint32_t getError() const { return mError; }

private:
    void* mpDir = nullptr; // DIR*
    uint32_t mError = 0;
    std::string mPattern; // fnmatch form
};

} // namespace platform
