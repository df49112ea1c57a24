#include "engine/render/shader_package.h"

#include "engine/render/shader_program.h"

KX_DTI_DEFINE(rShaderPackage, cResource, 0, 0)

rShaderPackage::rShaderPackage() = default;

rShaderPackage::~rShaderPackage()
{
    for (nDraw::ShaderProgram* program : mPrograms)
        nDraw::ShaderProgram::destroy(program);
}

bool rShaderPackage::addProgram(uint32_t key, uint32_t check, nDraw::ShaderProgram* program, DataRecord data)
{
    if (findProgram(key, check))
        return false;
    uint32_t& head = mBuckets[key % kBucketCount];
    mEntries.push_back({key, check, head, uint32_t(mPrograms.size()), std::move(data)});
    head = uint32_t(mEntries.size());
    mPrograms.push_back(program);
    return true;
}

nDraw::ShaderProgram* rShaderPackage::findProgram(uint32_t key, uint32_t check) const
{
    for (uint32_t e = mBuckets[key % kBucketCount]; e != 0; e = mEntries[e - 1].mNext) {
        const Entry& entry = mEntries[e - 1];
        if (entry.mKey == key && entry.mCheck == check)
            return mPrograms[entry.mProgram];
    }
    return nullptr;
}

const rShaderPackage::DataRecord* rShaderPackage::findData(uint32_t key) const
{
    for (uint32_t e = mBuckets[key % kBucketCount]; e != 0; e = mEntries[e - 1].mNext) {
        if (mEntries[e - 1].mKey == key)
            return &mEntries[e - 1].mData;
    }
    return nullptr;
}
