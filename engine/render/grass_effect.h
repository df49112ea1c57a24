#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/render/grass_wind_resource.h"

// The base of the effects that move grass: holds a grass-wind resource and
// a wind parameter set bound to it, and advances the set by its speed
// times the frame's delta when its owner calls update. Its move does
// nothing.
class uGrassEffect : public cUnit {
    KX_DTI_DECLARE(uGrassEffect)

public:
    explicit uGrassEffect(uint32_t priority = 0);
    ~uGrassEffect() override;

    void registerProperties(KxPropertyList* list) override;
    // Binds the set to the resource again.
    void init() override;

    rGrassWind* getResource() const { return mpResource; }
    // Holds one reference of resource (none allowed), binds the set to it
    // and takes its priority.
    void setResource(rGrassWind* resource);
    // One frame of animation: mSpeed times the main system's delta.
    void update();

    uint32_t getPriority() const { return Priority; }
    void setPriority(uint32_t priority) { Priority = priority; }
    const rGrassWind::ParamSet& getParamSet() const { return mParams; }

    uint32_t Priority = 0;
    float mSpeed = 1.0f;

private:
    KxObject* getResourceObject() const { return mpResource; }
    void setResourceObject(KxObject* object);

    rGrassWind::ParamSet mParams;
    rGrassWind* mpResource = nullptr;
};
