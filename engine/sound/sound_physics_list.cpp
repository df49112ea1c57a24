#include "engine/sound/sound_physics_list.h"

#include <algorithm>

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource_system.h"
#include "engine/sound/sound_physics_rigid_body.h"

KX_DTI_DEFINE(rSoundPhysicsList, cResource, 0, 0)

namespace {

constexpr uint32_t kBufferSize = 4096;

} // namespace

rSoundPhysicsList::rSoundPhysicsList()
{
    setAttr(0x10);
    std::fill(std::begin(mTableIndex), std::end(mTableIndex), -1);
}

rSoundPhysicsList::~rSoundPhysicsList()
{
    reset();
}

void rSoundPhysicsList::reset()
{
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mEntries[i].mpTable)
            mEntries[i].mpTable->release();
        mEntries[i] = Entry{};
    }
    mCount = 0;
    std::fill(std::begin(mTableIndex), std::end(mTableIndex), -1);
}

bool rSoundPhysicsList::load(KxStream* stream)
{
    if (!stream || stream->getSize() == 0)
        return false;
    reset();
    KxStreamReader reader(stream, kBufferSize);
    mMagic = reader.readU32();
    mVersion = reader.readU32();
    const uint32_t count = reader.readU32();
    mReserved = reader.readU32();
    if (reader.hasReadPastEnd() || mMagic != kMagic || mVersion != kVersion || count > kTableNum)
        return false;
    for (int32_t& index : mTableIndex)
        index = static_cast<int32_t>(reader.readU32());
    char path[kPathSize];
    for (uint32_t i = 0; i < count && !reader.hasReadPastEnd(); ++i) {
        reader.readString(path, kPathSize);
        if (reader.hasReadPastEnd())
            break;
        cResource* table = sResource::mpInstance ? sResource::mpInstance->getResource(&rSoundPhysicsRigidBody::DTI(),
                                                                                      path, sResource::FLAG_LOAD_NOW)
                                                 : nullptr;
        // The list holds the reference the lookup took.
        mEntries[i] = {static_cast<rSoundPhysicsRigidBody*>(table), static_cast<int32_t>(i), Flags{}};
        mCount = i + 1;
    }
    return !reader.hasReadPastEnd();
}

bool rSoundPhysicsList::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, kBufferSize, 0);
    writer.writeU32(mMagic);
    writer.writeU32(mVersion);
    writer.writeU32(mCount);
    writer.writeU32(mReserved);
    for (int32_t index : mTableIndex)
        writer.writeU32(static_cast<uint32_t>(index));
    for (uint32_t i = 0; i < mCount; ++i)
        writer.writeString(mEntries[i].mpTable ? mEntries[i].mpTable->getPath() : "");
    writer.flush();
    return !writer.hasError();
}

bool rSoundPhysicsList::addEntry(rSoundPhysicsRigidBody* table, int32_t soundIndex, const Flags& flags)
{
    if (mCount >= kTableNum)
        return false;
    if (table)
        table->addRef();
    mEntries[mCount++] = {table, soundIndex, flags};
    return true;
}

bool rSoundPhysicsList::setTableIndex(int32_t material, int32_t index)
{
    if (material < -1 || material >= static_cast<int32_t>(kTableNum) - 1)
        return false;
    mTableIndex[material + 1] = index;
    return true;
}

int32_t rSoundPhysicsList::getTableIndex(int32_t material) const
{
    if (material < -1 || material >= static_cast<int32_t>(kTableNum) - 1)
        return -1;
    return mTableIndex[material + 1];
}

int32_t rSoundPhysicsList::findEntry(int32_t soundIndex, Flags* outFlags) const
{
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mEntries[i].mSoundIndex == soundIndex) {
            if (outFlags)
                *outFlags = mEntries[i].mFlags;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
