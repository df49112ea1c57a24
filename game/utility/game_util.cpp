#include "game/utility/game_util.h"

#include <algorithm>

#include "engine/core/base/random.h"
#include "engine/core/object/object.h"
#include "game/utility/qo_math.h"

namespace {

constexpr float kUnitScale = 2.3283064e-10f; // 2^-32

bool isSetModelId(uint32_t id)
{
    return (id >> 24) == kSetModelKind;
}

} // namespace

uint32_t getUnitKind(const KxObject& object)
{
    return object.getDTI()->getID() >> 24;
}

uint32_t getClassFamilyNo(const KxObject& object)
{
    const uint32_t id = object.getDTI()->getID();
    return isSetModelId(id) ? (id >> 12) & 0xF : (id >> 8) & 0xFFFF;
}

uint32_t getUnitVariantNo(const KxObject& object)
{
    const uint32_t id = object.getDTI()->getID();
    return isSetModelId(id) ? id & 0xFFF : id & 0xFF;
}

bool isAngleWithin(float a, float b, float limit)
{
    const float d = qoMath::adjustAngle(a - b);
    return -limit <= d && d <= limit;
}

float clampAngleStep(float from, float to, float maxStep)
{
    // Not std::clamp: a negative step must not give undefined behaviour.
    return std::max(-maxStep, std::min(qoMath::adjustAngle(to - from), maxStep));
}

int32_t randomIntRange(int32_t a, int32_t b)
{
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    const uint32_t r = sharedRandom().rand();
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
    if (span == 0)
        return static_cast<int32_t>(r);
    return static_cast<int32_t>(static_cast<uint32_t>(low) + r % span);
}

float randomFloat(float x)
{
    return static_cast<float>(sharedRandom().rand()) * kUnitScale * x;
}
