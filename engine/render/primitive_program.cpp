// The program inputs of the primitive shaders: each role is a switch of
// the package whose numbered options ("<switch><n>") the batch, slice and
// model set-ups select; option 0 is the switch's own default.
#include <string>

#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/shader_system.h"

namespace {

struct Role {
    const char* mName;
    uint32_t mOptions;
};

constexpr Role kRoles[sPrimitive::ROLE_NUM] = {
    {"SPrimVertex", 2},     {"SPrimMain", 4},        {"SPrimParallax", 2},     {"SPrimSet", 13},
    {"SPrimLast", 2},       {"SPrimOutput", 4},      {"SPrimOutputSecond", 2}, {"SPrimInputPair", 3},
    {"SPrimInputThird", 3}, {"SPrimInput19", 2},     {"SPrimInput23", 4},      {"SPrimInput29", 7},
    {"SPrimTextures", 16},  {"SPrimTextureMode", 4}, {"SPrimCommonA", 2},      {"SPrimCommonB", 2},
    {"SPrimKind", 9},       {"SPrimKindAlt", 2},     {"SPrimSceneClamp", 4},   {"SPrimScreenLayout", 4},
    {"SPrimModelExtra", 5},
};

// Word 1 flags of the selection.
constexpr uint32_t kFlagVertexAlt = 0x100;
constexpr uint32_t kFlagSet2Main = 0x200;
constexpr uint32_t kFlagSlot1 = 0x20;
constexpr uint32_t kFlagSlot7 = 0x80000000;
constexpr uint32_t kFlagSlot3 = 0x80000;
constexpr uint32_t kFlagSlot4 = 0x800000;
constexpr uint32_t kFlagSlot6A = 0x20000000;
constexpr uint32_t kFlagSlot6B = 0x40000000;
constexpr uint32_t kFlagTextureMode = 0x4;
constexpr uint32_t kFlagCommonA = 0x40000;
constexpr uint32_t kFlagCommonB = 0x4000000;
constexpr uint32_t kFlagKindAlt = 0x400000;
// Slot 4's mode word and slot 6's signed word.
constexpr uint32_t kSlot4ModeWord = 10;
constexpr uint32_t kSlot6SignWord = 2;

bool isLitSet(uint32_t set)
{
    return set == 3 || set == 9 || set == 10 || set == 11 || set == 12;
}

} // namespace

void sPrimitive::chooseProgramInputs(const uint32_t (&header)[2], uint32_t set, uint32_t output, uint32_t textures,
                                     const void* const* param, bool occlusion, uint8_t (&out)[ROLE_NUM])
{
    const uint32_t h1 = header[1];
    const uint32_t kind = header[0] & PrimTag::kKindMask;
    std::fill(std::begin(out), std::end(out), kKeep);
    out[ROLE_VERTEX] = (h1 & kFlagVertexAlt) ? 1 : 0;
    out[ROLE_MAIN] = set == 2                                               ? 1
                     : set == 4                                             ? 2
                     : set == 8                                             ? 3
                     : (set != 12 && isLitSet(set) && (h1 & kFlagSet2Main)) ? 1
                                                                            : 0;
    out[ROLE_PARALLAX] = set == 5 ? 1 : 0;
    out[ROLE_SET] = isLitSet(set) ? uint8_t(set) : 0;
    out[ROLE_LAST] = (h1 & kFlagSlot7) ? 1 : 0;
    out[ROLE_OUTPUT] = uint8_t(output);
    out[ROLE_OUTPUT_SECOND] = output == 1 ? 1 : 0;
    const bool slot1 = h1 & kFlagSlot1, slot7 = h1 & kFlagSlot7;
    out[ROLE_INPUT_PAIR] = !(slot1 || slot7) ? 0 : occlusion ? 2 : 1;
    out[ROLE_INPUT_THIRD] = slot1 ? 1 : slot7 ? 2 : 0;
    out[ROLE_INPUT_19] = (h1 & kFlagSlot3) ? 1 : 0;
    const auto word = [param](uint32_t slot, uint32_t i) {
        const auto* source = param ? static_cast<const uint32_t*>(param[slot]) : nullptr;
        return source ? source[i] : 0u;
    };
    if (h1 & kFlagSlot4) {
        const uint32_t mode = word(4, kSlot4ModeWord) & 0xF;
        out[ROLE_INPUT_23] = mode == 1 ? 1 : mode == 2 ? 2 : 3;
    } else {
        out[ROLE_INPUT_23] = 0;
    }
    if (h1 & (kFlagSlot6A | kFlagSlot6B)) {
        const int32_t sign = int32_t(word(6, kSlot6SignWord));
        out[ROLE_INPUT_29] = uint8_t(1 + ((h1 & kFlagSlot6A) ? 0 : 3) + (sign < 0 ? 0 : sign == 0 ? 1 : 2));
    } else {
        out[ROLE_INPUT_29] = 0;
    }
    out[ROLE_TEXTURES] = uint8_t(textures & 0xF);
    out[ROLE_TEXTURE_MODE] = (h1 & kFlagTextureMode) ? 1 : set == 5 ? 2 : (kind >= 2 && kind <= 4) ? 3 : 0;
    out[ROLE_COMMON_A] = (h1 & kFlagCommonA) ? 1 : 0;
    out[ROLE_COMMON_B] = (h1 & kFlagCommonB) ? 1 : 0;
    // Kinds without programs of their own keep the bound ones.
    constexpr uint8_t kKindGroup[32] = {0, 1, 2, 1, 3, 0, 0, 0, 0, 4, 5, 4, 0, 6, 0, 0, 0, 7, 8};
    if (const uint8_t group = kKindGroup[kind]) {
        out[ROLE_KIND] = group;
        const bool alt = ((kind == 2 || kind == 4 || kind == 10) && (h1 & kFlagKindAlt)) || (kind == 13 && slot7);
        out[ROLE_KIND_ALT] = alt ? 1 : 0;
    }
}

void sPrimitive::resolveProgramInputs()
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t objects = shaders ? shaders->getObjectNum() : 0;
    if (shaders == mpResolvedShaders && objects == mResolvedObjects)
        return;
    mpResolvedShaders = shaders;
    mResolvedObjects = objects;
    for (uint32_t role = 0; role < ROLE_NUM; ++role) {
        const uint32_t code = shaders ? shaders->findObjectByName(kRoles[role].mName) : 0;
        mRoleSwitch[role] = uint16_t(code & sShader2::kIndexMask);
        for (uint32_t option = 0; option < kMaxRoleOptions; ++option) {
            uint32_t index = 0;
            if (code && option > 0 && option < kRoles[role].mOptions)
                index = shaders->findObjectByName((kRoles[role].mName + std::to_string(option)).c_str()) &
                        sShader2::kIndexMask;
            mRoleOption[role][option] = uint16_t(index);
        }
    }
}

void sPrimitive::selectProgramInput(cDraw* list, uint32_t role, uint32_t option) const
{
    if (role >= ROLE_NUM || option == kKeep || !sShader2::mpInstance || sShader2::mpInstance != mpResolvedShaders)
        return;
    const uint32_t slot = mRoleSwitch[role];
    if (slot == 0)
        return;
    // An option the package lacks falls back to the switch's default.
    const uint32_t chosen = option < kMaxRoleOptions ? mRoleOption[role][option] : 0;
    list->setRuleSlot(slot, chosen ? chosen : slot);
}
