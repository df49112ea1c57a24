#include "platform/instance_guard.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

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

} // namespace

InstanceGuard::~InstanceGuard()
{
    release();
}

bool InstanceGuard::acquire(const char* name)
{
    release();
    if (!name)
        return false;

    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (runtime && runtime[0] == '/') {
        path = std::string(runtime) + "/" + lockFileName(name) + ".lock";
    } else {
        // A shared folder: the user id keeps users apart.
        const char* temp = std::getenv("TMPDIR");
        path = std::string(temp && temp[0] == '/' ? temp : "/tmp") + "/" + lockFileName(name) + "-" +
               std::to_string(getuid()) + ".lock";
    }
    if (path.size() >= kMaxPath)
        return false;
    std::snprintf(mPath, sizeof(mPath), "%s", path.c_str());

    // No link following: in a shared folder another user could plant one.
    const int fd = open(mPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    mFd = fd;
    return true;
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
