#include "engine/render/movie_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/film/film_result.h"

using namespace nFilmResult;

cMovieStream::cMovieStream() = default;

cMovieStream::~cMovieStream()
{
    mFileStream.close();
}

uint32_t cMovieStream::QueryInterface(uint32_t iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_ISequentialStream && iid != IID_IStream) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = this;
    if (AddRef() == 0) {
        *out = nullptr;
        return E_POINTER;
    }
    return S_OK;
}

uint32_t cMovieStream::AddRef()
{
    mLock.enter();
    if (mRefCount != 0)
        ++mRefCount;
    const uint32_t count = mRefCount;
    mLock.leave();
    return count;
}

uint32_t cMovieStream::Release()
{
    mLock.enter();
    if (mRefCount == 0) {
        mLock.leave();
        return 0;
    }
    const uint32_t count = --mRefCount;
    mLock.leave();
    if (count == 0)
        delete this;
    return count;
}

uint32_t cMovieStream::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (mbAborted.load(std::memory_order_acquire))
        return E_FAIL;
    if (isFileReadable()) {
        const uint32_t got = mFileStream.read(buffer, count);
        if (got == 0)
            return S_FALSE;
        if (read)
            *read = got;
        return S_OK;
    }
    if (!mpBlock || mPosition >= mSize)
        return S_FALSE;
    const uint64_t n = std::min<uint64_t>(count, mSize - mPosition);
    std::memcpy(buffer, mpBlock + mPosition, size_t(n));
    mPosition += n;
    if (read)
        *read = uint32_t(n);
    return S_OK;
}

uint32_t cMovieStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition)
{
    if (mbAborted.load(std::memory_order_acquire))
        return E_FAIL;
    if (mpBlock) {
        int64_t target = int64_t(mPosition);
        if (origin == SEEK_SET_ORIGIN)
            target = move;
        else if (origin == SEEK_CUR_ORIGIN)
            target = int64_t(mPosition) + move;
        else if (origin == SEEK_END_ORIGIN)
            target = int64_t(mSize) + move;
        mPosition = target < 0 ? 0 : std::min<uint64_t>(uint64_t(target), mSize);
        if (newPosition)
            *newPosition = mPosition;
        return S_OK;
    }
    if (!isFileReadable())
        return E_FAIL;
    const int32_t offset = int32_t(std::clamp<int64_t>(move, -INT32_MAX, INT32_MAX));
    uint32_t at = 0;
    // The file stream's end origin counts back from the end.
    if (origin == SEEK_CUR_ORIGIN)
        at = mFileStream.seek(offset, KxStream::ORIGIN_CURRENT);
    else if (origin == SEEK_END_ORIGIN)
        at = mFileStream.seek(-offset, KxStream::ORIGIN_END);
    else
        at = mFileStream.seek(offset, KxStream::ORIGIN_BEGIN);
    if (newPosition)
        *newPosition = at;
    return S_OK;
}

uint32_t cMovieStream::Stat(StatData* stat, uint32_t flag)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    if (flag != kStatNoName)
        return E_INVALIDARG;
    const bool file = isFileReadable();
    if (!file && !mpBlock)
        return E_UNEXPECTED;
    *stat = StatData();
    stat->type = kTypeStream;
    stat->size = file ? mFileStream.getSize() : mSize;
    return S_OK;
}

uint32_t cMovieStream::Write(const void*, uint32_t, uint32_t*)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::SetSize(uint64_t)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::CopyTo(cMovieStream*, uint64_t, uint64_t*, uint64_t*)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::Commit(uint32_t)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::Revert()
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return E_NOTIMPL;
}

uint32_t cMovieStream::Clone(cMovieStream**)
{
    return E_NOTIMPL;
}

bool cMovieStream::openFile(const char* path)
{
    if (mFileStream.getFile())
        mFileStream.close();
    mpBlock = nullptr;
    mSize = 0;
    mPosition = 0;
    if (!mFile.tryOpen(path, KxFile::MODE_READ))
        return false;
    mFileStream.setFile(&mFile);
    mSize = mFileStream.getSize();
    return true;
}

void cMovieStream::setMemory(const uint8_t* block, uint32_t size)
{
    if (mFileStream.getFile())
        mFileStream.close();
    mpBlock = block;
    mSize = block ? size : 0;
    mPosition = 0;
}

void cMovieStream::abort()
{
    mbAborted.store(true, std::memory_order_release);
}
