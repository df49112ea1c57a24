#include "engine/core/io/vosk_path_converter.h"

#include <cstring>

#include "engine/core/io/file.h"
#include "platform/shift_jis.h"

KX_DTI_DEFINE_ABSTRACT(KxVoskPathConverter, KxObject, 0, KxDTI::FLAG_ABSTRACT)

std::atomic<KxVoskPathConverter*> KxVoskPathConverter::sInstalled{nullptr};

namespace {

// Candidates are built in buffers of this size.
constexpr int kWorkSize = 256;
constexpr int kMaxRoots = 32;

const char* const kSuffixes[] = {"_V", "_VOSK"};

// Offset of the first occurrence of the pattern from start on, scanning
// whole characters; -1 when there is none.
int findText(const char* text, int start, const char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    for (int i = start; text[i]; i += platform::shiftJisCharLength(text + i))
        if (std::strncmp(text + i, pattern, length) == 0)
            return i;
    return -1;
}

// Offset of the character after the one at offset.
int nextChar(const char* text, int offset)
{
    return offset + platform::shiftJisCharLength(text + offset);
}

// Entry 0: the offset of the data root ("native", else "resource", else 0);
// each further entry: the next backslash after the previous entry.
int findRootPositions(const char* path, int* positions)
{
    int root = findText(path, 0, "native");
    if (root < 0)
        root = findText(path, 0, "resource");
    positions[0] = root < 0 ? 0 : root;
    int count = 1;
    while (count < kMaxRoots && path[positions[count - 1]]) {
        const int next = findText(path, nextChar(path, positions[count - 1]), "\\");
        if (next < 0)
            break;
        positions[count++] = next;
    }
    return count;
}

// Offset of the first variant marker: a suffix followed by '.' in a
// one-folder path, by a backslash otherwise; -1 when there is none.
int findVariantMarker(const char* path, bool oneFolder, bool longOnly)
{
    for (const char* suffix : kSuffixes) {
        if (longOnly && std::strcmp(suffix, "_VOSK") != 0)
            continue;
        char marker[8];
        std::strcpy(marker, suffix);
        std::strcat(marker, oneFolder ? "." : "\\");
        if (const int found = findText(path, 0, marker); found >= 0)
            return found;
    }
    return -1;
}

// out = path with text put in at offset (and the removed characters after
// it left out), cut to the work size.
void splice(const char* path, int offset, int removed, const char* text, char* out)
{
    int w = 0;
    for (int i = 0; i < offset && w < kWorkSize - 1; ++i)
        out[w++] = path[i];
    for (const char* t = text; *t && w < kWorkSize - 1; ++t)
        out[w++] = *t;
    for (const char* t = path + offset + removed; *t && w < kWorkSize - 1; ++t)
        out[w++] = *t;
    out[w] = '\0';
}

// Offers both suffixes at the offset; false when the probe stopped.
bool offerSuffixes(const char* path, int offset, KxPathProbe* probe)
{
    char candidate[kWorkSize];
    for (const char* suffix : kSuffixes) {
        splice(path, offset, 0, suffix, candidate);
        if (!probe->tryPath(candidate))
            return false;
    }
    return true;
}

} // namespace

bool KxPathProbe::tryPath(const char* candidate)
{
    mbFound = KxFile::exists(candidate);
    if (mbFound && mPath.compareText(candidate) != 0)
        mPath = candidate;
    return !mbFound;
}

KxVoskPathConverter::~KxVoskPathConverter()
{
    KxVoskPathConverter* self = this;
    sInstalled.compare_exchange_strong(self, nullptr);
}

void KxVoskPathConverter::install(KxVoskPathConverter* converter)
{
    sInstalled.store(converter);
}

KxVoskPathConverter* KxVoskPathConverter::getInstalled()
{
    return sInstalled.load();
}

void KxVoskPathConverter::resolve(const char* path, KxPathProbe* probe)
{
    if (!probe || !path)
        return;
    int positions[kMaxRoots];
    const int count = findRootPositions(path, positions);
    const bool oneFolder = count == 2;

    // A path that names a variant already is offered alone, in its short form.
    if (findVariantMarker(path, oneFolder, false) >= 0) {
        const int longMarker = findVariantMarker(path, oneFolder, true);
        if (longMarker < 0) {
            probe->tryPath(path);
            return;
        }
        char shortened[kWorkSize];
        splice(path, findText(path, 0, "_VOSK"), 5, "_V", shortened);
        probe->tryPath(shortened);
        return;
    }

    if (KxVoskPathConverter* converter = getInstalled()) {
        char converted[kMaxPath];
        converter->mLock.enter();
        const bool done = converter->convert(path, converted, sizeof(converted));
        converter->mLock.leave();
        if (done && !probe->tryPath(converted))
            return;
        probe->tryPath(path);
        return;
    }

    const int last = count - 1;
    if (oneFolder) {
        // The file name gets the suffix before its first dot.
        const int dot = findText(path, nextChar(path, positions[1]), ".");
        if (dot >= 0 && !offerSuffixes(path, dot, probe))
            return;
    } else {
        // The deepest folder first, then each folder above it down to the
        // first one below the root.
        if (!offerSuffixes(path, positions[last], probe))
            return;
        for (int j = last - 1; j >= 2; --j)
            if (!offerSuffixes(path, positions[j], probe))
                return;
    }
    probe->tryPath(path);
}

bool KxVoskPathConverter::testPath(const char* path)
{
    KxPathProbe probe;
    resolve(path, &probe);
    return probe.isFound();
}

bool KxVoskPathConverter::convertByList(const char* path, std::span<const char* const> folders, char* out,
                                        uint32_t capacity)
{
    static const char* const kTemplate[] = {"template_V"};
    if (!path || !out || capacity == 0)
        return false;
    int below = 0;
    int root = findText(path, 0, "native");
    if (root < 0)
        root = findText(path, 0, "resource");
    if (root >= 0) {
        const int slash = findText(path, root, "\\");
        if (slash < 0)
            return false;
        below = slash + 1;
    }
    const char* rest = path + below;
    const bool hasFolder = findText(rest, 0, "\\") >= 0;
    const std::span<const char* const> entries = hasFolder ? folders : std::span<const char* const>(kTemplate);
    for (const char* entry : entries) {
        const std::size_t length = std::strlen(entry);
        if (length < 2 || std::strcmp(entry + length - 2, "_V") != 0)
            continue;
        const std::size_t stem = length - 2;
        if (std::strncmp(rest, entry, stem) != 0)
            continue;
        // A folder must end where the entry's name does.
        const char after = rest[stem];
        if (hasFolder ? after != '\\' : after != '.' && after != '\0')
            continue;
        const std::size_t total = below + length + std::strlen(rest + stem);
        if (total >= capacity)
            return false;
        std::memcpy(out, path, below);
        std::memcpy(out + below, entry, length);
        std::strcpy(out + below + length, rest + stem);
        return true;
    }
    return false;
}
