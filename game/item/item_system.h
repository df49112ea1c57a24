#pragma once
#include <cstdint>
#include <vector>

#include "game/game_systems/vyr_model.h"

class cUnit;

// The item system: items placed in the stages. So far a least form: the
// list of its units (not owned; the unit system owns them).
class sItem : public sVyrModel {
    KX_DTI_DECLARE(sItem)

public:
    sItem();
    ~sItem() override;

    void addUnit(cUnit* unit);
    void removeUnit(cUnit* unit);
    uint32_t getUnitCount() const { return static_cast<uint32_t>(mUnits.size()); }
    cUnit* getUnit(uint32_t i) const { return i < mUnits.size() ? mUnits[i] : nullptr; }

    static sItem* mpInstance;

private:
    std::vector<cUnit*> mUnits;
};
