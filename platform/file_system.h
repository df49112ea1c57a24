#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Files and folders over POSIX for the engine's file object.
//
// Paths are system texts: UTF-8 names and '/' between them (the engine's
// file object turns its Shift-JIS, backslash-separated paths into this form
// before calling). A relative path is put below the remembered current
// directory, and when the exact path does not exist each missing component
// is looked up again without regard to ASCII letter case, because the data
// was authored for a case-insensitive file system.
//
// Every call below sets the calling thread's last file error: an errno
// value, 0 on success.
uint32_t lastFileError();

// Relative paths resolve against this text from now on; the process's own
// working directory is never changed. The empty text means the process's
// working directory. False (nothing changed) when the text is too long.
bool setCurrentDirectory(const char* path);

// The path that a call on the path uses: below the current directory when
// relative, after the case-insensitive lookup. Components that match
// nothing are kept as they are.
std::string resolvePath(const char* path);

enum class FileAccess : uint32_t { Read = 1, Write = 2, ReadWrite = 3 };

enum class FileCreation : uint32_t {
    OpenExisting, // fails when the file is missing
    CreateAlways, // creates the file or empties it
    OpenAlways,   // opens the file, creating it when missing
};

enum class SeekOrigin : uint32_t { Begin, Current, End };

// A descriptor, or -1. A folder is never opened as a file.
int openFile(const char* path, FileAccess access, FileCreation creation);
// False when the descriptor could not be closed cleanly.
bool closeFile(int fd);

// Read and write move n bytes unless the end of the file or an error comes
// first; they return the count moved, or -1 when nothing could be moved.
int64_t readFile(int fd, void* destination, uint32_t n);
int64_t readFileAt(int fd, void* destination, uint32_t n, uint64_t offset);
int64_t writeFile(int fd, const void* source, uint32_t n);

// The new position, or -1 (a target before the start is refused).
int64_t seekFile(int fd, int64_t offset, SeekOrigin origin);
// The size in bytes, or -1.
int64_t getFileSize(int fd);
// Cuts or extends the file to the size.
bool setFileSize(int fd, uint64_t size);

// True for an existing file or folder.
bool pathExists(const char* path);
bool isDirectory(const char* path);
// Removes a file (never a folder).
bool deleteFile(const char* path);
// Replaces the file's contents as one step: the bytes go to a new file
// beside it, which then takes its name, so a failed write (a full disk, a
// read-only folder) leaves the old file whole. False when it failed.
bool replaceFileContents(const char* path, const void* bytes, uint32_t size);
// Copies a file's bytes, replacing an existing target.
bool copyFile(const char* from, const char* to);
// Renames a file or folder; an existing target is never replaced.
bool moveFile(const char* from, const char* to);
bool createDirectory(const char* path);
// Removes an empty folder.
bool removeDirectory(const char* path);

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share. False (an empty text) when it does not fit.
bool getUserDataFolder(char* out, uint32_t capacity);
// The per-user settings folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. False (an empty text) when it does not fit.
bool getUserConfigFolder(char* out, uint32_t capacity);
// $XDG_STATE_HOME (absolute), else ~/.local/state: the same rules.
bool getUserStateFolder(char* out, uint32_t capacity);

} // namespace platform
