#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

thread_local uint32_t tLastError = 0;

// The remembered current directory in system form. Set at start-up, read
// without a lock.
char gCurrentDirectory[1024];

bool succeed()
{
    tLastError = 0;
    return true;
}

bool fail(int error)
{
    tLastError = static_cast<uint32_t>(error);
    return false;
}

// The entry of the folder whose name equals the name without regard to
// ASCII letter case; empty when there is none.
std::string findNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Replaces every component that does not exist by an entry of its folder
// that differs only in letter case. From the first component that matches
// nothing, the rest is kept as it is.
void matchCase(std::string& path)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) == 0)
        return;
    std::string out;
    std::size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i < path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        if (end > i) {
            const std::string name = path.substr(i, end - i);
            if (lstat((out + name).c_str(), &st) == 0) {
                out += name;
            } else if (std::string found = findNoCase(out, name); !found.empty()) {
                out += found;
            } else {
                out.append(path, i, std::string::npos);
                path = out;
                return;
            }
        }
        if (end < path.size())
            out += '/';
        i = end + 1;
    }
    path = out;
}

} // namespace

uint32_t lastFileError()
{
    return tLastError;
}

bool setCurrentDirectory(const char* path)
{
    const std::size_t length = path ? std::strlen(path) : 0;
    if (length >= sizeof(gCurrentDirectory))
        return fail(ENAMETOOLONG);
    std::memcpy(gCurrentDirectory, path ? path : "", length);
    gCurrentDirectory[length] = '\0';
    return succeed();
}

std::string resolvePath(const char* path)
{
    std::string out;
    if (!path || !path[0])
        return out;
    if (path[0] != '/' && gCurrentDirectory[0]) {
        out = gCurrentDirectory;
        if (out.back() != '/')
            out += '/';
    }
    out += path;
    matchCase(out);
    return out;
}

int openFile(const char* path, FileAccess access, FileCreation creation)
{
    int flags = O_CLOEXEC;
    switch (access) {
        case FileAccess::Read:
            flags |= O_RDONLY;
            break;
        case FileAccess::Write:
            flags |= O_WRONLY;
            break;
        case FileAccess::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    if (creation == FileCreation::CreateAlways)
        flags |= O_CREAT | O_TRUNC;
    else if (creation == FileCreation::OpenAlways)
        flags |= O_CREAT;

    const std::string system = resolvePath(path);
    if (system.empty()) {
        fail(ENOENT);
        return -1;
    }
    const int fd = open(system.c_str(), flags, 0666);
    if (fd < 0) {
        fail(errno);
        return -1;
    }
    struct stat st;
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close(fd);
        fail(error);
        return -1;
    }
    succeed();
    return fd;
}

bool closeFile(int fd)
{
    return close(fd) == 0 ? succeed() : fail(errno);
}

int64_t readFile(int fd, void* destination, uint32_t n)
{
    auto* out = static_cast<char*>(destination);
    uint32_t total = 0;
    succeed();
    while (total < n) {
        const ssize_t got = read(fd, out + total, n - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return total > 0 ? int64_t(total) : -1;
        }
        if (got == 0)
            break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

int64_t readFileAt(int fd, void* destination, uint32_t n, uint64_t offset)
{
    auto* out = static_cast<char*>(destination);
    uint32_t total = 0;
    succeed();
    while (total < n) {
        const ssize_t got = pread(fd, out + total, n - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return total > 0 ? int64_t(total) : -1;
        }
        if (got == 0)
            break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

int64_t writeFile(int fd, const void* source, uint32_t n)
{
    const auto* in = static_cast<const char*>(source);
    uint32_t total = 0;
    succeed();
    while (total < n) {
        const ssize_t put = write(fd, in + total, n - total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return total > 0 ? int64_t(total) : -1;
        }
        total += static_cast<uint32_t>(put);
    }
    return total;
}

int64_t seekFile(int fd, int64_t offset, SeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == SeekOrigin::Current)
        whence = SEEK_CUR;
    else if (origin == SeekOrigin::End)
        whence = SEEK_END;
    const off_t position = lseek(fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        fail(errno);
        return -1;
    }
    succeed();
    return position;
}

int64_t getFileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fail(errno);
        return -1;
    }
    succeed();
    return st.st_size;
}

bool setFileSize(int fd, uint64_t size)
{
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? succeed() : fail(errno);
}

bool pathExists(const char* path)
{
    struct stat st;
    const std::string system = resolvePath(path);
    return stat(system.c_str(), &st) == 0 ? succeed() : fail(errno);
}

bool isDirectory(const char* path)
{
    struct stat st;
    const std::string system = resolvePath(path);
    if (stat(system.c_str(), &st) != 0)
        return fail(errno);
    succeed();
    return S_ISDIR(st.st_mode);
}

bool deleteFile(const char* path)
{
    const std::string system = resolvePath(path);
    return unlink(system.c_str()) == 0 ? succeed() : fail(errno);
}

bool replaceFileContents(const char* path, const void* bytes, uint32_t size)
{
    const std::string target = resolvePath(path);
    const std::string temporary = target + ".tmp-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(errno);
    const bool written = size == 0 || writeFile(fd, bytes, size) == size;
    const int writeError = written ? 0 : (errno ? errno : EIO);
    const bool synced = written && fsync(fd) == 0;
    const int syncError = synced ? 0 : (writeError ? writeError : errno);
    const bool closed = close(fd) == 0;
    const int error = syncError ? syncError : closed ? 0 : errno;
    if (error != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        const int cause = error ? error : errno;
        unlink(temporary.c_str());
        return fail(cause);
    }
    return succeed();
}

bool copyFile(const char* from, const char* to)
{
    const std::string source = resolvePath(from);
    const std::string target = resolvePath(to);
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat inStat, outStat;
    const int statError = fstat(in, &inStat) != 0 ? errno : S_ISDIR(inStat.st_mode) ? EISDIR : 0;
    if (statError != 0) {
        close(in);
        return fail(statError);
    }
    // Emptying the target must never empty the source.
    if (stat(target.c_str(), &outStat) == 0 && outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino) {
        close(in);
        return fail(EINVAL);
    }
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, inStat.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        close(in);
        return fail(error);
    }
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const int64_t got = readFile(in, buffer, sizeof(buffer));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (writeFile(out, buffer, static_cast<uint32_t>(got)) != got) {
            ok = false;
            break;
        }
    }
    const int error = ok ? 0 : static_cast<int>(tLastError);
    close(in);
    if (close(out) != 0 && ok)
        return fail(errno);
    return ok ? succeed() : fail(error);
}

bool moveFile(const char* from, const char* to)
{
    const std::string source = resolvePath(from);
    const std::string target = resolvePath(to);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return succeed();
    if (errno != EINVAL && errno != ENOSYS)
        return fail(errno);
    // A file system without the no-replace rename.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0)
        return fail(EEXIST);
    return rename(source.c_str(), target.c_str()) == 0 ? succeed() : fail(errno);
}

bool createDirectory(const char* path)
{
    const std::string system = resolvePath(path);
    return mkdir(system.c_str(), 0777) == 0 ? succeed() : fail(errno);
}

bool removeDirectory(const char* path)
{
    const std::string system = resolvePath(path);
    return rmdir(system.c_str()) == 0 ? succeed() : fail(errno);
}

namespace {

// $variable when it holds an absolute path, else the fallback below the
// home folder.
bool getUserFolder(const char* variable, const char* fallback, char* out, uint32_t capacity)
{
    if (!out || capacity == 0)
        return fail(EINVAL);
    out[0] = '\0';
    std::string folder;
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* user = getpwuid(getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || !home[0])
            return fail(ENOENT);
        folder = home;
        if (folder.back() != '/')
            folder += '/';
        folder += fallback;
    }
    if (folder.size() >= capacity)
        return fail(ENAMETOOLONG);
    std::memcpy(out, folder.c_str(), folder.size() + 1);
    return succeed();
}

} // namespace

bool getUserDataFolder(char* out, uint32_t capacity)
{
    return getUserFolder("XDG_DATA_HOME", ".local/share", out, capacity);
}

bool getUserConfigFolder(char* out, uint32_t capacity)
{
    return getUserFolder("XDG_CONFIG_HOME", ".config", out, capacity);
}

bool getUserStateFolder(char* out, uint32_t capacity)
{
    return getUserFolder("XDG_STATE_HOME", ".local/state", out, capacity);
}

} // namespace platform
