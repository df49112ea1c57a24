#include "engine/render/shader_system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/core/io/file.h"
#include "engine/core/object/crc32.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/archive.h"
#include "engine/framework/area.h"
#include "engine/framework/area_system.h"
#include "engine/framework/resource_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/input_layout.h"
#include "engine/render/material_null.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "platform/gfx/device.h"

KX_DTI_DEFINE(sShader2, cSystem, 0, 0)

sShader2* sShader2::mpInstance = nullptr;

namespace {

constexpr const char* kPackagePath = "system\\shader\\ShaderPackage";

constexpr const char* kPlatformNames[] = {"DX9", "DX9",       "DX9",  "DX10", "DX101", "DX11", "X360",
                                          "PS3", "Undefined", "VITA", "CAFE", "PS4",   "XB1"};

// The output-encoding functions, in the order of the variant word's numbers.
constexpr const char* kOutputEncodingNames[] = {
    "FOutputEncodeNone",      "FOutputEncodeRCRGB",    "FOutputEncodeRRRGBI",    "FOutputEncodeRRRGB",
    "FOutputEncodeRGBI",      "FOutputEncodeSRGB",     "FOutputEncodeSRGBRCRGB", "FOutputEncodeSRGBRRRGBI",
    "FOutputEncodeSRGBRRRGB", "FOutputEncodeSRGBRGBI", "FOutputEncodeDepth24",   "FOutputEncodeNormal",
    "FOutputEncodeVariance",  "FOutputEncodeZero"};

// At most this many option names of one "ReferenceStates" text.
constexpr uint32_t kMaxReferenceNames = 8;

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

uint32_t nameHash(const std::string& name)
{
    return calcCrc32(name.c_str(), 0xFFFFFFFF) & sShader2::kHashMask;
}

// Areas name their shader archives after the shader system's platform.
const char* areaPlatformName()
{
    return sShader2::mpInstance ? sShader2::mpInstance->getPlatformName(-1)
                                : kPlatformNames[sShader2::kPlatformWithoutRender];
}

[[maybe_unused]] const bool kAreaPlatformRegistered = (cArea::setShaderPlatformNameSource(&areaPlatformName), true);

} // namespace

sShader2::sShader2() : sShader2(kPackagePath, true) {}

sShader2::sShader2(const char* path, bool loadRootCache)
{
    sResource* resources = sResource::mpInstance;
    cResource* package = resources ? resources->getResource(&rShader2::DTI(), path, sResource::FLAG_LOAD_NOW) : nullptr;
    if (!package)
        fatalError("Shader compile failed. %s", path);
    construct(static_cast<rShader2*>(package), loadRootCache);
}

sShader2::sShader2(rShader2* package, bool loadRootCache)
{
    construct(package, loadRootCache);
}

void sShader2::construct(rShader2* package, bool loadRootCache)
{
    mpInstance = this;
    setMultiThreadFlag(true);
    if (sRender::mpInstance)
        mbSRGBEnable = sRender::mpInstance->isSRGB();
    mpShader = package;
    registerPackage(package);
    mpNullMaterial = new nDraw::MaterialNull;
    if (loadRootCache)
        mpCaches[0] = loadShaderCache(nullptr);
    mConflicts.clear();
    mConflictSIDNum = 0;
    mDuplicatedShader = 0;
}

sShader2::~sShader2()
{
    for (rShaderPackage*& cache : mpCaches) {
        if (cache)
            cache->release();
        cache = nullptr;
    }
    releaseDeviceObjects(false);
    releasePrograms(false);
    releaseDefaults();
    delete mpNullMaterial;
    if (mpShader)
        mpShader->release();
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sShader2::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(
        P::initEvent(this, P::TYPE_EVENT, "ClearShader", P::eventFunction<&sShader2::clearShaderEvent>()));
    list->addProperty(KxProperty(this, "mpShader", "resource", &mpShader, KX_PROP_READONLY, 0));
    list->addProperty(P::member<P::TYPE_U32>(this, "mShaderNum", mShaderNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCacheNum", mCacheNum, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_BOOL, &sShader2::getDynamicShaderLoading, &sShader2::setDynamicShaderLoading>(
        this, "mDynamicShaderLoading"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mRequestOptimalShader", mRequestOptimalShader));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTraceHLSLCode", mTraceHLSLCode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTracePreHLSLCode", mTracePreHLSLCode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTracePreAssemblyCode", mTracePreAssemblyCode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUseReferenceShader", mUseReferenceShader));
    list->addProperty(P::member<P::TYPE_U32>(this, "mConflictSIDNum", mConflictSIDNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDuplicatedShader", mDuplicatedShader, KX_PROP_READONLY));
}

uint32_t sShader2::getPlatform()
{
    return sRender::mpInstance ? uint32_t(sRender::mpInstance->getFeatureLevel()) : kPlatformWithoutRender;
}

const char* sShader2::getPlatformName(int32_t platform)
{
    const int64_t p = platform == -1 ? int64_t(getPlatform()) : int64_t(platform);
    if (p < 0 || p >= int64_t(std::size(kPlatformNames)))
        return "Undefined";
    return kPlatformNames[p];
}

const char* sShader2::getTag()
{
    return "rf";
}

// ---- Package ----

const rShader2::Object* sShader2::getObject(uint32_t index) const
{
    return mpShader && index < mObjectNum ? mpShader->getObject(index) : nullptr;
}

void sShader2::registerPackage(rShader2* package)
{
    releaseDefaults();
    mDefaults = {};
    mObjectNum = 0;
    mDescriptors.clear();
    mChildList.clear();
    mSortedIndex.clear();
    if (!package)
        return;
    mObjectNum = std::min<uint32_t>(package->getObjectNum(), kMaxObjects);
    buildObjectIndex();
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        const rShader2::Object& o = *package->getObject(i);
        const uint8_t* desc = o.mDesc.empty() ? nullptr : o.mDesc.data();
        Param& p = mDefaults[i];
        switch (o.getKind()) {
            case rShader2::KIND_CBUFFER:
                p.mValue = reinterpret_cast<uintptr_t>(o.mData.data());
                break;
            case rShader2::KIND_SWITCH:
                p.mValue = reinterpret_cast<uintptr_t>(&o);
                p.mId = i;
                break;
            case rShader2::KIND_SAMPLER:
            case rShader2::KIND_SAMPLER_EX:
                p.mValue = reinterpret_cast<uintptr_t>(
                    new nDraw::SamplerState(o.mDesc.size() >= nDraw::SamplerState::kDescSize ? desc : nullptr));
                break;
            case rShader2::KIND_BLEND:
                p.mValue = reinterpret_cast<uintptr_t>(
                    new nDraw::BlendState(o.mDesc.size() >= nDraw::BlendState::kDescSize ? desc : nullptr));
                break;
            case rShader2::KIND_DEPTHSTENCIL:
                p.mValue = reinterpret_cast<uintptr_t>(new nDraw::DepthStencilState(
                    o.mDesc.size() >= nDraw::DepthStencilState::kDescSize ? desc : nullptr));
                break;
            case rShader2::KIND_RASTERIZER:
                p.mValue = reinterpret_cast<uintptr_t>(
                    new nDraw::RasterizerState(o.mDesc.size() >= nDraw::RasterizerState::kDescSize ? desc : nullptr));
                break;
            case rShader2::KIND_TECHNIQUE:
            case rShader2::KIND_OTHER:
                p.mValue = reinterpret_cast<uintptr_t>(&o);
                break;
            case rShader2::KIND_INPUT_LAYOUT:
                p.mValue = reinterpret_cast<uintptr_t>(
                    new nDraw::InputLayout(o.mElements.data(), uint32_t(o.mElements.size())));
                break;
            default:
                break;
        }
    }
    buildOutputEncodings();
    buildReferenceRecords();
}

void sShader2::releaseDefaults()
{
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        const rShader2::Object* o = getObject(i);
        const uint32_t kind = o ? o->getKind() : 0;
        const bool owned = (kind >= rShader2::KIND_SAMPLER && kind <= rShader2::KIND_RASTERIZER) ||
                           kind == rShader2::KIND_INPUT_LAYOUT || kind == rShader2::KIND_SAMPLER_EX;
        if (owned && mDefaults[i].mValue)
            reinterpret_cast<nDraw::Resource*>(mDefaults[i].mValue)->release();
        mDefaults[i] = {};
    }
}

void sShader2::buildObjectIndex()
{
    mbRebuildIndex = false;
    mDescriptors.assign(mObjectNum, {});
    mChildList.clear();
    // Children of every switch, switches first; pointers are set once the
    // list stops growing.
    std::vector<uint32_t> firstChild(mObjectNum, 0);
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        const rShader2::Object& o = *getObject(i);
        uint32_t switches = 0, others = 0;
        firstChild[i] = uint32_t(mChildList.size());
        if (o.getKind() == rShader2::KIND_SWITCH) {
            for (int pass = 0; pass < 2; ++pass) {
                for (uint16_t child : o.mChildren) {
                    const rShader2::Object* c = child < mObjectNum ? getObject(child) : nullptr;
                    if (!c)
                        continue;
                    const bool isSwitch = c->getKind() == rShader2::KIND_SWITCH;
                    if (isSwitch != (pass == 0))
                        continue;
                    mChildList.push_back(child);
                    ++(isSwitch ? switches : others);
                }
            }
        }
        mDescriptors[i].mWord = nameHash(o.mName) | std::min(switches, 63u) << 20 | std::min(others, 63u) << 26;
    }
    for (uint32_t i = 0; i < mObjectNum; ++i)
        mDescriptors[i].mpChildren = mChildList.data() + firstChild[i];
    mSortedIndex.resize(mObjectNum);
    for (uint32_t i = 0; i < mObjectNum; ++i)
        mSortedIndex[i] = uint16_t(i);
    std::stable_sort(mSortedIndex.begin(), mSortedIndex.end(),
                     [&](uint16_t a, uint16_t b) { return mDescriptors[a].getHash() < mDescriptors[b].getHash(); });
    for (uint32_t k = 1; k < mObjectNum; ++k) {
        const uint16_t a = mSortedIndex[k - 1], b = mSortedIndex[k];
        if (mDescriptors[a].getHash() == mDescriptors[b].getHash())
            fatalError("Shader object id conflict. %s : %s", getObject(a)->mName.c_str(), getObject(b)->mName.c_str());
    }
}

uint32_t sShader2::makeObjectCode(uint32_t index) const
{
    return index < mObjectNum ? mDescriptors[index].getHash() << kHashShift | index : 0;
}

uint32_t sShader2::findObject(uint32_t id) const
{
    const uint32_t hash = id >> kHashShift;
    if (mObjectNum <= 2) {
        for (uint32_t i = 0; i < mObjectNum; ++i) {
            if (mDescriptors[i].getHash() == hash)
                return makeObjectCode(i);
        }
        return 0;
    }
    const auto it = std::lower_bound(mSortedIndex.begin(), mSortedIndex.end(), hash,
                                     [&](uint16_t i, uint32_t h) { return mDescriptors[i].getHash() < h; });
    if (it == mSortedIndex.end() || mDescriptors[*it].getHash() != hash)
        return 0;
    return makeObjectCode(*it);
}

uint32_t sShader2::findObjectByName(const char* name) const
{
    if (!name)
        return 0;
    for (uint32_t i = 1; i < mObjectNum; ++i) {
        if (getObject(i)->mName == name)
            return makeObjectCode(i);
    }
    return 0;
}

uint32_t sShader2::findKindByName(const char* name, uint32_t kind) const
{
    for (uint32_t i = 1; i < mObjectNum; ++i) {
        const rShader2::Object* o = getObject(i);
        if (o->getKind() == kind && equalNoCase(o->mName, name))
            return i;
    }
    return 0;
}

uint32_t sShader2::findConstant(const char* name) const
{
    if (!name)
        return 0;
    const std::string_view text(name);
    const size_t packed = text.find("__packed");
    for (uint32_t i = 0; i < mObjectNum; ++i) {
        const rShader2::Object& o = *getObject(i);
        if (o.getKind() != rShader2::KIND_CBUFFER)
            continue;
        if (packed != std::string_view::npos) {
            std::string_view buffer(o.mName);
            if (!buffer.empty() && buffer[0] == '$')
                buffer.remove_prefix(1);
            const std::string_view digits = text.substr(packed + 8);
            if (buffer != text.substr(0, packed) || digits.empty() || digits.size() > 3 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const uint32_t reg = uint32_t(std::stoul(std::string(digits)));
            for (const rShader2::Member& m : o.mMembers) {
                if ((m.mType & rShader2::kMemberPacked) && (m.mOffset >> 10 & 0xFF) == reg)
                    return (m.mType >> 20 & 0xFF) | 3u << 10 | (reg & 0x3FF) << 12 | i << 22;
            }
            continue;
        }
        for (const rShader2::Member& m : o.mMembers) {
            if (m.mName != text)
                continue;
            const uint32_t rows = (m.mType >> 8 & 0xF), columns = (m.mType >> 4 & 0xF);
            return (m.mType >> 20 & 0xFF) | ((rows - 1) & 3) << 8 | ((columns - 1) & 3) << 10 |
                   (m.mOffset >> 8 & 0x3FF) << 12 | i << 22;
        }
    }
    return 0;
}

void sShader2::buildOutputEncodings()
{
    std::fill(std::begin(mOutputEncodings), std::end(mOutputEncodings), 0u);
    for (uint32_t n = 0; n < std::size(kOutputEncodingNames); ++n)
        mOutputEncodings[n] = findKindByName(kOutputEncodingNames[n], rShader2::KIND_SWITCH);
}

void sShader2::buildReferenceRecords()
{
    mReferenceNum = 0;
    for (uint32_t option = 0; option < mObjectNum; ++option) {
        const rShader2::Object& o = *getObject(option);
        if (o.getKind() != rShader2::KIND_SWITCH)
            continue;
        const rShader2::Annotation* function = nullptr;
        const rShader2::Annotation* states = nullptr;
        for (const rShader2::Annotation& a : o.mAnnotations) {
            if ((a.mType & 0xF) != rShader2::kAnnotationText)
                continue;
            if (equalNoCase(a.mName, "ReferenceFunction"))
                function = &a;
            else if (equalNoCase(a.mName, "ReferenceStates"))
                states = &a;
        }
        if (!function || !states)
            continue;
        const uint32_t sw = findKindByName(function->mText.c_str(), rShader2::KIND_SWITCH);
        if (sw == 0)
            continue;
        const uint32_t switchId = makeObjectCode(sw);
        const Param reference{mDefaults[option].mValue, selectId(switchId, makeObjectCode(option))};
        // Names separated by blanks and commas.
        const std::string& text = states->mText;
        uint32_t names = 0;
        for (size_t at = 0; at < text.size() && names < kMaxReferenceNames;) {
            at = text.find_first_not_of(" \t,", at);
            if (at == std::string::npos)
                break;
            const size_t end = std::min(text.find_first_of(" \t,", at), text.size());
            const std::string name = text.substr(at, end - at);
            at = end;
            ++names;
            const uint32_t listed = findKindByName(name.c_str(), rShader2::KIND_SWITCH);
            if (listed == 0 || mReferenceNum >= kMaxReferenceRecords)
                continue;
            mReferences[mReferenceNum++] = {
                sw, {mDefaults[listed].mValue, selectId(switchId, makeObjectCode(listed))}, reference};
        }
    }
}

void sShader2::setApproximateLighting(bool on)
{
    const uint32_t from = on ? kFullLightingOption : kApproximateLightingOption;
    const uint32_t to = on ? kApproximateLightingOption : kFullLightingOption;
    const uint32_t toHash = on ? kApproximateLightingHash : kFullLightingHash;
    for (uint32_t r = 0; r < mReferenceNum; ++r) {
        ReferenceRecord& record = mReferences[r];
        if ((record.mReference.mId & kIndexMask) != from)
            continue;
        record.mReference.mValue = mDefaults[to].mValue;
        record.mReference.mId = (mDescriptors[record.mSwitch].getHash() ^ toHash) << kHashShift | to;
    }
}

void sShader2::move()
{
    if (mbRebuildIndex)
        buildObjectIndex();
    sArea* areas = sArea::mpInstance;
    if (!areas || areas->getDepth() == 0)
        return;
    cArea* area = areas->getArea(areas->getDepth() - 1);
    if (area && area->mInit)
        switchAreaCache(area);
}

// ---- Device objects ----

void sShader2::completeOpenFrame()
{
    if (sRender* render = sRender::mpInstance) {
        render->flushFrame();
        render->reset();
    }
}

void sShader2::releaseDeviceObjects(bool areaOnly)
{
    auto keep = mDeviceObjects.begin();
    for (DeviceObject& entry : mDeviceObjects) {
        if (areaOnly && !(entry.mKind & kAreaFlag)) {
            *keep++ = entry;
            continue;
        }
        if ((entry.mKind & 0xFFFF) == DEVICE_DECLARATION)
            static_cast<platform::gfx::VertexDeclaration*>(entry.mpObject)->release();
        else
            static_cast<platform::gfx::Shader*>(entry.mpObject)->release();
    }
    mDeviceObjects.erase(keep, mDeviceObjects.end());
    mCacheNum = uint32_t(mDeviceObjects.size());
}

void sShader2::releasePrograms(bool areaOnly)
{
    auto keep = mPrograms.begin();
    for (ProgramEntry& entry : mPrograms) {
        if (areaOnly && !(entry.mKind & kAreaFlag))
            *keep++ = entry;
        else
            nDraw::ShaderProgram::destroy(entry.mpProgram);
    }
    mPrograms.erase(keep, mPrograms.end());
    mProgramIndex.clear();
    for (const ProgramEntry& entry : mPrograms)
        mProgramIndex.emplace(uint64_t(entry.mKey) << 32 | entry.mCheck, entry.mpProgram);
    mShaderNum = uint32_t(mPrograms.size());
}

bool sShader2::splitBlob(std::span<const uint8_t> blob, uint32_t* outHash, std::span<const uint8_t>* outCode)
{
    if (blob.size() < 4)
        return false;
    *outHash = uint32_t(blob[0]) | uint32_t(blob[1]) << 8 | uint32_t(blob[2]) << 16 | uint32_t(blob[3]) << 24;
    *outCode = blob.subspan(4);
    return true;
}

platform::gfx::Shader* sShader2::createVertexShader(std::span<const uint8_t> blob)
{
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    sRender* render = sRender::mpInstance;
    if (!splitBlob(blob, &hash, &code) || !render || !render->getDevice())
        return nullptr;
    platform::gfx::Shader* shader = nullptr;
    sRender::checkResult(render->getDevice()->createVertexShader(code, &shader),
                         "IRender->getDevice()->CreateVertexShader(pcode,&pvs)");
    return shader;
}

platform::gfx::Shader* sShader2::createPixelShader(std::span<const uint8_t> blob)
{
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    sRender* render = sRender::mpInstance;
    if (!splitBlob(blob, &hash, &code) || !render || !render->getDevice())
        return nullptr;
    platform::gfx::Shader* shader = nullptr;
    sRender::checkResult(render->getDevice()->createPixelShader(code, &shader),
                         "IRender->getDevice()->CreatePixelShader(pcode,&pps)");
    return shader;
}

platform::gfx::VertexDeclaration* sShader2::createVertexDeclaration(const uint32_t* layouts)
{
    sRender* render = sRender::mpInstance;
    if (!render || !render->getDevice())
        return nullptr;
    std::vector<platform::gfx::VertexElement> elements;
    for (uint32_t stream = 0; stream < 4; ++stream) {
        const uint32_t slot = layouts[stream] & kIndexMask;
        if (layouts[stream] == 0 || slot >= mObjectNum || getObject(slot)->getKind() != rShader2::KIND_INPUT_LAYOUT)
            continue;
        const auto* layout = reinterpret_cast<const nDraw::InputLayout*>(mDefaults[slot].mValue);
        for (platform::gfx::VertexElement e : layout->getDeclaration()) {
            e.stream = uint16_t(stream);
            elements.push_back(e);
        }
    }
    if (elements.size() > platform::gfx::kMaxDeclElements)
        return nullptr;
    for (size_t i = 0; i < elements.size(); ++i)
        nDraw::InputLayout::setSemantic(elements[i], uint32_t(i));
    elements.push_back(platform::gfx::kDeclEnd);
    platform::gfx::VertexDeclaration* declaration = nullptr;
    sRender::checkResult(render->getDevice()->createVertexDeclaration(elements, &declaration),
                         "IRender->getDevice()->CreateVertexDeclaration(e,&pia)");
    return declaration;
}

platform::gfx::Shader* sShader2::getVertexShader(std::span<const uint8_t> blob, bool area)
{
    return getShader(blob, DEVICE_VERTEX_SHADER | (area ? kAreaFlag : 0), &sShader2::createVertexShader);
}

platform::gfx::Shader* sShader2::getPixelShader(std::span<const uint8_t> blob, bool area)
{
    return getShader(blob, DEVICE_PIXEL_SHADER | (area ? kAreaFlag : 0), &sShader2::createPixelShader);
}

platform::gfx::Shader* sShader2::getShader(std::span<const uint8_t> blob, uint32_t kind,
                                           platform::gfx::Shader* (sShader2::*create)(std::span<const uint8_t>))
{
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    if (!splitBlob(blob, &hash, &code))
        return nullptr;
    for (const DeviceObject& e : mDeviceObjects) {
        if (e.mKind == kind && e.mKey == hash)
            return static_cast<platform::gfx::Shader*>(e.mpObject);
    }
    if (mDeviceObjects.size() >= kMaxDeviceObjects)
        return nullptr;
    platform::gfx::Shader* shader = (this->*create)(blob);
    if (shader) {
        mDeviceObjects.push_back({shader, kind, hash});
        mCacheNum = uint32_t(mDeviceObjects.size());
    }
    return shader;
}

platform::gfx::VertexDeclaration* sShader2::getVertexDeclaration(const uint32_t* layouts,
                                                                 std::span<const uint8_t> vertexBlob, bool area)
{
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    if (!splitBlob(vertexBlob, &hash, &code))
        return nullptr;
    const uint8_t bytes[4] = {uint8_t(hash >> 24), uint8_t(hash >> 16), uint8_t(hash >> 8), uint8_t(hash)};
    const uint32_t key = calcCrc32(std::span<const uint8_t>(bytes), layouts[4]);
    const uint32_t kind = DEVICE_DECLARATION | (area ? kAreaFlag : 0);
    for (const DeviceObject& e : mDeviceObjects) {
        if (e.mKind == kind && e.mKey == key)
            return static_cast<platform::gfx::VertexDeclaration*>(e.mpObject);
    }
    if (mDeviceObjects.size() >= kMaxDeviceObjects)
        return nullptr;
    platform::gfx::VertexDeclaration* declaration = createVertexDeclaration(layouts);
    if (declaration) {
        mDeviceObjects.push_back({declaration, kind, key});
        mCacheNum = uint32_t(mDeviceObjects.size());
    }
    return declaration;
}

bool sShader2::appendProgram(nDraw::ShaderProgram* program, uint32_t key, uint32_t check, bool area)
{
    if (mPrograms.size() >= kMaxPrograms)
        return false;
    mPrograms.push_back({program, DEVICE_PROGRAM | (area ? kAreaFlag : 0), key, check});
    mProgramIndex.emplace(uint64_t(key) << 32 | check, program);
    mShaderNum = uint32_t(mPrograms.size());
    return true;
}

// ---- Caches ----

rShaderPackage* sShader2::loadShaderCache(const char* name)
{
    sResource* resources = sResource::mpInstance;
    if (!resources)
        return nullptr;
    const char* platform = getPlatformName(int32_t(getPlatform()));
    char archivePath[sResource::kMaxPath];
    char cachePath[sResource::kMaxPath];
    if (name) {
        std::snprintf(archivePath, sizeof(archivePath), "sa\\%s\\%s", platform, name);
        std::snprintf(cachePath, sizeof(cachePath), "sc\\%s\\%s", platform, name);
    } else {
        std::snprintf(archivePath, sizeof(archivePath), "sa\\%s\\root", platform);
        std::snprintf(cachePath, sizeof(cachePath), "sc\\%s\\root", platform);
    }
    if (!resources->exists(&rArchive::DTI(), archivePath))
        return nullptr;
    cResource* archive = resources->getResource(&rArchive::DTI(), archivePath, sResource::FLAG_LOAD_NOW);
    auto* cache = static_cast<rShaderPackage*>(
        resources->getResource(&rShaderPackage::DTI(), cachePath, sResource::FLAG_LOAD_NOW));
    if (archive)
        archive->release();
    return cache;
}

void sShader2::setExtraCache(uint32_t slot, rShaderPackage* cache)
{
    if (slot >= kExtraCaches)
        return;
    rShaderPackage*& held = mpCaches[2 + slot];
    if (held == cache)
        return;
    completeOpenFrame();
    if (held)
        held->release();
    held = cache;
    if (cache)
        cache->addRef();
    countCacheConflicts();
}

void sShader2::switchAreaCache(cArea* area)
{
    const char* name = area->getAreaName();
    if (mAreaCacheName == name)
        return;
    completeOpenFrame();
    releaseDeviceObjects(true);
    releasePrograms(true);
    if (sUnit::mpInstance)
        sUnit::mpInstance->flushDrawCommandCache();
    if (mpCaches[1])
        mpCaches[1]->release();
    mpCaches[1] = loadShaderCache(name);
    countCacheConflicts();
    mAreaCacheName.assign(name, std::min<size_t>(std::strlen(name), kAreaNameSize - 1));
}

void sShader2::countCacheConflicts()
{
    mConflictSIDNum = 0;
    mDuplicatedShader = 0;
    mConflicts.clear();
    for (uint32_t a = 0; a < kCacheSlots; ++a) {
        const rShaderPackage* cache = mpCaches[a];
        if (!cache)
            continue;
        for (uint32_t e = 0; e < cache->getNodeNum(); ++e) {
            // Key 0 is never looked up (the placeholder node, unused nodes).
            const rShaderPackage::Node& node = cache->getNode(e);
            if (node.mKey == 0)
                continue;
            for (uint32_t b = 0; b < kCacheSlots; ++b) {
                const rShaderPackage::DataRecord* other =
                    b != a && mpCaches[b] ? mpCaches[b]->findData(node.mKey) : nullptr;
                if (!other)
                    continue;
                if (*other == cache->getData(node.mRecord)) {
                    ++mDuplicatedShader;
                    continue;
                }
                if (mConflicts.size() < kMaxConflicts &&
                    std::find(mConflicts.begin(), mConflicts.end(), node.mKey) == mConflicts.end())
                    mConflicts.push_back(node.mKey);
                ++mConflictSIDNum;
            }
        }
    }
}

void sShader2::clearShader()
{
    sRender* render = sRender::mpInstance;
    if (render && render->isParallelRendering())
        return;
    sResource* resources = sResource::mpInstance;
    // Only below a data root: never a folder the root does not name.
    if (resources && !resources->getRootDirectory().isEmpty()) {
        char folder[KxFile::kMaxPath];
        std::snprintf(folder, sizeof(folder), "%s\\sc\\%s", resources->getRootDirectory().getText(),
                      getPlatformName(int32_t(getPlatform())));
        KxFile::deleteDirectory(folder);
    }
    releaseDeviceObjects(false);
    releasePrograms(false);
}

void sShader2::setDynamicShaderLoading(bool on)
{
    if (on == mDynamicShaderLoading)
        return;
    mDynamicShaderLoading = on;
    releasePrograms(false);
}
