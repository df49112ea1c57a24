#include "engine/gui/gui_message.h"

#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/crc32.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

KX_DTI_DEFINE(rGUIMessage, cResource, 0, 0)

namespace {

constexpr uint32_t kAlign = 16;
constexpr uint32_t kLabelFileSize = 20;
// In the file a link names entry v as v, entry 0 as -1 and none as 0.
constexpr uint32_t kCodeNone = 0;
constexpr uint32_t kCodeFirst = 0xFFFFFFFF;

KxAllocator* guiAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::GUI);
}

void* allocateBlock(uint64_t size)
{
    return guiAllocator()->allocate(static_cast<uint32_t>(size ? size : 1), kAlign);
}

} // namespace

rGUIMessage::~rGUIMessage()
{
    clear();
}

void rGUIMessage::clear()
{
    KxAllocator* allocator = guiAllocator();
    allocator->free(mpLabels);
    allocator->free(mpLabelText);
    allocator->free(mpName);
    allocator->free(mpMessageText);
    allocator->free(mpMessageTable);
    mAttribute = 0xFFFFFFFF;
    mStamp = 0;
    mLabelNum = 0;
    mpLabels = nullptr;
    mLabelTextSize = 0;
    mpLabelText = nullptr;
    mMessageNum = 0;
    mpName = nullptr;
    mNameLength = 0;
    mMessageTextSize = 0;
    mpMessageText = nullptr;
    mpMessageTable = nullptr;
    std::memset(mpBucket, 0, sizeof(mpBucket));
    std::memset(mBucketCode, 0, sizeof(mBucketCode));
}

bool rGUIMessage::load(KxStream* stream)
{
    clear();
    if (!stream)
        return false;
    if (read(stream) && resolveLabels() && buildMessageTable())
        return true;
    clear();
    return false;
}

bool rGUIMessage::read(KxStream* stream)
{
    const uint64_t size = stream->getSize();
    KxStreamReader reader(stream, 4096);
    if (reader.readU32() != kMagic)
        return false;
    mVersion = reader.readU32();
    if (mVersion != kVersion)
        return false;
    mAttribute = reader.readU32();
    mStamp = reader.readU64();
    const uint32_t labelNum = reader.readU32();
    const uint32_t messageNum = reader.readU32();
    const uint32_t labelTextSize = reader.readU32();
    const uint32_t messageTextSize = reader.readU32();
    const uint32_t nameLength = reader.readU32();
    const uint64_t at = reader.tell();
    if (reader.hasReadPastEnd() || at > size)
        return false;
    // Every block must lie in the file before anything is allocated for it.
    uint64_t need = uint64_t(nameLength) + 1 + labelTextSize + messageTextSize;
    if (labelNum)
        need += uint64_t(labelNum) * kLabelFileSize + kBucketNum * 4;
    if (need > size - at || messageNum > messageTextSize)
        return false;

    mNameLength = nameLength;
    mpName = static_cast<char*>(allocateBlock(uint64_t(nameLength) + 1));
    if (!mpName || reader.read(mpName, nameLength + 1) != nameLength + 1 ||
        std::memchr(mpName, 0, nameLength + 1) != mpName + nameLength)
        return false;
    if (labelNum) {
        mpLabels = static_cast<Label*>(allocateBlock(uint64_t(labelNum) * sizeof(Label)));
        if (!mpLabels)
            return false;
        mLabelNum = labelNum;
        for (uint32_t i = 0; i < labelNum; ++i) {
            Label& label = mpLabels[i];
            label.mIndex = reader.readU32();
            label.mHash2 = reader.readU32();
            label.mHash3 = reader.readU32();
            label.mTextOffset = reader.readU32();
            label.mNextCode = reader.readU32();
            label.mpText = nullptr;
            label.mpNext = nullptr;
        }
        for (uint32_t& code : mBucketCode)
            code = reader.readU32();
    }
    if (labelTextSize) {
        mpLabelText = static_cast<char*>(allocateBlock(labelTextSize));
        if (!mpLabelText)
            return false;
        mLabelTextSize = labelTextSize;
        reader.read(mpLabelText, labelTextSize);
    }
    mpMessageText = static_cast<char*>(allocateBlock(messageTextSize));
    if (!mpMessageText)
        return false;
    mMessageTextSize = messageTextSize;
    mMessageNum = messageNum;
    reader.read(mpMessageText, messageTextSize);
    return !reader.hasReadPastEnd();
}

bool rGUIMessage::resolveLabels()
{
    auto decode = [this](uint32_t code, Label** out) {
        if (code == kCodeNone)
            *out = nullptr;
        else if (code == kCodeFirst)
            *out = &mpLabels[0];
        else if (code < mLabelNum)
            *out = &mpLabels[code];
        else
            return false;
        return true;
    };
    for (uint32_t i = 0; i < mLabelNum; ++i) {
        Label& label = mpLabels[i];
        const uint32_t offset = label.mTextOffset;
        if (offset >= mLabelTextSize || !std::memchr(mpLabelText + offset, 0, mLabelTextSize - offset))
            return false;
        label.mpText = mpLabelText + offset;
        if (!decode(label.mNextCode, &label.mpNext))
            return false;
    }
    if (mLabelNum)
        for (uint32_t b = 0; b < kBucketNum; ++b)
            if (!decode(mBucketCode[b], &mpBucket[b]))
                return false;
    return true;
}

bool rGUIMessage::buildMessageTable()
{
    mpMessageTable = static_cast<const char**>(allocateBlock(uint64_t(mMessageNum) * sizeof(const char*)));
    if (!mpMessageTable)
        return false;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < mMessageNum; ++i) {
        const void* end =
            offset < mMessageTextSize ? std::memchr(mpMessageText + offset, 0, mMessageTextSize - offset) : nullptr;
        if (!end)
            return false;
        mpMessageTable[i] = mpMessageText + offset;
        offset = static_cast<uint32_t>(static_cast<const char*>(end) - mpMessageText) + 1;
    }
    return true;
}

bool rGUIMessage::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(mVersion);
    writer.writeU32(mAttribute);
    writer.writeU64(mStamp);
    writer.writeU32(mLabelNum);
    writer.writeU32(mMessageNum);
    writer.writeU32(mLabelTextSize);
    writer.writeU32(mMessageTextSize);
    writer.writeU32(mNameLength);
    if (mpName)
        writer.write(mpName, mNameLength + 1);
    else
        writer.writeU8(0);
    if (mLabelNum) {
        for (uint32_t i = 0; i < mLabelNum; ++i) {
            const Label& label = mpLabels[i];
            writer.writeU32(label.mIndex);
            writer.writeU32(label.mHash2);
            writer.writeU32(label.mHash3);
            writer.writeU32(label.mTextOffset);
            writer.writeU32(label.mNextCode);
        }
        for (uint32_t code : mBucketCode)
            writer.writeU32(code);
    }
    if (mLabelTextSize)
        writer.write(mpLabelText, mLabelTextSize);
    if (mMessageTextSize)
        writer.write(mpMessageText, mMessageTextSize);
    writer.flush();
    return !writer.hasError();
}

const char* rGUIMessage::getMessage(uint32_t n) const
{
    return n < mMessageNum ? mpMessageTable[n] : "";
}

const rGUIMessage::Label* rGUIMessage::findLabel(const char* label) const
{
    if (!label || !mpLabels)
        return nullptr;
    const uint32_t h1 = calcCrc32(label, 0xFFFFFFFF);
    const uint32_t h2 = calcCrc32(label, h1);
    const uint32_t h3 = calcCrc32(label, h2);
    // A chain of a hostile file may loop: no chain is longer than the table.
    const Label* entry = mpBucket[h1 & 0xFF];
    for (uint32_t step = 0; entry && step < mLabelNum; ++step, entry = entry->mpNext)
        if (entry->mHash2 == h2 && entry->mHash3 == h3 &&
            (!(entry->mIndex & kIndexCompare) || std::strcmp(label, entry->mpText) == 0))
            return entry;
    return nullptr;
}

int32_t rGUIMessage::getIndex(const char* label) const
{
    const Label* entry = findLabel(label);
    return entry ? static_cast<int32_t>(entry->mIndex & ~kIndexCompare) : -1;
}
