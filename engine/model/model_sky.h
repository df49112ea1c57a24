#pragma once

#include "engine/model/base_model.h"

// A model drawn as the sky: its own shader variant and two fog rates; it
// also keeps two base maps and a blend factor for the shaders that read
// them.
class uModelSky : public uBaseModel {
    KX_DTI_DECLARE(uModelSky)

public:
    static constexpr uint32_t kBaseMapNum = 2;

    ~uModelSky() override;

    void registerProperties(KxPropertyList* list) override;
    // The base model's draw under the sky variant and the fog rates; the
    // variant slot is put back afterwards.
    void draw(cDraw* list) override;
    // Holds resource (one reference) as base map i (0 or 1).
    void setBaseMap(uint32_t i, cResource* resource);
    cResource* getBaseMap(uint32_t i) const { return i < kBaseMapNum ? mpBaseMap[i] : nullptr; }

    float mLerp = 0.0f;
    float mFogMulRate = 1.0f;
    float mFogAddRate = 1.0f;

private:
    KxObject* getBaseMapObject(uint32_t i) const { return getBaseMap(i); }
    void setBaseMapObject(KxObject* object, uint32_t i);
    uint32_t getBaseMapCount() const { return kBaseMapNum; }

    cResource* mpBaseMap[kBaseMapNum] = {};
};
