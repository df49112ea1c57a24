// The shader system's variants: the key of a technique pass under a draw's
// parameters, the lookup of its program in the caches with the reference
// and fallback retries and dynamic loading, programs built from compiled
// blobs, and shader requests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/core/io/cipher.h"
#include "engine/core/object/crc32.h"
#include "engine/framework/resource_system.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/shader_code.h"

namespace {

using Stage = rShader2::Stage;

// Stage orders of the key walk and of the request's overrides.
constexpr Stage kKeyStages[] = {rShader2::STAGE_VERTEX,   rShader2::STAGE_HULL,  rShader2::STAGE_DOMAIN,
                                rShader2::STAGE_GEOMETRY, rShader2::STAGE_PIXEL, rShader2::STAGE_SIXTH};
constexpr Stage kRequestStages[] = {rShader2::STAGE_PIXEL,    rShader2::STAGE_HULL,   rShader2::STAGE_DOMAIN,
                                    rShader2::STAGE_GEOMETRY, rShader2::STAGE_VERTEX, rShader2::STAGE_SIXTH};
// Nested switches deeper than this are a damaged package: the pass has no
// key rather than an endless walk.
constexpr uint32_t kMaxSwitchDepth = 64;
constexpr uint32_t kHighBits = ~sShader2::kIndexMask;

bool startsWithUnderscores(const std::string& name)
{
    return name.size() >= 2 && name[0] == '_' && name[1] == '_';
}

} // namespace

const rShader2::Pass* sShader2::findPass(uint32_t technique, uint32_t pass, bool* outArea) const
{
    const rShader2::Object* t = getObject(technique & kIndexMask);
    if (technique == 0 || !t || t->getKind() != rShader2::KIND_TECHNIQUE || pass >= t->mPasses.size())
        return nullptr;
    if (outArea)
        *outArea = (t->mFlags & rShader2::kTechniqueAreaLocal) != 0;
    return &t->mPasses[pass];
}

void sShader2::walkKey(uint32_t object, const ParamTable& params, std::vector<uint32_t>& words, uint32_t depth) const
{
    if (depth > kMaxSwitchDepth || words.size() > kMaxKeyWords || object >= mObjectNum) {
        words.resize(kMaxKeyWords + 1);
        return;
    }
    const Descriptor& d = mDescriptors[object];
    for (uint32_t c = 0; c < d.getSwitchNum(); ++c) {
        const uint32_t id = params[d.mpChildren[c]].mId;
        if (id > kIndexMask)
            words.push_back(id & kHighBits);
        walkKey(id & kIndexMask, params, words, depth + 1);
    }
    for (uint32_t c = 0; c < d.getOtherNum(); ++c) {
        const uint32_t id = params[d.mpChildren[d.getSwitchNum() + c]].mId;
        if (id != 0)
            words.push_back(id);
    }
}

bool sShader2::makeKeyWords(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts,
                            uint32_t variant, std::vector<uint32_t>& out) const
{
    out.clear();
    const rShader2::Pass* p = findPass(technique, pass, nullptr);
    if (!p)
        return false;
    for (uint32_t s = 0; s < 4; ++s) {
        if (layouts[s] != 0)
            out.push_back((layouts[s] & kHighBits) | s);
    }
    out.push_back(variant);
    for (Stage stage : kKeyStages) {
        const uint32_t function = p->mFunction[stage];
        if (function == 0)
            continue;
        if (function > kIndexMask)
            out.push_back(function & kHighBits);
        walkKey(function & kIndexMask, params, out, 0);
    }
    return out.size() <= kMaxKeyWords;
}

uint32_t sShader2::hashKeyWords(std::span<const uint32_t> words)
{
    uint32_t hash = 0x811C9DC5;
    for (uint32_t w : words) {
        w ^= 0x14DA14DA;
        for (int b = 0; b < 4; ++b) {
            hash *= 16777619u;
            hash ^= (w >> (8 * b)) & 0xFF;
        }
    }
    return hash;
}

uint32_t sShader2::checkKeyWords(std::span<const uint32_t> words)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t w : words) {
        const uint8_t bytes[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
        crc = calcCrc32(std::span<const uint8_t>(bytes), crc);
    }
    return crc;
}

uint32_t sShader2::makeShaderKey(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts,
                                 uint32_t variant, uint32_t* outCheck) const
{
    uint32_t key = 0, check = 0;
    keyOf(technique, pass, params, layouts, variant, &key, &check);
    if (outCheck)
        *outCheck = check;
    return key;
}

nDraw::ShaderProgram* sShader2::findProgram(uint32_t key, uint32_t check) const
{
    for (const rShaderPackage* cache : mpCaches) {
        if (nDraw::ShaderProgram* program = cache ? cache->findShader(key, check) : nullptr)
            return program;
    }
    return nullptr;
}

void sShader2::applyReferenceStates(ParamTable& params, std::vector<SavedParam>& saved) const
{
    saved.clear();
    for (uint32_t r = 0; r < mReferenceNum; ++r) {
        const ReferenceRecord& record = mReferences[r];
        if (params[record.mSwitch].mId != record.mOption.mId)
            continue;
        const bool replaced =
            std::any_of(saved.begin(), saved.end(), [&](const SavedParam& s) { return s.mSlot == record.mSwitch; });
        if (replaced)
            continue;
        saved.push_back({record.mSwitch, params[record.mSwitch]});
        params[record.mSwitch] = record.mReference;
    }
}

void sShader2::restoreReferenceStates(ParamTable& params, const std::vector<SavedParam>& saved)
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        params[it->mSlot] = it->mParam;
}

bool sShader2::keyOf(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts,
                     uint32_t variant, uint32_t* outKey, uint32_t* outCheck) const
{
    std::vector<uint32_t> words;
    words.reserve(kMaxKeyWords + 1);
    if (!makeKeyWords(technique, pass, params, layouts, variant, words))
        return false;
    *outKey = hashKeyWords(words);
    *outCheck = checkKeyWords(words);
    return true;
}

nDraw::ShaderProgram* sShader2::findReference(uint32_t technique, uint32_t pass, ParamTable& params,
                                              const uint32_t* layouts, uint32_t variant, uint32_t key,
                                              uint32_t check) const
{
    if (!mUseReferenceShader || mReferenceNum == 0)
        return nullptr;
    std::vector<SavedParam> saved;
    applyReferenceStates(params, saved);
    uint32_t refKey = 0, refCheck = 0;
    const bool made = keyOf(technique, pass, params, layouts, variant, &refKey, &refCheck);
    restoreReferenceStates(params, saved);
    if (!made || (refKey == key && refCheck == check))
        return nullptr;
    return findProgram(refKey, refCheck);
}

nDraw::ShaderProgram* sShader2::findShader(uint32_t technique, uint32_t pass, ParamTable& params,
                                           const uint32_t* layouts, uint32_t variant, uint32_t fallback)
{
    uint32_t key = 0, check = 0;
    if (!keyOf(technique, pass, params, layouts, variant, &key, &check))
        return nullptr;
    if (nDraw::ShaderProgram* program = findProgram(key, check))
        return program;
    if (nDraw::ShaderProgram* program = findReference(technique, pass, params, layouts, variant, key, check))
        return program;
    if (fallback != 0) {
        uint32_t fallbackKey = 0, fallbackCheck = 0;
        if (keyOf(fallback, 0, params, layouts, variant, &fallbackKey, &fallbackCheck)) {
            if (nDraw::ShaderProgram* program = findProgram(fallbackKey, fallbackCheck))
                return program;
            if (mDynamicShaderLoading)
                return loadDynamic(fallback, fallbackKey, fallbackCheck);
        }
        return nullptr;
    }
    return mDynamicShaderLoading ? loadDynamic(technique, key, check) : nullptr;
}

nDraw::ShaderProgram* sShader2::loadDynamic(uint32_t technique, uint32_t key, uint32_t check)
{
    bool area = false;
    findPass(technique, 0, &area);
    char path[sResource::kMaxPath];
    std::snprintf(path, sizeof(path), "sc\\%s\\%s\\%08x%08x", getPlatformName(int32_t(getPlatform())),
                  area && !mAreaCacheName.empty() ? mAreaCacheName.c_str() : "root", check, key);
    lock();
    nDraw::ShaderProgram* program = findProgram(key, check);
    // Variants loaded before live in the program table, read under the lock.
    if (!program) {
        const auto it = mProgramIndex.find(uint64_t(key) << 32 | check);
        program = it != mProgramIndex.end() ? it->second : nullptr;
    }
    sResource* resources = sResource::mpInstance;
    if (!program && resources && resources->exists(&rShaderCache::DTI(), path)) {
        auto* cache =
            static_cast<rShaderCache*>(resources->getResource(&rShaderCache::DTI(), path, sResource::FLAG_LOAD_NOW));
        if (cache) {
            while (!cache->isFinished())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (cache->isLoaded())
                program = createProgram(key, check, cache->mBlob[rShader2::STAGE_VERTEX],
                                        cache->mBlob[rShader2::STAGE_PIXEL], cache->mLayout, area);
            cache->release();
        }
    }
    unlock();
    return program;
}

nDraw::ShaderProgram* sShader2::createProgram(uint32_t key, uint32_t check, std::span<const uint8_t> vertexBlob,
                                              std::span<const uint8_t> pixelBlob, const uint32_t* layoutBlock,
                                              bool area)
{
    std::vector<uint32_t> words, objects;
    uint32_t vertexHeader = 0, pixelHeader = 0, outputs = 0;
    // Bindings first: a malformed blob never reaches the device.
    if (buildBindings(vertexBlob, objects, &vertexHeader, words, nullptr) < 0 ||
        buildBindings(pixelBlob, objects, &pixelHeader, words, &outputs) < 0)
        return nullptr;
    if (mPrograms.size() >= kMaxPrograms)
        return nullptr;
    platform::gfx::Shader* vs = getVertexShader(vertexBlob, area);
    platform::gfx::Shader* ps = getPixelShader(pixelBlob, area);
    platform::gfx::VertexDeclaration* declaration = getVertexDeclaration(layoutBlock, vertexBlob, area);
    if (!vs || !ps || !declaration)
        return nullptr;
    nDraw::ShaderProgram* program = nDraw::ShaderProgram::create(words, objects);
    if (!program)
        return nullptr;
    program->mOutputs = outputs;
    program->mVertexHeader = vertexHeader;
    program->mPixelHeader = pixelHeader;
    program->mpVertexShader = vs;
    program->mpPixelShader = ps;
    program->mpDeclaration = declaration;
    appendProgram(program, key, check, area);
    return program;
}

int32_t sShader2::buildBindings(std::span<const uint8_t> blob, std::vector<uint32_t>& objects, uint32_t* outHeader,
                                std::vector<uint32_t>& words, uint32_t* outOutputs)
{
    using platform::gfx::RegisterSet;
    using P = nDraw::ShaderProgram;
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    platform::gfx::ShaderReflection reflection;
    if (!splitBlob(blob, &hash, &code) || !platform::gfx::reflectShader(code, reflection))
        return -1;
    bool overflow = false;
    // The object's position in the list, appended once.
    auto position = [&](uint32_t index, uint32_t limit) -> uint32_t {
        auto it = std::find(objects.begin(), objects.end(), index);
        uint32_t at = uint32_t(it - objects.begin());
        if (it == objects.end()) {
            if (objects.size() >= kMaxProgramObjects) {
                overflow = true;
                return 0;
            }
            objects.push_back(index);
        }
        if (at > limit)
            overflow = true;
        return at;
    };
    auto push = [&](uint32_t word) {
        if (words.size() >= kMaxBindingWords)
            overflow = true;
        else
            words.push_back(word);
    };
    const size_t first = words.size();
    uint32_t counts[5] = {}; // samplers, float, integer, boolean, texture size
    auto isConvert = [](const platform::gfx::ShaderConstant& c) {
        return c.type == platform::gfx::ParameterType::Bool || c.type == platform::gfx::ParameterType::Int;
    };
    // Pass 1: the constant buffers of every constant.
    for (const platform::gfx::ShaderConstant& c : reflection.constants) {
        if (c.registerSet == RegisterSet::Sampler || startsWithUnderscores(c.name))
            continue;
        if (const uint32_t member = findConstant(c.name.c_str()))
            position(member >> 22, P::kBufferMask);
    }
    // The index of the object of that name when it is a texture (or a
    // sampler state), else 0: submission reads the value as that kind.
    auto objectOfKind = [&](const std::string& name, bool sampler) -> uint32_t {
        const uint32_t index = name.empty() ? 0 : findObjectByName(name.c_str()) & kIndexMask;
        const uint32_t kind = index ? getObject(index)->getKind() : rShader2::KIND_CBUFFER;
        const bool fits = sampler ? kind == rShader2::KIND_SAMPLER || kind == rShader2::KIND_SAMPLER_EX
                                  : kind == rShader2::KIND_TEXTURE;
        return fits ? index : 0;
    };
    // Pass 2: samplers, "<texture>__<sampler state>" with anything after a
    // "+" ignored. A part not named, missing or of another kind is bound
    // as no object.
    static_assert(kMaxProgramObjects <= P::kNoObject && P::kNoObject <= P::kSamplerTextureMask &&
                  P::kNoObject <= P::kSamplerStateMask);
    for (const platform::gfx::ShaderConstant& c : reflection.constants) {
        if (c.registerSet != RegisterSet::Sampler || startsWithUnderscores(c.name))
            continue;
        const std::string name = c.name.substr(0, c.name.find('+'));
        const size_t split = name.find("__");
        const uint32_t texture = objectOfKind(name.substr(0, split), false);
        const uint32_t state = objectOfKind(split == std::string::npos ? std::string() : name.substr(split + 2), true);
        const uint32_t t = texture ? position(texture, P::kSamplerTextureMask) : P::kNoObject;
        const uint32_t s = state ? position(state, P::kSamplerStateMask) : P::kNoObject;
        push((c.registerIndex & P::kSamplerRegisterMask) | t << P::kSamplerTextureShift | s << P::kSamplerStateShift);
        ++counts[0];
    }
    // Passes 3-5: float, integer and boolean constants.
    constexpr RegisterSet kSets[] = {RegisterSet::Float4, RegisterSet::Int4, RegisterSet::Bool};
    for (uint32_t k = 0; k < 3; ++k) {
        for (const platform::gfx::ShaderConstant& c : reflection.constants) {
            if (c.registerSet != kSets[k] || startsWithUnderscores(c.name))
                continue;
            const uint32_t member = findConstant(c.name.c_str());
            if (member == 0)
                continue;
            const uint32_t buffer = position(member >> 22, P::kBufferMask);
            if (c.registerIndex > P::kRegisterMask || c.registerCount > P::kCountMask)
                overflow = true;
            push((isConvert(c) ? P::kConvertBit : 0) | buffer << P::kBufferShift |
                 (member >> 12 & P::kOffsetMask) << P::kOffsetShift |
                 (c.registerIndex & P::kRegisterMask) << P::kRegisterShift |
                 (c.registerCount & P::kCountMask) << P::kCountShift);
            ++counts[1 + k];
        }
    }
    // Pass 6: "__<texture>__size" and "__<texture>__invsize".
    for (const platform::gfx::ShaderConstant& c : reflection.constants) {
        if (c.registerSet != RegisterSet::Float4 || !startsWithUnderscores(c.name))
            continue;
        const std::string rest = c.name.substr(2);
        const size_t split = rest.find("__");
        const std::string suffix = split == std::string::npos ? std::string() : rest.substr(split + 2);
        const uint32_t kind = suffix == "size" ? P::kSizeKindSize : suffix == "invsize" ? P::kSizeKindInverse : 0;
        if (kind == 0)
            continue;
        // Without a texture there is no size to send.
        const uint32_t texture = objectOfKind(rest.substr(0, split), false);
        if (texture == 0)
            continue;
        const uint32_t t = position(texture, P::kSizeTextureMask);
        if (c.registerIndex > P::kRegisterMask || c.registerCount > P::kCountMask)
            overflow = true;
        push((isConvert(c) ? P::kConvertBit : 0) | t << P::kSizeTextureShift | kind << P::kSizeKindShift |
             (c.registerIndex & P::kRegisterMask) << P::kRegisterShift |
             (c.registerCount & P::kCountMask) << P::kCountShift);
        ++counts[4];
    }
    const uint32_t total = uint32_t(words.size() - first);
    if (overflow || total > P::kTotalMask || counts[0] > P::kSamplerMask || counts[1] > P::kFloatMask ||
        counts[2] > P::kIntMask || counts[3] > P::kBoolMask || counts[4] > P::kSizeMask)
        return -1;
    *outHeader = total | counts[0] << P::kSamplerShift | counts[1] << P::kFloatShift | counts[2] << P::kIntShift |
                 counts[3] << P::kBoolShift | counts[4] << P::kSizeShift;
    if (outOutputs)
        *outOutputs = (reflection.colorOutputs & 0xFF) | (reflection.depthOutput ? P::kDepthOutput : 0);
    return int32_t(total);
}

// ---- Requests ----

void sShader2::walkOverrides(uint32_t object, const ParamTable& params, std::vector<ShaderRequest::Override>& out,
                             std::vector<bool>& seen, uint32_t depth) const
{
    if (depth > kMaxSwitchDepth || object >= mObjectNum)
        return;
    const Descriptor& d = mDescriptors[object];
    for (uint32_t c = 0; c < d.getSwitchNum(); ++c) {
        const uint32_t child = d.mpChildren[c];
        const uint32_t option = params[child].mId & kIndexMask;
        if (option != child && !seen[child] && option < mObjectNum) {
            seen[child] = true;
            out.push_back({makeObjectCode(child), makeObjectCode(option)});
        }
        walkOverrides(option, params, out, seen, depth + 1);
    }
    for (uint32_t c = 0; c < d.getOtherNum(); ++c) {
        const uint32_t child = d.mpChildren[d.getSwitchNum() + c];
        if (getObject(child)->getKind() == rShader2::KIND_TEXTURE && params[child].mId != 0 && !seen[child]) {
            seen[child] = true;
            out.push_back({makeObjectCode(child), params[child].mId});
        }
    }
}

sShader2::ShaderRequest sShader2::createRequest(uint32_t key, uint32_t check, uint32_t technique, uint32_t pass,
                                                const ParamTable& params, const uint32_t* layouts,
                                                uint32_t variant) const
{
    ShaderRequest r;
    r.mKey = key;
    r.mCheck = check;
    r.mTechnique = technique;
    std::copy(layouts, layouts + 4, r.mLayouts);
    r.mVariant = variant;
    r.mPass = uint16_t(pass);
    if (const rShader2::Pass* p = findPass(technique, pass, nullptr)) {
        std::vector<bool> seen(mObjectNum, false);
        for (Stage stage : kRequestStages) {
            if (p->mFunction[stage] != 0)
                walkOverrides(p->mFunction[stage] & kIndexMask, params, r.mOverrides, seen, 0);
        }
    }
    r.mOverrideNum = uint16_t(r.mOverrides.size());
    r.mSize = ShaderRequest::kFixedSize + 8 * uint32_t(r.mOverrides.size());
    return r;
}

void sShader2::applyOverrides(const ShaderRequest& request, ParamTable& table) const
{
    for (const ShaderRequest::Override& o : request.mOverrides) {
        const uint32_t slot = o.mEntry & kIndexMask;
        const rShader2::Object* object = getObject(slot);
        if (!object)
            continue;
        if (object->getKind() == rShader2::KIND_TEXTURE) {
            table[slot].mId = o.mValue;
        } else if (object->getKind() == rShader2::KIND_SWITCH && (o.mValue & kIndexMask) < mObjectNum) {
            table[slot].mValue = mDefaults[o.mValue & kIndexMask].mValue;
            table[slot].mId = selectId(o.mEntry, o.mValue);
        }
    }
}

bool sShader2::isRequestCurrent(const ShaderRequest& request) const
{
    for (uint32_t layout : request.mLayouts) {
        if (layout != 0 && ((layout & kIndexMask) >= mObjectNum || mDefaults[layout & kIndexMask].mValue == 0))
            return false;
    }
    if (!findPass(request.mTechnique, request.mPass, nullptr))
        return false;
    auto table = std::make_unique<ParamTable>(mDefaults);
    applyOverrides(request, *table);
    uint32_t key = 0, check = 0;
    return keyOf(request.mTechnique, request.mPass, *table, request.mLayouts, request.mVariant, &key, &check) &&
           key == request.mKey && check == request.mCheck;
}

KxString sShader2::formatShaderKey(const ShaderRequest& r, const char* cacheName) const
{
    const rShader2::Object* technique = getObject(r.mTechnique & kIndexMask);
    std::string text(512, '\0');
    int n = std::snprintf(text.data(), text.size(),
                          "[SHADERKEY]:%s\\%s:%08x%08x-%04x-%04x-%04x:%s-%d:%08x-%08x-%08x-%08x:%08x",
                          const_cast<sShader2*>(this)->getPlatformName(-1), cacheName ? cacheName : "", r.mCheck,
                          r.mKey, r.mFormat, r.mSize, uint32_t(r.mOverrideNum),
                          technique ? technique->mName.c_str() : "", int(r.mPass), r.mLayouts[0] & kHighBits,
                          r.mLayouts[1] & kHighBits, r.mLayouts[2] & kHighBits, r.mLayouts[3] & kHighBits, r.mVariant);
    text.resize(size_t(std::max(n, 0)));
    for (const ShaderRequest::Override& o : r.mOverrides) {
        const rShader2::Object* object = getObject(o.mEntry & kIndexMask);
        const bool texture = object && object->getKind() == rShader2::KIND_TEXTURE;
        char part[24];
        std::snprintf(part, sizeof(part), ":%08x-%08x", o.mEntry & kHighBits,
                      texture ? o.mValue : o.mValue & kHighBits);
        text += part;
    }
    return KxString(text.c_str());
}

void sShader2::walkContent(uint32_t object, const ParamTable& params, std::vector<uint32_t>& words,
                           uint32_t depth) const
{
    if (depth > kMaxSwitchDepth || object >= mObjectNum || object == 0)
        return;
    const Descriptor& d = mDescriptors[object];
    for (uint32_t c = 0; c < d.getSwitchNum(); ++c)
        walkContent(params[d.mpChildren[c]].mId & kIndexMask, params, words, depth + 1);
    words.push_back(getObject(object)->mContent);
}

void sShader2::digestRequest(const ShaderRequest& request, uint32_t platform, uint8_t (&out)[20]) const
{
    auto table = std::make_unique<ParamTable>(mDefaults);
    applyOverrides(request, *table);
    std::vector<uint32_t> words;
    for (uint32_t n = 0; n < 8; ++n) {
        const uint32_t encoding = request.mVariant >> (4 * n) & 0xF;
        if (encoding != 0)
            walkContent(mOutputEncodings[encoding], *table, words, 0);
    }
    for (const char* name : {"CBHDRFactor", "CBScreen", "CBROPTest"})
        walkContent(findKindByName(name, rShader2::KIND_CBUFFER), *table, words, 0);
    if (const rShader2::Pass* p = findPass(request.mTechnique, request.mPass, nullptr)) {
        auto stage = [&](Stage s) { walkContent(p->mFunction[s] & kIndexMask, *table, words, 0); };
        stage(rShader2::STAGE_VERTEX);
        if (platform == 5) {
            stage(rShader2::STAGE_HULL);
            stage(rShader2::STAGE_DOMAIN);
        }
        if (platform >= 3 && platform <= 5) {
            stage(rShader2::STAGE_GEOMETRY);
            stage(rShader2::STAGE_SIXTH);
        }
        if (platform == 11 || platform == 12) {
            stage(rShader2::STAGE_HULL);
            stage(rShader2::STAGE_DOMAIN);
            stage(rShader2::STAGE_GEOMETRY);
            stage(rShader2::STAGE_SIXTH);
        }
        stage(rShader2::STAGE_PIXEL);
        for (uint32_t layout : request.mLayouts)
            walkContent(layout & kIndexMask, *table, words, 0);
        stage(rShader2::STAGE_VERTEX);
        stage(rShader2::STAGE_PIXEL);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (uint32_t w : words) {
        // Byte-swapped: the digest reads each word most significant first.
        bytes.push_back(uint8_t(w >> 24));
        bytes.push_back(uint8_t(w >> 16));
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    KxCipher::digest(bytes.data(), uint32_t(bytes.size()), out);
}
