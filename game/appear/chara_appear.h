#pragma once
#include "engine/framework/system.h"

// The character-appearance system. So far a least form.
class sCharaAppear : public cSystem {
    KX_DTI_DECLARE(sCharaAppear)

public:
    sCharaAppear();
    ~sCharaAppear() override;

    static sCharaAppear* mpInstance;
};
