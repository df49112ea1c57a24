#include "engine/core/io/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/io/text.h"
#include "engine/core/io/vosk_path_converter.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property_list.h"
#include "platform/file_system.h"
#include "platform/shift_jis.h"

KX_DTI_DEFINE(KxFile, KxObject, 0, 0)
KX_DTI_DEFINE(KxFile::FileInfo, KxObject, 0, 0)

namespace {

// Module texts, set at start-up and read without a lock.
char gCurrentDirectory[KxFile::kMaxPath];
char gLocalAppDataFolder[KxFile::kMaxPath];
char gUserConfigFolder[KxFile::kMaxPath];

thread_local uint32_t tLastError = 0;

// Stores the platform's error of the operation just done and passes its
// result on.
bool noteError(bool result)
{
    tLastError = platform::lastFileError();
    return result;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// An engine path as the system spells it: Shift-JIS names in UTF-8 and
// '/' between names. A text that is not valid Shift-JIS keeps its bytes
// (only its real separators turn); one that does not fit is empty.
class SystemPath {
public:
    explicit SystemPath(const char* path)
    {
        mText[0] = '\0';
        if (!path)
            return;
        if (KxText::sjisToUtf8(path, -1, mText, sizeof(mText)) >= 0) {
            // UTF-8 never holds 0x5C inside a character.
            for (char* p = mText; *p; ++p)
                if (*p == '\\')
                    *p = '/';
            return;
        }
        std::size_t w = 0;
        const char* p = path;
        while (*p && w + 2 < sizeof(mText)) {
            const uint32_t length = platform::shiftJisCharLength(p);
            mText[w++] = length == 1 && *p == '\\' ? '/' : *p;
            if (length == 2)
                mText[w++] = p[1];
            p += length;
        }
        mText[*p ? 0 : w] = '\0';
    }
    operator const char*() const { return mText; }

private:
    // Three UTF-8 bytes at most for each Shift-JIS byte.
    char mText[KxFile::kMaxPath * 3];
};

// A listed name or folder text back in Shift-JIS; unchanged when it has no
// Shift-JIS spelling or does not fit.
void toEngineText(const char* text, char* out, uint32_t capacity)
{
    if (KxText::utf8ToSjis(text, -1, out, static_cast<int32_t>(capacity)) >= 0)
        return;
    const std::size_t length = std::min<std::size_t>(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

struct ModeCall {
    platform::FileAccess access;
    platform::FileCreation creation;
};

// Modes 17 to 22 in order.
constexpr ModeCall kModeCalls[] = {
    {platform::FileAccess::Read, platform::FileCreation::OpenExisting},
    {platform::FileAccess::Read, platform::FileCreation::OpenExisting},
    {platform::FileAccess::Write, platform::FileCreation::CreateAlways},
    {platform::FileAccess::Write, platform::FileCreation::OpenAlways},
    {platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways},
    {platform::FileAccess::ReadWrite, platform::FileCreation::OpenAlways},
};

uint32_t clampSize(int64_t size)
{
    if (size < 0)
        return 0;
    return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

// A file time as the local calendar time read back as standard time.
KxTime toCalendarTime(int64_t seconds)
{
    const KxTime time(seconds);
    if (!time.toLocalTime())
        return KxTime();
    return KxTime(time.getYear(), time.getMonth(), time.getDay(), time.getHour(), time.getMinute(), time.getSecond());
}

} // namespace

KxSectorSplit KxSectorSplit::plan(uint32_t position, uint32_t n)
{
    constexpr uint32_t sector = KxFile::kSectorSize;
    KxSectorSplit split{};
    if (n == 0)
        return split;
    const uint64_t end = uint64_t(position) + n;
    const uint32_t first = position & ~(sector - 1);
    uint64_t at = position;
    if (position != first || end < uint64_t(first) + sector) {
        split.headSector = first;
        split.headSkip = position - first;
        split.headCount = static_cast<uint32_t>(std::min<uint64_t>(end, uint64_t(first) + sector) - position);
        at += split.headCount;
    }
    const uint64_t lastBoundary = end & ~uint64_t(sector - 1);
    if (lastBoundary > at) {
        split.middleOffset = static_cast<uint32_t>(at);
        split.middleCount = static_cast<uint32_t>(lastBoundary - at);
        at = lastBoundary;
    }
    if (end > at) {
        split.tailSector = static_cast<uint32_t>(at);
        split.tailCount = static_cast<uint32_t>(end - at);
    }
    return split;
}

KxFile::KxFile() = default;

KxFile::KxFile(const char* path, uint32_t mode)
{
    if (!path)
        return;
    KxPathProbe probe;
    KxVoskPathConverter::resolve(path, &probe);
    open(probe.isFound() ? probe.getPath().getText() : path, mode);
}

KxFile::~KxFile()
{
    close();
}

const char* KxFile::checkPath(const char* path, char* buffer)
{
    buffer[0] = '\0';
    if (!path || std::strlen(path) >= kMaxPath)
        return buffer;
    std::strcpy(buffer, path);
    const char* p = buffer;
    if (p[0] == '\\' && p[1] == '\\')
        p += 2;
    while (*p) {
        if (isSeparator(p[0]) && isSeparator(p[1])) {
            buffer[0] = '\0';
            break;
        }
        p += platform::shiftJisCharLength(p);
    }
    return buffer;
}

bool KxFile::open(const char* path, uint32_t mode)
{
    if (tryOpen(path, mode))
        return true;
    char checked[kMaxPath];
    fatalError("Failed open file. %s %d\n", checkPath(path, checked), static_cast<int>(mLastError));
}

bool KxFile::tryOpen(const char* path, uint32_t mode)
{
    close();
    char checked[kMaxPath];
    checkPath(path, checked);
    int handle = -1;
    if (mode >= MODE_READ && mode <= MODE_READ_WRITE) {
        const ModeCall& call = kModeCalls[mode - MODE_READ];
        handle = platform::openFile(SystemPath(checked), call.access, call.creation);
        mLastError = platform::lastFileError();
    } else {
        mLastError = EINVAL;
    }
    if (handle < 0)
        return false;

    std::strcpy(mName, checked);
    mHandle = handle;
    mMode = mode;
    mSize = 0;
    mPosition = 0;
    if (mode == MODE_READ_SECTOR) {
        mSize = clampSize(platform::getFileSize(mHandle));
        mpSectorAllocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
        mpSector = mpSectorAllocator ? static_cast<uint8_t*>(mpSectorAllocator->allocate(kSectorSize, 16)) : nullptr;
        // Without a sector buffer the file is read plainly.
        if (!mpSector) {
            mMode = MODE_READ;
            mSize = 0;
        }
    }
    return true;
}

void KxFile::close()
{
    wait();
    if (mHandle >= 0) {
        platform::closeFile(mHandle);
        mLastError = platform::lastFileError();
    }
    mHandle = -1;
    mName[0] = '\0';
    mMode = MODE_CLOSED;
    mPosition = 0;
    mSize = 0;
    if (mpSector)
        mpSectorAllocator->free(mpSector);
    mpSector = nullptr;
}

uint32_t KxFile::read(void* destination, uint32_t n)
{
    if (mMode == MODE_READ_SECTOR)
        return readSectors(static_cast<uint8_t*>(destination), n, false);
    const int64_t got = platform::readFile(mHandle, destination, n);
    mLastError = platform::lastFileError();
    if (got < 0)
        fatalError("Failed open file. %s %d\n", mName, static_cast<int>(mLastError));
    return static_cast<uint32_t>(got);
}

uint32_t KxFile::readAsync(void* destination, uint32_t n)
{
    if (mMode == MODE_READ_SECTOR)
        return readSectors(static_cast<uint8_t*>(destination), n, true);
    return read(destination, n);
}

uint32_t KxFile::readThroughSector(uint32_t sector, uint32_t skip, uint32_t count, uint8_t* destination)
{
    const int64_t got = platform::readFileAt(mHandle, mpSector, kSectorSize, sector);
    mLastError = platform::lastFileError();
    const uint32_t available = got > skip ? static_cast<uint32_t>(got) - skip : 0;
    const uint32_t copied = std::min(count, available);
    std::memcpy(destination, mpSector + skip, copied);
    return copied;
}

uint32_t KxFile::readRun(uint8_t* destination, uint32_t offset, uint32_t count)
{
    const int64_t got = platform::readFileAt(mHandle, destination, count, offset);
    mLastError = platform::lastFileError();
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

uint32_t KxFile::readSectors(uint8_t* destination, uint32_t n, bool background)
{
    wait();
    if (mPosition >= mSize)
        return 0;
    n = std::min(n, mSize - mPosition);
    const KxSectorSplit split = KxSectorSplit::plan(mPosition, n);

    uint32_t delivered = 0;
    if (split.headCount > 0) {
        delivered = readThroughSector(split.headSector, split.headSkip, split.headCount, destination);
        if (delivered < split.headCount) {
            mPosition += delivered;
            return delivered;
        }
    }
    uint8_t* const middle = destination + split.headCount;
    uint8_t* const tail = middle + split.middleCount;
    uint32_t tailCopied = 0;
    if (background && split.middleCount > 0) {
        // The tail first, so that only the middle is left to the worker.
        if (split.tailCount > 0)
            tailCopied = readThroughSector(split.tailSector, 0, split.tailCount, tail);
        if (tailCopied == split.tailCount && mAsync.start(mHandle, middle, split.middleCount, split.middleOffset)) {
            mbAsyncPending = true;
            mAsyncOffset = split.middleOffset;
            mAsyncCount = split.middleCount;
            mPosition += n;
            return n;
        }
    }
    if (split.middleCount > 0) {
        const uint32_t got = readRun(middle, split.middleOffset, split.middleCount);
        delivered += got;
        if (got < split.middleCount) {
            mPosition += delivered;
            return delivered;
        }
    }
    if (split.tailCount > 0 && tailCopied < split.tailCount)
        tailCopied = readThroughSector(split.tailSector, 0, split.tailCount, tail);
    delivered += tailCopied;
    mPosition += delivered;
    return delivered;
}

void KxFile::wait()
{
    if (!mbAsyncPending)
        return;
    uint32_t error = 0;
    const uint32_t got = mAsync.wait(&error);
    mbAsyncPending = false;
    if (got < mAsyncCount) {
        mPosition = mAsyncOffset + got;
        mLastError = error != 0 ? error : EIO;
    }
}

bool KxFile::isBusy()
{
    return mbAsyncPending && mAsync.isBusy();
}

uint32_t KxFile::write(const void* source, uint32_t n)
{
    const int64_t put = platform::writeFile(mHandle, source, n);
    mLastError = platform::lastFileError();
    if (put < 0 || static_cast<uint64_t>(put) < n)
        fatalError("Failed open file. %s %d\n", mName, static_cast<int>(mLastError));
    return static_cast<uint32_t>(put);
}

uint32_t KxFile::seek(int32_t offset, uint32_t origin)
{
    int64_t base = 0;
    if (mMode == MODE_READ_SECTOR) {
        wait();
        if (origin == ORIGIN_CURRENT)
            base = mPosition;
        else if (origin == ORIGIN_END)
            base = mSize;
        else if (origin != ORIGIN_BEGIN)
            return 0;
        const int64_t target = origin == ORIGIN_END ? base - offset : base + offset;
        mPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, mSize));
        return mPosition;
    }
    if (origin == ORIGIN_CURRENT)
        base = platform::seekFile(mHandle, 0, platform::SeekOrigin::Current);
    else if (origin == ORIGIN_END)
        base = platform::getFileSize(mHandle);
    else if (origin != ORIGIN_BEGIN)
        return 0;
    if (base < 0) {
        mLastError = platform::lastFileError();
        return 0;
    }
    const int64_t target = std::max<int64_t>(origin == ORIGIN_END ? base - offset : base + offset, 0);
    const int64_t position = platform::seekFile(mHandle, target, platform::SeekOrigin::Begin);
    mLastError = platform::lastFileError();
    return clampSize(position);
}

uint32_t KxFile::tell()
{
    if (mMode == MODE_READ_SECTOR)
        return mPosition;
    const int64_t position = platform::seekFile(mHandle, 0, platform::SeekOrigin::Current);
    mLastError = platform::lastFileError();
    return clampSize(position);
}

uint32_t KxFile::getSize()
{
    if (mMode == MODE_READ_SECTOR)
        return mSize;
    const int64_t size = platform::getFileSize(mHandle);
    mLastError = platform::lastFileError();
    return clampSize(size);
}

void KxFile::setEnd(uint32_t size)
{
    platform::setFileSize(mHandle, size);
    mLastError = platform::lastFileError();
}

bool KxFile::isReadable()
{
    return isReadMode(mMode);
}

bool KxFile::isWritable()
{
    return isWriteMode(mMode);
}

bool KxFile::isAsync()
{
    return isAsyncMode(mMode);
}

bool KxFile::isReadMode(uint32_t mode)
{
    return mode == MODE_READ || mode == MODE_READ_SECTOR || mode == MODE_READ_WRITE_NEW || mode == MODE_READ_WRITE;
}

bool KxFile::isWriteMode(uint32_t mode)
{
    return mode >= MODE_WRITE_NEW && mode <= MODE_READ_WRITE;
}

bool KxFile::isAsyncMode(uint32_t mode)
{
    return mode == MODE_READ_SECTOR;
}

bool KxFile::exists(const char* path)
{
    char checked[kMaxPath];
    return noteError(platform::pathExists(SystemPath(checkPath(path, checked))));
}

bool KxFile::deleteFile(const char* path)
{
    char checked[kMaxPath];
    return noteError(platform::deleteFile(SystemPath(checkPath(path, checked))));
}

bool KxFile::copyFile(const char* from, const char* to)
{
    return noteError(platform::copyFile(SystemPath(from), SystemPath(to)));
}

bool KxFile::moveFile(const char* from, const char* to)
{
    char checkedFrom[kMaxPath];
    char checkedTo[kMaxPath];
    return noteError(
        platform::moveFile(SystemPath(checkPath(from, checkedFrom)), SystemPath(checkPath(to, checkedTo))));
}

bool KxFile::createDirectory(const char* path)
{
    char checked[kMaxPath];
    checkPath(path, checked);
    const SystemPath system(checked);
    if (platform::pathExists(system)) {
        tLastError = EEXIST;
        return false;
    }
    return noteError(platform::createDirectory(system));
}

bool KxFile::createDirectoryChain(const char* path)
{
    char work[kMaxPath];
    checkPath(path, work);
    if (!work[0]) {
        tLastError = ENOENT;
        return false;
    }
    // Separator offsets; the last one ends the folder part.
    uint32_t separators[kMaxPath];
    uint32_t count = 0;
    for (uint32_t i = 0; work[i]; i += platform::shiftJisCharLength(work + i))
        if (isSeparator(work[i]))
            separators[count++] = i;
    // No folder part, or the root alone: nothing to create.
    if (count == 0 || separators[count - 1] == 0)
        return true;
    // Each folder of the chain ends at a separator; the root counts as there.
    auto folderExists = [&](int index) {
        const uint32_t end = separators[index];
        if (end == 0)
            return true;
        const char saved = work[end];
        work[end] = '\0';
        const bool found = platform::pathExists(SystemPath(work));
        work[end] = saved;
        return found;
    };
    int deepest = static_cast<int>(count) - 1;
    while (deepest >= 0 && !folderExists(deepest))
        --deepest;
    for (int i = deepest + 1; i < static_cast<int>(count); ++i) {
        const uint32_t end = separators[i];
        const char saved = work[end];
        work[end] = '\0';
        platform::createDirectory(SystemPath(work));
        work[end] = saved;
    }
    work[separators[count - 1]] = '\0';
    return noteError(platform::isDirectory(SystemPath(work)));
}

bool KxFile::deleteDirectory(const char* path)
{
    if (!path || !KxVoskPathConverter::testPath(path))
        return true;
    char pattern[kMaxPath];
    if (std::snprintf(pattern, sizeof(pattern), "%s\\*", path) >= static_cast<int>(sizeof(pattern)))
        return false;
    {
        FileInfo info;
        for (bool more = findFiles(&info, pattern); more; more = findFiles(&info, nullptr)) {
            const char* name = info.mName.getText();
            if (name[0] == '.')
                continue;
            char child[kMaxPath];
            if (std::snprintf(child, sizeof(child), "%s\\%s", path, name) >= static_cast<int>(sizeof(child)))
                continue;
            if (info.mAttr & FileInfo::ATTR_FOLDER)
                deleteDirectory(child);
            else
                deleteFile(child);
        }
    }
    char checked[kMaxPath];
    const SystemPath system(checkPath(path, checked));
    if (platform::pathExists(system))
        platform::removeDirectory(system);
    return !noteError(platform::pathExists(system));
}

bool KxFile::findFiles(FileInfo* info, const char* pattern)
{
    if (!info)
        return false;
    platform::DirectoryEntry entry;
    bool found;
    if (pattern) {
        char checked[kMaxPath];
        found = info->mListing.first(SystemPath(checkPath(pattern, checked)), &entry);
    } else {
        found = info->mListing.next(&entry);
    }
    info->mError = info->mListing.getError();
    tLastError = info->mError;
    if (!found)
        return false;
    char name[sizeof(entry.name)];
    toEngineText(entry.name, name, sizeof(name));
    if (info->mName.compareText(name) != 0)
        info->mName = name;
    info->mSize = entry.size;
    uint32_t attr = 0;
    if (entry.isDirectory)
        attr |= FileInfo::ATTR_FOLDER;
    if (entry.isHidden)
        attr |= FileInfo::ATTR_HIDDEN;
    if (entry.isReadOnly)
        attr |= FileInfo::ATTR_READONLY;
    info->mAttr = attr != 0 ? attr : static_cast<uint32_t>(FileInfo::ATTR_NORMAL);
    info->mCreation = toCalendarTime(entry.creation);
    info->mLastAccess = toCalendarTime(entry.lastAccess);
    info->mLastWrite = toCalendarTime(entry.lastWrite);
    return true;
}

bool KxFile::setCurrentDirectory(const char* path)
{
    if (!path || std::strlen(path) >= sizeof(gCurrentDirectory))
        return false;
    if (!noteError(platform::setCurrentDirectory(SystemPath(path))))
        return false;
    std::strcpy(gCurrentDirectory, path);
    return true;
}

const char* KxFile::getCurrentDirectory()
{
    return gCurrentDirectory;
}

const char* KxFile::getLocalAppDataFolder()
{
    char folder[kMaxPath * 3];
    gLocalAppDataFolder[0] = '\0';
    if (noteError(platform::getUserDataFolder(folder, sizeof(folder))))
        toEngineText(folder, gLocalAppDataFolder, sizeof(gLocalAppDataFolder));
    return gLocalAppDataFolder;
}

const char* KxFile::getUserConfigFolder()
{
    char folder[kMaxPath * 3];
    gUserConfigFolder[0] = '\0';
    if (noteError(platform::getUserConfigFolder(folder, sizeof(folder))))
        toEngineText(folder, gUserConfigFolder, sizeof(gUserConfigFolder));
    return gUserConfigFolder;
}

void KxFile::toSystemPath(const char* path, char (&out)[kMaxPath * 3])
{
    const SystemPath system(path);
    std::memcpy(out, static_cast<const char*>(system), std::strlen(system) + 1);
}

uint32_t KxFile::getLastError()
{
    return tLastError;
}

void KxFile::FileInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U64>(this, "mSize", mSize, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttr", mAttr, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_CSTRING, &FileInfo::getType>(this, "Type", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_TIME>(this, "mCreation", mCreation, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_TIME>(this, "mLastAccess", mLastAccess, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_TIME>(this, "mLastWrite", mLastWrite, KX_PROP_READONLY));
}

const char* KxFile::FileInfo::getType() const
{
    if (mAttr & ATTR_FOLDER)
        return "Folder";
    const char* name = mName.getText();
    const char* dot = std::strchr(name, '.');
    if (!dot || dot == name)
        return "";
    return dot + 1;
}
