#include <algorithm>
#include <cstring>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "platform/gfx/device.h"

namespace {

// Engine texture format of four 32-bit floats.
constexpr uint32_t kJointFormat = 1;
constexpr uint32_t kFloatsPerTexel = 4;
constexpr uint32_t kRowFloats = sScene::kJointRowTexels * kFloatsPerTexel;

struct JointRun {
    uint32_t row, slot, length;
};

JointRun decode(uint32_t code)
{
    return {code & 0xFFF, (code >> 12) & 0xFFF, code >> 24};
}

uint32_t runMask(const JointRun& run)
{
    return ((1u << run.length) - 1) << run.slot;
}

bool validRun(const JointRun& run)
{
    return run.row < sScene::kJointRows && run.length >= 1 && run.slot + run.length <= sScene::kSlotsPerRow;
}

// The bytes of a run in a float array laid out as the texture's rows.
uint32_t runOffsetFloats(const JointRun& run)
{
    return run.row * kRowFloats + run.slot * sScene::kJointsPerSlot * sScene::kTexelsPerJoint * kFloatsPerTexel;
}

} // namespace

void sScene::createJointTextures()
{
    for (nDraw::Texture*& texture : mpJointTextures)
        texture = new nDraw::Texture(kJointRowTexels, kJointRows, 1, 1, kJointFormat, nDraw::USAGE_DYNAMIC, 0, nullptr,
                                     0, nullptr, 0);
    mPreviousJointRows.assign(size_t(kJointRows) * kRowFloats, 0.0f);
}

void sScene::clearJointRows()
{
    ScopedLock guard(*this);
    std::fill(std::begin(mJointRowWords), std::end(mJointRowWords), 0u);
    std::fill(std::begin(mJointRowWritten), std::end(mJointRowWritten), 0u);
}

uint32_t sScene::allocJointRows(uint32_t joints)
{
    const uint32_t slots = (joints + kJointsPerSlot - 1) / kJointsPerSlot;
    if (slots > kSlotsPerRow)
        return kNoJointRows;
    ScopedLock guard(*this);
    for (uint32_t row = 0; row < kJointRows; ++row) {
        if (mJointRowWords[row] == kFullRow)
            continue;
        for (uint32_t k = 0; k + slots <= kSlotsPerRow; ++k) {
            const uint32_t mask = ((1u << slots) - 1) << k;
            if ((mJointRowWords[row] & mask) == 0) {
                mJointRowWords[row] |= mask;
                return (slots << 24) | (k << 12) | row;
            }
        }
    }
    return kNoJointRows;
}

void sScene::freeJointRows(uint32_t code)
{
    const JointRun run = decode(code);
    if (code == kNoJointRows || !validRun(run))
        return;
    ScopedLock guard(*this);
    mJointRowWords[run.row] &= ~runMask(run);
}

float* sScene::getJointRowBuffer(uint32_t code)
{
    const JointRun run = decode(code);
    if (code == kNoJointRows || !validRun(run) || !mpJointMapped)
        return nullptr;
    {
        ScopedLock guard(*this);
        uint32_t& written = mJointRowWritten[run.row];
        if (written >> run.slot & 1)
            return nullptr;
        written |= 1u << run.slot;
    }
    return reinterpret_cast<float*>(mpJointMapped + run.row * mJointPitch + run.slot * kSlotBytes);
}

void sScene::clearJointRowFlags()
{
    ScopedLock guard(*this);
    std::fill(std::begin(mJointRowWritten), std::end(mJointRowWritten), 0u);
}

bool sScene::isJointPaused() const
{
    return sMain::mpInstance && sMain::mpInstance->isPaused();
}

float sScene::getJointBlendFactor() const
{
    return 0.0f;
}

void sScene::beginJointMatrices()
{
    if (mpJointMapped)
        return;
    uint32_t& current = mJointRole[JOINT_CURRENT];
    uint32_t& previous = mJointRole[JOINT_PREVIOUS];
    uint32_t& spare = mJointRole[JOINT_SPARE];
    if (isJointPaused()) {
        // The previous matrices stay those of the last frame that ran.
        std::swap(current, spare);
    } else {
        const uint32_t oldCurrent = current;
        current = spare;
        spare = previous;
        previous = oldCurrent;
    }
    uint32_t rows = 0;
    for (uint32_t row = 0; row < kJointRows; ++row)
        if (mJointRowWords[row] != 0)
            rows = row + 1;
    mJointPitch = 0;
    if (rows != 0) {
        const platform::gfx::Rect rect{0, 0, int32_t(kJointRowTexels), int32_t(rows)};
        const nDraw::Texture::LockResult locked = mpJointTextures[current]->lock(0, nDraw::LOCK_DISCARD, &rect);
        mpJointMapped = locked.bits;
        mJointPitch = locked.bits ? locked.pitch : 0;
    }
    std::fill(std::begin(mJointRowWritten), std::end(mJointRowWritten), 0u);
}

void sScene::endJointMatrices()
{
    if (!mpJointMapped)
        return;
    auto rowOf = [&](uint8_t* base, uint32_t pitch, uint32_t row) {
        return reinterpret_cast<float*>(base + size_t(row) * pitch);
    };
    const float w = getJointBlendFactor();
    if (w > 0.0f) {
        nDraw::Texture* previous = mpJointTextures[mJointRole[JOINT_PREVIOUS]];
        const nDraw::Texture::LockResult old = previous->lock(0, 0);
        if (old.bits) {
            for (uint32_t row = 0; row < kJointRows; ++row) {
                if (mJointRowWords[row] == 0)
                    continue;
                float* cur = rowOf(mpJointMapped, mJointPitch, row);
                const float* prev = rowOf(old.bits, old.pitch, row);
                for (uint32_t f = 0; f < kRowFloats; ++f)
                    cur[f] = prev[f] * w + cur[f] * (1.0f - w);
            }
            previous->unlock(0);
        }
    }
    // What the next frame binds as its previous constant data.
    for (uint32_t row = 0; row < kJointRows; ++row)
        if (mJointRowWords[row] != 0)
            std::memcpy(&mPreviousJointRows[size_t(row) * kRowFloats], rowOf(mpJointMapped, mJointPitch, row),
                        kRowFloats * sizeof(float));
    mbHasPreviousJointRows = true;
    mpJointTextures[mJointRole[JOINT_CURRENT]]->unlock(0);
    mpJointMapped = nullptr;
    mJointPitch = 0;
}

void sScene::bindJointMatrices(cDraw* draw, uint32_t code)
{
    using namespace nSceneParam;
    nDraw::Texture* current = getJointTexture(JOINT_CURRENT);
    nDraw::Texture* previous = getJointTexture(JOINT_PREVIOUS);
    const struct {
        uint32_t slot;
        nDraw::Texture* texture;
        uint32_t idBase;
    } textures[] = {{JOINT_TEXTURE, current, kJointTextureId},
                    {JOINT_PREVIOUS_TEXTURE, previous, kJointPreviousTextureId}};
    for (const auto& t : textures)
        bindTexture(draw, t.slot, t.texture, t.idBase);
    const JointRun run = decode(code);
    if (code == kNoJointRows || !validRun(run))
        return;
    if (float* info = newDefaultBlock(draw, JOINT_INFO_BLOCK, 3)) {
        info[0] = float(kTexelsPerJoint) / kJointRowTexels;
        info[1] = float(run.slot * kJointsPerSlot * kTexelsPerJoint) / kJointRowTexels;
        info[2] = float(run.row) / kJointRows;
        draw->setParam(JOINT_INFO_BLOCK, reinterpret_cast<uintptr_t>(info), draw->getParam(JOINT_INFO_BLOCK).mId);
    }
    if (run.length >= kConstantJointSlots || !mpJointMapped)
        return;
    // The texture is unmapped at frame end, before the rendering thread
    // reads the draw: the draw gets copies in its own memory.
    const uint32_t bytes = run.length * kSlotBytes;
    const uintptr_t registers = (36 * run.length + 15) / 16;
    auto bindCopy = [&](uint32_t slot, const void* source) {
        void* copy = source ? draw->allocBlock(bytes) : nullptr;
        if (!copy) {
            draw->setRuleSlot(slot, slot);
            return;
        }
        std::memcpy(copy, source, bytes);
        draw->setParam(slot, reinterpret_cast<uintptr_t>(copy) | registers, draw->getParam(slot).mId);
    };
    const uint8_t* mapped = mpJointMapped + run.row * mJointPitch + run.slot * kSlotBytes;
    bindCopy(JOINT_CONSTANTS, mapped);
    bindCopy(JOINT_CONSTANTS_B, mapped);
    bindCopy(JOINT_PREVIOUS_CONSTANTS, mbHasPreviousJointRows ? &mPreviousJointRows[runOffsetFloats(run)] : nullptr);
}
