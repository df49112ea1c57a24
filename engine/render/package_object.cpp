#include "engine/render/package_object.h"

#include <algorithm>
#include <cstring>

#include "engine/core/object/crc32.h"
#include "engine/render/draw.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"

namespace nDraw {

namespace {

uint32_t slotOf(uint32_t code)
{
    return code & sShader2::kIndexMask;
}

} // namespace

uint32_t findPackageObject(const char* name)
{
    const sShader2* shaders = sShader2::mpInstance;
    return shaders ? shaders->findObject(calcCrc32(name, 0xFFFFFFFF) << sShader2::kHashShift) : 0;
}

void switchOn(cDraw* draw, const char* const (&setting)[2])
{
    const uint32_t slot = findPackageObject(setting[0]), option = findPackageObject(setting[1]);
    if (slot && option)
        draw->setRuleSlot(slotOf(slot), slotOf(option));
}

void switchOff(cDraw* draw, const char* const (&setting)[2])
{
    if (const uint32_t slot = findPackageObject(setting[0]))
        draw->setRuleSlot(slotOf(slot), slotOf(slot));
}

float* newPackageBlock(cDraw* draw, const char* name, uint32_t* outWords)
{
    const uint32_t code = findPackageObject(name);
    const rShader2::Object* o = code ? sShader2::mpInstance->getObject(slotOf(code)) : nullptr;
    if (!o || o->getKind() != rShader2::KIND_CBUFFER)
        return nullptr;
    const uint32_t words = std::max<uint32_t>(uint32_t(o->mData.size()), 1);
    auto* block = static_cast<float*>(draw->allocBlock((words * 4 + 15) & ~15u));
    if (!block)
        return nullptr;
    std::memset(block, 0, words * 4);
    std::memcpy(block, o->mData.data(), o->mData.size() * 4);
    draw->setParam(slotOf(code), reinterpret_cast<uintptr_t>(block), draw->getParam(slotOf(code)).mId);
    if (outWords)
        *outWords = words;
    return block;
}

void bindPackageTexture(cDraw* draw, const char* name, Texture* texture)
{
    if (const uint32_t code = findPackageObject(name))
        sScene::bindTexture(draw, slotOf(code), texture, code & ~sShader2::kIndexMask);
}

} // namespace nDraw
