#include "engine/core/object/path.h"

#include <cstring>

#include "engine/core/io/file.h"

namespace {

bool isLeadByte(char c)
{
    return static_cast<unsigned char>(c) & 0x80;
}

// Length of the character at p: two for a lead byte with a trailing byte.
std::size_t charLength(const char* p)
{
    return isLeadByte(p[0]) && p[1] != '\0' ? 2 : 1;
}

// First occurrence of c, scanning whole characters; -1 when absent.
long findChar(const char* text, long start, char c)
{
    for (long i = start; text[i];) {
        if (text[i] == c)
            return i;
        i += static_cast<long>(charLength(text + i));
    }
    return -1;
}

long findLastChar(const char* text, long start, char c)
{
    long found = -1;
    for (long i = start; text[i];) {
        if (text[i] == c)
            found = i;
        i += static_cast<long>(charLength(text + i));
    }
    return found;
}

void copyLimited(char* out, const char* in, std::size_t count, std::size_t capacity)
{
    if (count > capacity - 1)
        count = capacity - 1;
    std::memcpy(out, in, count);
    out[count] = '\0';
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Collapses doubled backslashes, turns slashes into backslashes and removes
// the component before each "..\"; never steps back into the leading run
// of backslashes.
void canonicalise(char* path)
{
    const std::size_t length = std::strlen(path);
    char in[520];
    std::memcpy(in, path, length + 1);

    std::size_t r = 0, w = 0;
    while (in[r] == '\\')
        path[w++] = in[r++];
    const std::size_t floor = w;

    while (in[r]) {
        if (isLeadByte(in[r]) && in[r + 1]) {
            path[w++] = in[r++];
            path[w++] = in[r++];
            continue;
        }
        const bool componentStart = w == floor || path[w - 1] == '\\';
        if (componentStart && in[r] == '.' && in[r + 1] == '.' && isSeparator(in[r + 2])) {
            // Step back over the backslash just written to the one before
            // it. With none left above the leading backslashes, the ".."
            // just goes.
            if (w > floor) {
                std::size_t back = w - 1;
                while (back > floor && path[back - 1] != '\\')
                    --back;
                if (back > 0 && path[back - 1] == '\\')
                    w = back;
            }
            r += 3;
            continue;
        }
        if (in[r] == '\\' && in[r + 1] == '\\') {
            path[w++] = '\\';
            r += 2;
            continue;
        }
        path[w++] = in[r] == '/' ? '\\' : in[r];
        ++r;
    }
    path[w] = '\0';
}

} // namespace

const char* normalizePath(KxPath* path, const char* text)
{
    if (!path || !text)
        return nullptr;

    char full[520];
    // A leading slash is a rooted path of the host system.
    const bool absolute = (text[0] == '\\' && text[1] == '\\') || text[0] == '/' || findChar(text, 0, ':') >= 0;
    if (absolute) {
        if (std::strlen(text) >= sizeof(path->full))
            return nullptr;
        std::strcpy(full, text);
    } else {
        const char* current = KxFile::getCurrentDirectory();
        if (std::strlen(current) + 1 + std::strlen(text) >= sizeof(path->full))
            return nullptr;
        std::strcpy(full, current);
        std::strcat(full, "\\");
        std::strcat(full, text);
    }
    canonicalise(full);
    std::strcpy(path->full, full);

    long scan = 0;
    if (full[0] == '\\' && full[1] == '\\') {
        std::strcpy(path->drive, "\\\\");
        scan = 2;
    } else if (long colon = findChar(full, 0, ':'); colon >= 0) {
        copyLimited(path->drive, full, static_cast<std::size_t>(colon < 2 ? colon : 2), sizeof(path->drive));
        scan = colon + 1;
    }

    const long slash = findLastChar(full, scan, '\\');
    const long dirEnd = slash >= 0 ? slash : scan;
    const long nameStart = slash >= 0 ? slash + 1 : scan;
    copyLimited(path->directory, full, static_cast<std::size_t>(dirEnd), sizeof(path->directory));
    const char* name = full + nameStart;
    copyLimited(path->fileName, name, std::strlen(name), sizeof(path->fileName));

    const long dot = findChar(path->fileName, 0, '.');
    if (dot >= 0) {
        copyLimited(path->baseName, path->fileName, static_cast<std::size_t>(dot), sizeof(path->baseName));
        const char* ext = path->fileName + dot + 1;
        copyLimited(path->extension, ext, std::strlen(ext), sizeof(path->extension));
    } else {
        std::strcpy(path->baseName, path->fileName);
        path->extension[0] = '\0';
    }
    return path->full;
}
