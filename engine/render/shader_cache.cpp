#include "engine/render/shader_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/render/file_view.h"
#include "engine/render/shader_system.h"

KX_DTI_DEFINE(rShaderCache, cResource, 0, 0)

namespace {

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
    std::vector<uint8_t> bytes;
    if (!nDraw::FileView::readAll(stream, kMaxFileSize, &bytes) || bytes.size() < kRequestOffset + kRequestFixed)
        return false;
    const nDraw::FileView file(bytes);
    const uint32_t size = file.size();
    if (file.u32(0) != kMagic || file.u16(4) != kVersion || file.u16(6) != kHeaderWord)
        return false;

    uint32_t layout[kLayoutWords] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        if (!resolveName(*shaders, file.u32(kLayoutOffset + 4 * i), true, &layout[i]))
            return false;
    }
    layout[4] = file.u32(kSeedOffset);

    std::vector<uint8_t> blobs[kStageCount];
    for (uint32_t s = 0; s < kStageCount; ++s) {
        const uint32_t offset = file.u32(kBlockSlots + kBlockSlotSize * s);
        if (offset == 0)
            continue;
        if (offset < kRequestOffset || uint64_t(offset) + 4 > size)
            return false;
        const uint32_t length = file.u32(offset);
        if (uint64_t(offset) + 4 + length > size)
            return false;
        const std::span<const uint8_t> blob = file.bytes(offset + 4, length);
        blobs[s].assign(blob.begin(), blob.end());
    }

    // The request the variant was compiled for, with its names resolved.
    const uint32_t r = kRequestOffset;
    sShader2::ShaderRequest request;
    request.mKey = file.u32(r);
    request.mCheck = file.u32(r + 4);
    request.mFormat = file.u32(r + 8);
    request.mSize = file.u32(r + 12);
    if (request.mFormat != sShader2::ShaderRequest::kFormat ||
        !resolveName(*shaders, file.u32(r + 16), false, &request.mTechnique))
        return false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!resolveName(*shaders, file.u32(r + 20 + 4 * i), true, &request.mLayouts[i]))
            return false;
    }
    request.mVariant = file.u32(r + 36);
    request.mReserved = file.u32(r + 40);
    request.mPass = file.u16(r + 44);
    request.mOverrideNum = file.u16(r + 46);
    const uint32_t recordSize = size - r;
    if (kRequestFixed + 8ull * request.mOverrideNum > recordSize)
        return false;
    for (uint32_t i = 0; i < request.mOverrideNum; ++i) {
        sShader2::ShaderRequest::Override o;
        if (!resolveName(*shaders, file.u32(r + kRequestFixed + 8 * i), false, &o.mEntry))
            return false;
        o.mValue = file.u32(r + kRequestFixed + 8 * i + 4);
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
    if (std::memcmp(digest, bytes.data() + kDigestOffset, sizeof(digest)) != 0)
        return false;

    mKey = request.mKey;
    mCheck = request.mCheck;
    for (uint32_t s = 0; s < kStageCount; ++s)
        mBlob[s] = std::move(blobs[s]);
    std::copy(std::begin(layout), std::end(layout), mLayout);
    return true;
}
