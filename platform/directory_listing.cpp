#include "platform/directory_listing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "platform/file_system.h"

namespace platform {

namespace {

// The pattern in fnmatch form: '[' stands for itself, as it does in the
// engine's patterns.
std::string toFnmatchPattern(const std::string& pattern)
{
    if (pattern == "*.*")
        return "*";
    std::string out;
    for (char c : pattern) {
        if (c == '[')
            out += "[[]";
        else
            out += c;
    }
    return out;
}

} // namespace

DirectoryListing::~DirectoryListing()
{
    close();
}

void DirectoryListing::close()
{
    if (mpDir)
        closedir(static_cast<DIR*>(mpDir));
    mpDir = nullptr;
}

bool DirectoryListing::first(const char* pattern, DirectoryEntry* entry)
{
    close();
    const std::string system = resolvePath(pattern);
    const std::size_t slash = system.rfind('/');
    std::string folder = ".";
    if (slash == 0)
        folder = "/";
    else if (slash != std::string::npos)
        folder = system.substr(0, slash);
    mPattern = toFnmatchPattern(system.substr(slash == std::string::npos ? 0 : slash + 1));
    if (system.empty() || mPattern.empty()) {
        mError = ENOENT;
        return false;
    }
    mpDir = opendir(folder.c_str());
    if (!mpDir) {
        mError = static_cast<uint32_t>(errno);
        return false;
    }
    return next(entry);
}

bool DirectoryListing::next(DirectoryEntry* entry)
{
    DIR* dir = static_cast<DIR*>(mpDir);
    if (!dir || !entry) {
        mError = EBADF;
        return false;
    }
    while (const dirent* found = readdir(dir)) {
        if (fnmatch(mPattern.c_str(), found->d_name, FNM_NOESCAPE | FNM_CASEFOLD) != 0)
            continue;
        struct statx st;
        if (statx(dirfd(dir), found->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            continue; // removed since the folder was read
        std::strncpy(entry->name, found->d_name, sizeof(entry->name) - 1);
        entry->name[sizeof(entry->name) - 1] = '\0';
        entry->size = st.stx_size;
        entry->isDirectory = S_ISDIR(st.stx_mode);
        entry->isReadOnly = (st.stx_mode & S_IWUSR) == 0;
        entry->isHidden =
            found->d_name[0] == '.' && std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0;
        const bool hasBirth = (st.stx_mask & STATX_BTIME) != 0;
        entry->creation = (hasBirth ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec);
        entry->lastAccess = (st.stx_atime.tv_sec);
        entry->lastWrite = (st.stx_mtime.tv_sec);
        mError = 0;
        return true;
    }
    mError = ENOENT;
    return false;
}

} // namespace platform
