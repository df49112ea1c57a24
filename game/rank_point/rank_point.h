#pragma once
#include "engine/framework/system.h"

// The rank points of the raid mode. So far a least form.
class sRankPoint : public cSystem {
    KX_DTI_DECLARE(sRankPoint)

public:
    sRankPoint();
    ~sRankPoint() override;

    static sRankPoint* mpInstance;
};
