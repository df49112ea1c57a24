#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The raid tables. So far a least form that keeps the argument it was made
// with.
class sRaidTableManager : public cSystem {
    KX_DTI_DECLARE(sRaidTableManager)

public:
    explicit sRaidTableManager(int32_t param = 0);
    ~sRaidTableManager() override;

    int32_t getParam() const { return mParam; }

    static sRaidTableManager* mpInstance;

private:
    int32_t mParam;
};
