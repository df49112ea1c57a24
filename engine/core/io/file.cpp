#include "engine/core/io/file.h"

#include <cstring>

namespace {

// Set at start-up; read without a lock.
char gCurrentDirectory[260];

} // namespace

bool KxFile::setCurrentDirectory(const char* path)
{
    if (!path || std::strlen(path) >= sizeof(gCurrentDirectory))
        return false;
    std::strcpy(gCurrentDirectory, path);
    return true;
}

const char* KxFile::getCurrentDirectory()
{
    return gCurrentDirectory;
}
