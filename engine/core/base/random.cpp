#include "engine/core/base/random.h"

#include <cmath>

#include "engine/core/base/time.h"

namespace {

constexpr float kTwoToMinus32 = 2.3283064365386963e-10f;
constexpr float kPi = 3.14159265358979323846f;

} // namespace

void KxRandom::seed(int32_t seedValue)
{
    mX = 123456789;
    mY = 362436069;
    mZ = 521288629;
    mW = 88675123;
    uint32_t s = static_cast<uint32_t>(seedValue) ^ 0xAC9365u;
    for (int i = 0; i < 100; ++i) {
        s ^= 0x65AC9365u >> (s & 3);
        s ^= ((s ^ (s >> 1)) >> 3) ^ ((s ^ (s << 1)) << 3);
        const uint32_t t = s ^ (s << 15);
        mX = mY;
        mY = mZ;
        mZ = mW;
        mW = mW ^ (mW >> 21) ^ t ^ (t >> 4);
    }
}

uint32_t KxRandom::rand()
{
    const uint32_t t = mX ^ (mX << 15);
    mX = mY;
    mY = mZ;
    mZ = mW;
    mW = mW ^ (mW >> 21) ^ t ^ (t >> 4);
    return mW;
}

float KxRandom::randf()
{
    return static_cast<float>(rand()) * kTwoToMinus32;
}

KxVector3 KxRandom::randUnitVector()
{
    const float u1 = randf();
    const float u2 = randf();
    const float y = 2.0f * u1 - 1.0f;
    const float r = std::sqrt(1.0f - y * y);
    const float angle = u2 * 2.0f * kPi;
    return {std::cos(angle) * r, y, std::sin(angle) * r};
}

KxRandom& sharedRandom()
{
    static KxRandom generator(int32_t(uint32_t(KxTime::getCurrent().getValue())));
    return generator;
}
