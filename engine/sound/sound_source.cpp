#include "engine/sound/sound_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource_system.h"

KX_DTI_DEFINE_ABSTRACT(rSoundSource, cResource, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE_ABSTRACT(rSoundSourcePC, rSoundSource, 0, KxDTI::FLAG_ABSTRACT)

rSoundSource::rSoundSource()
{
    setAttr(0x10);
}

rSoundSource::~rSoundSource() = default;

void rSoundSource::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "Channels", mChannels, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "SampleRate", mSampleRate, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "BitPerSample", mBitPerSample, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "BitRate", mBitRate, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "Duration", mDuration, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "Samples", mSamples, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "Format", mFormat, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "MarkerNum", mMarkerNum, KX_PROP_READONLY));
}

void rSoundSource::dropData()
{
    mpOwnedMemory.reset();
    mpMemory = nullptr;
    mMemorySize = 0;
    mpFileStream.reset();
    mpFile.reset();
}

bool rSoundSource::load(KxStream* stream)
{
    ScopedSourceLock guard(*this);
    if (mAccessCount > 0 || !stream)
        return false;
    dropData();
    mReadPosition = 0;
    if (stream->isKindOf(&KxFileStream::DTI())) {
        mpFile.reset(new KxFile());
        mpFileStream.reset(new KxFileStream(mpFile.get()));
        if (!mpFile || !mpFileStream)
            return false;
        mFileSize = stream->getSize();
    } else if (stream->isKindOf(&KxMemoryStream::DTI())) {
        mpMemory = static_cast<const uint8_t*>(static_cast<KxMemoryStream*>(stream)->getBuffer());
        mMemorySize = mFileSize = stream->getSize();
    } else {
        const uint32_t size = stream->getSize();
        mpOwnedMemory.reset(new (std::nothrow) uint8_t[std::max(size, 1u)]);
        if (!mpOwnedMemory || stream->read(mpOwnedMemory.get(), size) != size) {
            mpOwnedMemory.reset();
            return false;
        }
        mpMemory = mpOwnedMemory.get();
        mMemorySize = mFileSize = size;
    }
    return parseHeader();
}

bool rSoundSource::makeResident()
{
    ScopedSourceLock guard(*this);
    if (mpMemory)
        return true;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[std::max(mFileSize, 1u)]);
    if (!block || !openAccess())
        return false;
    uint32_t position = 0;
    const uint32_t got = read(block.get(), mFileSize, &position);
    if (got != mFileSize) {
        closeAccess();
        return false;
    }
    mpOwnedMemory = std::move(block);
    mpMemory = mpOwnedMemory.get();
    mMemorySize = mFileSize;
    // Drops the file once no access needs it.
    closeAccess();
    return true;
}

uint32_t rSoundSource::clampBelowFileSize(uint64_t value) const
{
    if (value < mFileSize)
        return static_cast<uint32_t>(value);
    return mFileSize > 0 ? mFileSize - 1 : 0;
}

uint32_t rSoundSource::seekToData(uint32_t* position)
{
    *position = clampBelowFileSize(getDataOffset());
    return *position;
}

uint32_t rSoundSource::seekToLoop(uint32_t* position)
{
    if (!hasLoop())
        return static_cast<uint32_t>(mLoopStart);
    *position = clampBelowFileSize(getLoopDataOffset());
    return *position;
}

bool rSoundSource::getData(const uint8_t** data, uint32_t* samples) const
{
    *data = mpMemory ? mpMemory + getDataOffset() : nullptr;
    *samples = getSamples();
    return true;
}

uint32_t rSoundSource::getBytesForSamples(uint32_t n) const
{
    return static_cast<uint32_t>((uint64_t(mBitPerSample) * mChannels * n) >> 3);
}

bool rSoundSource::openAccess()
{
    ScopedSourceLock guard(*this);
    if (!mpMemory && !mpFileStream)
        return false;
    if (++mAccessCount == 1 && mpFileStream) {
        char path[sResource::kMaxPath];
        if (!sResource::mpInstance || !sResource::mpInstance->makeResourcePath(path, this) ||
            !sResource::openFile(*mpFile, path, KxFile::MODE_READ)) {
            mAccessCount = 0;
            return false;
        }
        // Closing the stream lets go of its file; hand it back.
        mpFileStream->setFile(mpFile.get());
        mStreamPosition = 0;
    }
    return true;
}

bool rSoundSource::closeAccess()
{
    ScopedSourceLock guard(*this);
    if ((!mpMemory && !mpFileStream) || mAccessCount <= 0)
        return false;
    if (--mAccessCount == 0 && mpFileStream) {
        mpFileStream->close();
        // A source made resident while the file was in use lets it go now.
        if (mpMemory) {
            mpFileStream.reset();
            mpFile.reset();
        }
    }
    return true;
}

uint32_t rSoundSource::read(void* buffer, uint32_t n, uint32_t* position)
{
    ScopedSourceLock guard(*this);
    uint32_t& at = position ? *position : mReadPosition;
    if (mAccessCount <= 0)
        return 0;
    uint32_t got = 0;
    if (mpMemory) {
        got = at < mMemorySize ? std::min(n, mMemorySize - at) : 0;
        if (got)
            std::memcpy(buffer, mpMemory + at, got);
    } else if (mpFileStream && mpFileStream->isReadable()) {
        if (at != mStreamPosition)
            mStreamPosition = mpFileStream->seek(static_cast<int32_t>(at), KxStream::ORIGIN_BEGIN);
        if (mStreamPosition == at)
            got = mpFileStream->read(buffer, n);
        mStreamPosition += got;
    }
    at += got;
    return got;
}

rSoundSource::FormatBlock rSoundSource::getFormatBlock() const
{
    return {mChannels, mBitPerSample, mBitRate,   mSampleRate, mDuration, mFormat,
            mFileSize, mSamples,      mLoopStart, mLoopEnd,    mDataSize, mMarkerNum};
}

const KxDTI* rSoundSource::findSourceType(uint32_t typeId)
{
    const KxDTI* type = KxDTI::findById(typeId);
    if (!type || type->isAbstract())
        return nullptr;
    for (const KxDTI* parent = type; parent; parent = parent->getParent())
        if (parent->isSameClass(&rSoundSource::DTI()))
            return type;
    return nullptr;
}

bool rSoundSource::allocateMarkers(uint32_t count)
{
    freeMarkers();
    mpMarkers.reset(new (std::nothrow) Marker[count]());
    if (!mpMarkers)
        return false;
    mMarkerNum = count;
    return true;
}

void rSoundSource::freeMarkers()
{
    mpMarkers.reset();
    mpMarkerIndex.reset();
    mMarkerIndexLength = 0;
    mMarkerNum = 0;
}

bool rSoundSource::buildMarkerIndex()
{
    mpMarkerIndex.reset();
    mMarkerIndexLength = 0;
    uint32_t length = 0;
    for (uint32_t i = 0; i < mMarkerNum; ++i)
        if (mpMarkers[i].mId < kMarkerIdLimit)
            length = std::max(length, mpMarkers[i].mId + 1u);
    if (length == 0)
        return true;
    mpMarkerIndex.reset(new (std::nothrow) uint16_t[length]);
    if (!mpMarkerIndex)
        return false;
    std::fill_n(mpMarkerIndex.get(), length, kNoMarker);
    for (uint32_t i = 0; i < mMarkerNum; ++i)
        if (mpMarkers[i].mId < kMarkerIdLimit)
            mpMarkerIndex[mpMarkers[i].mId] = static_cast<uint16_t>(i);
    mMarkerIndexLength = static_cast<uint16_t>(length);
    return true;
}

bool rSoundSource::allocatePeriods(uint32_t count)
{
    freePeriods();
    mpPeriods.reset(new (std::nothrow) Period[count]());
    if (!mpPeriods)
        return false;
    mPeriodNum = count;
    return true;
}

void rSoundSource::freePeriods()
{
    mpPeriods.reset();
    mPeriodNum = 0;
}

uint16_t rSoundSource::findMarkerById(uint32_t id) const
{
    if (!mpMarkerIndex || id >= mMarkerIndexLength)
        return kNoMarker;
    return mpMarkerIndex[id];
}

uint32_t rSoundSource::getMarkerPosition(uint32_t index) const
{
    if (index >= mMarkerNum || !mpMarkers)
        return 0;
    const uint32_t position = mpMarkers[index].mPosition;
    return !hasLoop() || position < static_cast<uint32_t>(mLoopEnd) ? position : 0;
}

uint16_t rSoundSource::findNextMarker(uint32_t position) const
{
    return findNextMarker(position, true);
}

uint16_t rSoundSource::wrapMarker(uint32_t index) const
{
    if (!hasLoop() || index >= mMarkerNum || mpMarkers[index].mPosition < static_cast<uint32_t>(mLoopStart))
        return kNoMarker;
    // One wrap only: a marker at the loop start would otherwise wrap forever.
    return findNextMarker(static_cast<uint32_t>(mLoopStart), false);
}

uint16_t rSoundSource::findNextMarker(uint32_t position, bool mayWrap) const
{
    const uint32_t end = hasLoop() ? static_cast<uint32_t>(mLoopEnd) : mSamples;
    if (!mpMarkers || mMarkerNum == 0 || position >= end || mpMarkers[0].mPosition >= end)
        return kNoMarker;
    if (position <= mpMarkers[0].mPosition)
        return 0;
    const uint32_t last = mMarkerNum - 1;
    if (position >= mpMarkers[last].mPosition)
        return mayWrap ? wrapMarker(last) : kNoMarker;
    const Marker* found = std::lower_bound(mpMarkers.get(), mpMarkers.get() + mMarkerNum, position,
                                           [](const Marker& m, uint32_t p) { return m.mPosition < p; });
    const auto index = static_cast<uint32_t>(found - mpMarkers.get());
    if (found->mPosition < end)
        return static_cast<uint16_t>(index);
    return mayWrap ? wrapMarker(index - 1) : kNoMarker;
}
