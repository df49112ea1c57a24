#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/vector.h"

// The full-screen fade: runs its colour linearly from a start colour to an
// end colour over a time. So far a least form: the colour it would draw,
// without drawing.
class uGUIFade : public cUnit {
    KX_DTI_DECLARE(uGUIFade)

public:
    // Starts a fade over seconds (0: at its end at once); a negative time
    // is refused.
    bool start(const KxVector4& from, const KxVector4& to, float seconds);
    // Advances by the main system's frame time.
    void move() override;
    void step(float seconds);

    bool isFinished() const { return mbFinished; }
    const KxVector4& getEndColor() const { return mTo; }
    // The colour now.
    KxVector4 getColor() const;

    uint8_t mOption = 0;

private:
    KxVector4 mFrom;
    KxVector4 mTo;
    float mTime = 0.0f;
    float mElapsed = 0.0f;
    bool mbFinished = true;
};
