#include "platform/instance_guard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"

namespace platform {

namespace {

std::string lockFileName(const char* name)
{
    std::string file;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        file += plain ? c : '_';
    }
    // "." and ".." would name folders.
    if (file.empty() || file == "." || file == "..")
        file.insert(0, "_");
    return file;
}

// Makes the folder and its parents, private to the user: 0 when it is
// there afterwards, else an errno value.
int makeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

InstanceGuard::~InstanceGuard()
{
    release();
}

InstanceGuard::Result InstanceGuard::fail(int error)
{
    mError = error;
    return Result::Unusable;
}

InstanceGuard::Result InstanceGuard::acquire(const char* name)
{
    release();
    mPath[0] = '\0';
    mError = 0;
    if (!name)
        return fail(EINVAL);

    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = runtime;
    } else {
        char state[kMaxPath];
        if (!getUserStateFolder(state, sizeof(state)))
            return fail(ENOENT);
        folder = std::string(state) + "/kx-framework";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string path = folder + "/" + lockFileName(name) + ".lock";
    if (path.size() >= kMaxPath)
        return fail(ENAMETOOLONG);
    std::snprintf(mPath, sizeof(mPath), "%s", path.c_str());
    if (const int error = makeFolders(folder))
        return fail(error);

    // No link following: a planted link must not point the lock elsewhere.
    const int fd = open(mPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            return Result::Busy;
        return fail(error);
    }
    mFd = fd;
    return Result::Acquired;
}

void InstanceGuard::release()
{
    if (mFd < 0)
        return;
    // The file stays: removing it would let a third instance lock a new
    // file while a second still holds the old one.
    flock(mFd, LOCK_UN);
    close(mFd);
    mFd = -1;
}

} // namespace platform
