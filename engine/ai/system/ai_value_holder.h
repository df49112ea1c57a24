#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

namespace nAISubsystem {

// One value wrapped as an AI object so that messages and commands can carry
// it. The words after the value are cleared whenever the value is set; the
// library reads them nowhere.
class F32Holder : public cAIObject {
    KX_DTI_DECLARE(F32Holder)

public:
    void set(float value)
    {
        mValue = value;
        mWord = 0;
    }

    float mValue = 0.0f;
    uint32_t mWord = 0;
};

class Vector3Holder : public cAIObject {
    KX_DTI_DECLARE(Vector3Holder)

public:
    void set(const KxVector3& value)
    {
        mValue = KxVector3(value.x, value.y, value.z);
        mWords[0] = mWords[1] = 0;
    }

    alignas(16) KxVector3 mValue;
    uint32_t mWords[2] = {0, 0};
};

class MatrixHolder : public cAIObject {
    KX_DTI_DECLARE(MatrixHolder)

public:
    MatrixHolder() = default;
    explicit MatrixHolder(const KxMatrix44& value) : mValue(value) {}
    void set(const KxMatrix44& value)
    {
        mValue = value;
        mWord = 0;
    }

    KxMatrix44 mValue;
    uint32_t mWord = 0;
};

} // namespace nAISubsystem
