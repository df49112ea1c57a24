#include "engine/network/platform/net_local_storage.h"

#include <cstdio>
#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/io/vosk_path_converter.h"
#include "engine/network/platform/net_user.h"

namespace {

// The data folder's path of a relative one, converted when a converter
// knows it; false when it does not fit.
bool toDataPath(const char* relative, char* out, uint32_t capacity)
{
    char joined[KxFile::kMaxPath];
    const int n = std::snprintf(joined, sizeof(joined), "%s\\%s", KxFile::getLocalAppDataFolder(), relative);
    if (n < 0 || uint32_t(n) >= capacity || uint32_t(n) >= sizeof(joined))
        return false;
    KxVoskPathConverter* converter = KxVoskPathConverter::getInstalled();
    if (converter && converter->convert(joined, out, capacity))
        return true;
    std::memcpy(out, joined, size_t(n) + 1);
    return true;
}

} // namespace

KxNetLocalStorage::KxNetLocalStorage(KxNetUser* owner, Kind kind) : KxNetStorage(owner)
{
    if (kind == KIND_TITLE) {
        mPrefix = "KxNetLocalTitleStorage\\";
        return;
    }
    char id[KxNetUniqueId::kSize + 1] = {};
    if (owner)
        owner->getUniqueId().toText(id, sizeof(id));
    mPrefix.format("KxNetLocalUserStorage\\%s\\", id);
}

KxNetLocalStorage::~KxNetLocalStorage()
{
    shutdown();
}

void KxNetLocalStorage::update()
{
    KxNetLock hold(*this);
    KxNetStorage::update();
}

int32_t KxNetLocalStorage::fail(KxNetTask& task, int32_t no, int32_t cause)
{
    task.setFatal(no, cause, kNetNoNative);
    return -1;
}

bool KxNetLocalStorage::selectPath(KxNetTask& task, char* out)
{
    const auto* name = reinterpret_cast<const char*>(task.argument(0));
    if (task.argumentCount() < 1 || !name) {
        fail(task, kErrorArgument, 1);
        return false;
    }
    char relative[KxFile::kMaxPath];
    const int n = std::snprintf(relative, sizeof(relative), "%s%s", mPrefix.getText(), name);
    // A cut name would select another file: refuse it instead.
    if (n < 0 || uint32_t(n) >= kMaxPath || !toDataPath(relative, out, kMaxPath)) {
        fail(task, kErrorArgument, 3);
        return false;
    }
    return true;
}

int32_t KxNetLocalStorage::runList(KxNetTask& task)
{
    mListing.clear();
    char folder[kMaxPath];
    char pattern[KxFile::kMaxPath];
    if (!toDataPath(mPrefix.getText(), folder, sizeof(folder)) ||
        uint32_t(std::snprintf(pattern, sizeof(pattern), "%s*", folder)) >= sizeof(pattern))
        return fail(task, kErrorArgument, 3);
    KxFile::FileInfo info;
    for (bool more = KxFile::findFiles(&info, pattern); more && mListing.mCount < KxNetFileList::kMaxFiles;
         more = KxFile::findFiles(&info, nullptr)) {
        const char* name = info.mName.getText();
        if (name[0] == '.' || (info.mAttr & KxFile::FileInfo::ATTR_FOLDER))
            continue;
        KxNetFileRecord& record = mListing.mFiles[mListing.mCount++];
        std::snprintf(record.mName, sizeof(record.mName), "%s", name);
        record.mSize = info.mSize;
    }
    return 1;
}

int32_t KxNetLocalStorage::runOpenForReading(KxNetTask& task)
{
    if (!selectPath(task, mSelectedPath))
        return -1;
    mFileOpened = true;
    mPosition = 0;
    return 1;
}

int32_t KxNetLocalStorage::runOpenForWriting(KxNetTask& task)
{
    return runOpenForReading(task);
}

int32_t KxNetLocalStorage::runClose(KxNetTask&)
{
    mFileOpened = false;
    return 1;
}

int32_t KxNetLocalStorage::runRead(KxNetTask& task)
{
    auto* buffer = reinterpret_cast<void*>(task.argument(0));
    const auto size = uint32_t(task.argument(1));
    if (task.argumentCount() < 2)
        return fail(task, kErrorArgument, 1);
    if (!buffer || size == 0)
        return fail(task, kErrorArgument, 2);
    if (!mFileOpened)
        return fail(task, kErrorNotOpened, 0);
    KxFile file;
    // A missing file fails the read; it never ends the program.
    if (!file.tryOpen(mSelectedPath, KxFile::MODE_READ))
        return fail(task, kErrorFile, int32_t(file.getError()));
    file.seek(int32_t(mPosition), KxFile::ORIGIN_BEGIN);
    const uint32_t count = file.read(buffer, size);
    mPosition += count;
    task.setResult(0, count);
    return 1;
}

int32_t KxNetLocalStorage::runWrite(KxNetTask& task)
{
    const auto* data = reinterpret_cast<const void*>(task.argument(0));
    const auto size = uint32_t(task.argument(1));
    if (task.argumentCount() < 2)
        return fail(task, kErrorArgument, 1);
    if (!data || size == 0)
        return fail(task, kErrorArgument, 2);
    if (!mFileOpened)
        return fail(task, kErrorNotOpened, 0);
    KxFile::createDirectoryChain(mSelectedPath);
    KxFile file;
    // The first write replaces the file; later ones continue it.
    const uint32_t mode = mPosition == 0 ? KxFile::MODE_WRITE_NEW : KxFile::MODE_WRITE;
    if (!file.tryOpen(mSelectedPath, mode))
        return fail(task, kErrorFile, int32_t(file.getError()));
    file.seek(int32_t(mPosition), KxFile::ORIGIN_BEGIN);
    const uint32_t count = file.write(data, size);
    if (count != size)
        return fail(task, kErrorFile, int32_t(file.getError()));
    mPosition += count;
    task.setResult(0, count);
    return 1;
}
