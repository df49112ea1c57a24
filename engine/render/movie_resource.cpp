#include "engine/render/movie_resource.h"

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE_ABSTRACT(rMovie, cResource, 0, 0)
KX_DTI_DEFINE(rMovieOnDisk, rMovie, 0, 0)
KX_DTI_DEFINE(rMovieOnDiskInterMediate, rMovieOnDisk, 0, 0)
KX_DTI_DEFINE(rMovieOnMemory, rMovie, 0, 0)
KX_DTI_DEFINE(rMovieOnMemoryInterMediate, rMovieOnMemory, 0, 0)

rMovie::rMovie() = default;

rMovie::~rMovie() = default;

bool rMovie::load(KxStream*)
{
    return false;
}

bool rMovie::save(KxStream*)
{
    return false;
}

rMovieOnDisk::rMovieOnDisk()
{
    setAttr(kAttr);
}

rMovieOnDisk::~rMovieOnDisk() = default;

bool rMovieOnDisk::load(KxStream* stream)
{
    unload();
    if (!stream || !stream->getDTI()->isKindOf(&KxFileStream::DTI()))
        return false;
    KxFile* file = static_cast<KxFileStream*>(stream)->getFile();
    mFilePath = file ? file->getName() : "";
    return true;
}

void rMovieOnDisk::unload()
{
    mFilePath.release();
}

rMovieOnDiskInterMediate::rMovieOnDiskInterMediate()
{
    setAttr(kAttr);
}

rMovieOnDiskInterMediate::~rMovieOnDiskInterMediate() = default;

rMovieOnMemory::rMovieOnMemory()
{
    setAttr(kAttr);
}

rMovieOnMemory::~rMovieOnMemory()
{
    freeData();
}

void rMovieOnMemory::freeData()
{
    if (mpData)
        DTI().getAllocator()->free(mpData);
    mpData = nullptr;
}

void rMovieOnMemory::unload()
{
    freeData();
}

bool rMovieOnMemory::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    mDataSize = 0;
    if (size == 0)
        return true;
    mpData = static_cast<uint8_t*>(DTI().getAllocator()->allocate(size, 16));
    if (!mpData)
        return false;
    mDataSize = readUpTo(stream, mpData, size);
    return true;
}

rMovieOnMemoryInterMediate::rMovieOnMemoryInterMediate()
{
    setAttr(kAttr);
}

rMovieOnMemoryInterMediate::~rMovieOnMemoryInterMediate() = default;
