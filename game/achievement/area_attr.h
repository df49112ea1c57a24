#pragma once
#include "engine/framework/system.h"

// Area attributes of the stages. So far a least form.
class sAreaAttr : public cSystem {
    KX_DTI_DECLARE(sAreaAttr)

public:
    sAreaAttr();
    ~sAreaAttr() override;

    static sAreaAttr* mpInstance;
};
