#pragma once
#include "engine/framework/system.h"

// The background loader: stage archives loaded ahead of their stage. So
// far a least form.
class sBGLoad : public cSystem {
    KX_DTI_DECLARE(sBGLoad)

public:
    sBGLoad();
    ~sBGLoad() override;

    static sBGLoad* mpInstance;
};
