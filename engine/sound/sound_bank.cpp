#include "engine/sound/sound_bank.h"

#include <array>

#include "engine/core/base/random.h"
#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource_system.h"
#include "engine/sound/sound_bytes.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/sound_system.h"

KX_DTI_DEFINE(rSoundBank, cResource, 0, 0)

namespace {
constexpr uint32_t kEntryBase = 4;
// The shortest entry in a file: an empty text and the fixed bytes.
constexpr uint32_t kMinEntryFileSize = 1 + rSoundBank::kEntryFileSize;
} // namespace

uint8_t rSoundBank::Entry::getU8(uint32_t offset) const
{
    return offset >= kEntryBase && offset < kRecordSize ? mBytes[offset - kEntryBase] : 0;
}

uint16_t rSoundBank::Entry::getU16(uint32_t offset) const
{
    return offset >= kEntryBase && offset + 2 <= kRecordSize ? nSoundBytes::le16(mBytes + offset - kEntryBase) : 0;
}

uint32_t rSoundBank::Entry::getU32(uint32_t offset) const
{
    return offset >= kEntryBase && offset + 4 <= kRecordSize ? nSoundBytes::le32(mBytes + offset - kEntryBase) : 0;
}

float rSoundBank::Entry::getF32(uint32_t offset) const
{
    return offset >= kEntryBase && offset + 4 <= kRecordSize ? nSoundBytes::leF32(mBytes + offset - kEntryBase) : 0.0f;
}

rSoundBank::rSoundBank()
{
    setAttr(0x10);
}

rSoundBank::~rSoundBank()
{
    unload();
}

bool rSoundBank::load(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamReader reader(stream, 4096);
    if (reader.readU32() != kMagic || reader.readU32() != kVersion || reader.hasReadPastEnd())
        return false;
    const uint32_t requestNum = reader.readU32();
    const uint32_t entryNum = reader.readU32();
    const uint32_t groupNum = reader.readU32();
    const uint64_t size = stream->getSize();
    const uint64_t needed = uint64_t(requestNum) * kRequestSize + uint64_t(entryNum) * kMinEntryFileSize +
                            uint64_t(groupNum) * kGroupParamSize;
    if (reader.hasReadPastEnd() || reader.tell() > size || needed > size - reader.tell())
        return false;

    std::vector<Request> requests(requestNum);
    for (Request& request : requests) {
        request.mWord0 = reader.readU32();
        request.mWord1 = reader.readU32();
        request.mWord2 = reader.readU32();
        if (uint64_t(request.getFirstEntry()) + request.getEntryNum() > entryNum)
            return false;
    }
    std::vector<Entry> entries(entryNum);
    std::vector<std::array<char, kPathSize>> paths(entryNum);
    for (uint32_t i = 0; i < entryNum; ++i) {
        reader.readString(paths[i].data(), kPathSize);
        reader.read(entries[i].mBytes, kEntryFileSize);
    }
    std::vector<GroupParam> groups(groupNum);
    for (GroupParam& group : groups) {
        group.mGain = reader.readF32();
        group.mKey = reader.readU8();
        group.mReserved = reader.readU8();
        group.mPitch = reader.readS16();
    }
    if (reader.hasReadPastEnd())
        return false;

    unload();
    mRequests = std::move(requests);
    mEntries = std::move(entries);
    mGroups = std::move(groups);
    for (uint32_t i = 0; i < entryNum; ++i) {
        const KxDTI* type = rSoundSource::findSourceType(mEntries[i].getTypeId());
        if (paths[i][0] == '\0' || !type || !sResource::mpInstance)
            continue;
        cResource* resource = sResource::mpInstance->getResource(type, paths[i].data(), sResource::FLAG_LOAD_NOW);
        mEntries[i].mpSource = static_cast<rSoundSource*>(resource);
    }
    return true;
}

bool rSoundBank::afterLoad()
{
    for (Entry& entry : mEntries) {
        if (!entry.mpSource)
            continue;
        if (!entry.mpSource->isLoaded()) {
            entry.mpSource->release();
            entry.mpSource = nullptr;
        } else if (!entry.mpSource->makeResident()) {
            unload();
            return false;
        }
    }
    return true;
}

bool rSoundBank::save(KxStream* stream)
{
    KxStreamWriter writer(stream, 4096, 4096);
    writer.writeU32(kMagic);
    writer.writeU32(kVersion);
    writer.writeU32(getRequestNum());
    writer.writeU32(getEntryNum());
    writer.writeU32(getGroupParamNum());
    for (const Request& request : mRequests) {
        writer.writeU32(request.mWord0);
        writer.writeU32(request.mWord1);
        writer.writeU32(request.mWord2);
    }
    for (const Entry& entry : mEntries) {
        uint32_t typeId = 0;
        if (const rSoundSource* source = entry.mpSource) {
            const KxDTI* type = source->getDTI();
            if (source->getAttr() & ATTR_HAS_NATIVE)
                type = type->getParent();
            typeId = type ? type->getID() : 0;
            writer.writeString(source->getPath());
        } else {
            writer.writeString("");
        }
        writer.writeU32(typeId);
        writer.write(entry.mBytes + 4, kEntryFileSize - 4);
    }
    for (const GroupParam& group : mGroups) {
        writer.writeF32(group.mGain);
        writer.writeU8(group.mKey);
        writer.writeU8(group.mReserved);
        writer.writeS16(group.mPitch);
    }
    writer.flush();
    return !writer.hasError();
}

void rSoundBank::unload()
{
    for (Entry& entry : mEntries) {
        if (entry.mpSource)
            entry.mpSource->release();
        entry.mpSource = nullptr;
    }
    mRequests.clear();
    mEntries.clear();
    mGroups.clear();
}

const rSoundBank::Request* rSoundBank::findRequest(uint32_t number) const
{
    for (const Request& request : mRequests)
        if (request.getNumber() == number)
            return &request;
    return nullptr;
}

int32_t rSoundBank::getEntryIndex(const Entry* entry) const
{
    if (mEntries.empty() || entry < mEntries.data() || entry >= mEntries.data() + mEntries.size())
        return -1;
    return static_cast<int32_t>(entry - mEntries.data());
}

const rSoundBank::GroupParam* rSoundBank::findGroupParam(uint32_t key) const
{
    for (const GroupParam& group : mGroups)
        if (group.mKey == key)
            return &group;
    return nullptr;
}

uint32_t rSoundBank::pickEntries(PickCallback callback, void* context, uint32_t number, uint32_t selector, uint32_t key,
                                 KxRandom& random) const
{
    const Request* request = findRequest(number);
    if (!request)
        return 0;
    const Entry* entries = mEntries.data() + request->getFirstEntry();
    const uint32_t entryNum = request->getEntryNum();
    const bool anySelector = selector == kAnySelector;
    const Entry* excluded = nullptr;
    int64_t remaining = request->getTotalWeight();
    uint32_t r = 0;
    if (remaining != 0) {
        if (!anySelector)
            for (uint32_t i = 0; i < entryNum; ++i)
                if (!entries[i].isSelectorInRange(selector))
                    remaining -= entries[i].getWeight();
        const int32_t last = sSound::mpInstance ? sSound::mpInstance->findRecentPick(this, number) : -1;
        if (last >= 0) {
            sSound::mpInstance->forgetRecentPick(this, number);
            const Entry* entry = getEntry(static_cast<uint32_t>(last));
            if (entry && entry >= entries && entry < entries + entryNum &&
                (entry->isNoRepeat() || request->isNoRepeat()) && (anySelector || entry->isSelectorInRange(selector))) {
                remaining -= entry->getWeight();
                excluded = entry;
            }
        }
        r = remaining > 0 ? random.rand() % static_cast<uint32_t>(remaining) : 0;
    }

    uint32_t started = 0;
    for (uint32_t i = 0; i < entryNum; ++i) {
        const Entry& entry = entries[i];
        if (entry.isLinked())
            continue;
        if ((&entry == excluded && remaining != 0) || (!anySelector && !entry.isSelectorInRange(selector))) {
            r += entry.getWeight();
            continue;
        }
        const uint32_t weight = entry.getWeight();
        if (!entry.isKeyInRange(key) ||
            (weight != 0 && (r < entry.getU16(Entry::WEIGHT_LOW) || r > entry.getU16(Entry::WEIGHT_HIGH))))
            continue;
        if (!callback(&entry, context, started))
            return started;
        ++started;
        if (entry.getLinkGroup() == 0)
            continue;
        for (uint32_t j = 0; j < entryNum; ++j) {
            const Entry& linked = entries[j];
            if (!linked.isLinked() || linked.getLinkGroup() != entry.getLinkGroup())
                continue;
            if (!callback(&linked, context, started))
                break;
            ++started;
        }
    }
    return started;
}
