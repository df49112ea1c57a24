#include "engine/render/shader_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/render/shader_system.h"

KX_DTI_DEFINE(rShaderCache, cResource, 0, 0)

namespace {

uint32_t readU32(const std::vector<uint8_t>& file, uint32_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

uint16_t readU16(const std::vector<uint8_t>& file, uint32_t at)
{
    return uint16_t(file[at] | file[at + 1] << 8);
}

// A name hash turned into the shader system's code; 0 stays 0 when
// allowed, an unknown hash is a failure (false).
bool resolveName(const sShader2& shaders, uint32_t hash, bool allowNone, uint32_t* out)
{
    if (hash == 0) {
        *out = 0;
        return allowNone;
    }
    *out = shaders.findObject(hash);
    return *out != 0;
}

} // namespace

rShaderCache::rShaderCache()
{
    setAttr(16);
}

rShaderCache::~rShaderCache()
{
    unload();
}

const char* rShaderCache::getExtension()
{
    return "sch";
}

void rShaderCache::unload()
{
    mKey = 0;
    mCheck = 0;
    for (std::vector<uint8_t>& blob : mBlob)
        blob.clear();
    std::fill(std::begin(mLayout), std::end(mLayout), 0u);
}

bool rShaderCache::load(KxStream* stream)
{
    unload();
    sShader2* shaders = sShader2::mpInstance;
    if (!stream || !shaders)
        return false;
    const uint32_t base = stream->tell();
    const uint32_t size = stream->getSize() > base ? stream->getSize() - base : 0;
    if (size < kRequestOffset + kRequestFixed || size > kMaxFileSize)
        return false;
    std::vector<uint8_t> file(size);
    if (stream->read(file.data(), size) != size)
        return false;
    if (readU32(file, 0) != kMagic || readU16(file, 4) != kVersion || readU16(file, 6) != kHeaderWord)
        return false;

    uint32_t layout[kLayoutWords] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        if (!resolveName(*shaders, readU32(file, kLayoutOffset + 4 * i), true, &layout[i]))
            return false;
    }
    layout[4] = readU32(file, kSeedOffset);

    std::vector<uint8_t> blobs[kStageCount];
    for (uint32_t s = 0; s < kStageCount; ++s) {
        const uint32_t offset = readU32(file, kBlockSlots + kBlockSlotSize * s);
        if (offset == 0)
            continue;
        if (offset < kRequestOffset || uint64_t(offset) + 4 > size)
            return false;
        const uint32_t length = readU32(file, offset);
        if (uint64_t(offset) + 4 + length > size)
            return false;
        blobs[s].assign(file.begin() + offset + 4, file.begin() + offset + 4 + length);
    }

    // The request the variant was compiled for, with its names resolved.
    const uint32_t r = kRequestOffset;
    sShader2::ShaderRequest request;
    request.mKey = readU32(file, r);
    request.mCheck = readU32(file, r + 4);
    request.mFormat = readU32(file, r + 8);
    request.mSize = readU32(file, r + 12);
    if (request.mFormat != sShader2::ShaderRequest::kFormat ||
        !resolveName(*shaders, readU32(file, r + 16), false, &request.mTechnique))
        return false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!resolveName(*shaders, readU32(file, r + 20 + 4 * i), true, &request.mLayouts[i]))
            return false;
    }
    request.mVariant = readU32(file, r + 36);
    request.mReserved = readU32(file, r + 40);
    request.mPass = readU16(file, r + 44);
    request.mOverrideNum = readU16(file, r + 46);
    const uint32_t recordSize = size - r;
    if (kRequestFixed + 8ull * request.mOverrideNum > recordSize)
        return false;
    for (uint32_t i = 0; i < request.mOverrideNum; ++i) {
        sShader2::ShaderRequest::Override o;
        if (!resolveName(*shaders, readU32(file, r + kRequestFixed + 8 * i), false, &o.mEntry))
            return false;
        o.mValue = readU32(file, r + kRequestFixed + 8 * i + 4);
        const rShader2::Object* object = shaders->getObject(o.mEntry & sShader2::kIndexMask);
        if (!object)
            return false;
        switch (object->getKind()) {
            case rShader2::KIND_CBUFFER:
                // A value block inside the request.
                if (o.mValue >= recordSize)
                    return false;
                break;
            case rShader2::KIND_TEXTURE:
                break;
            case rShader2::KIND_SWITCH:
                if (!resolveName(*shaders, o.mValue, false, &o.mValue))
                    return false;
                break;
            default:
                return false;
        }
        request.mOverrides.push_back(o);
    }
    if (!shaders->isRequestCurrent(request))
        return false;
    uint8_t digest[20];
    shaders->digestRequest(request, shaders->getPlatform(), digest);
    if (std::memcmp(digest, file.data() + kDigestOffset, sizeof(digest)) != 0)
        return false;

    mKey = request.mKey;
    mCheck = request.mCheck;
    for (uint32_t s = 0; s < kStageCount; ++s)
        mBlob[s] = std::move(blobs[s]);
    std::copy(std::begin(layout), std::end(layout), mLayout);
    return true;
}
