#pragma once
#include "engine/render/light.h"

// A light with a priority, a sphere (local when asked) and a shader id,
// drawn into every view: what the scene's light queries look at.
class SceneTestLight : public uLight {
public:
    SceneTestLight(uint32_t priority, bool local, const KxVector4& sphere)
    {
        setPriority(priority);
        setAttrFlag(FLAG_LOCAL, local);
        place(sphere);
        mLightShaderId = 1;
        setDrawView(0x3FF);
    }
    void place(const KxVector4& sphere)
    {
        mSphere = sphere;
        mBoundsMin = {sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w};
        mBoundsMax = {sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w};
    }
    void setLocal(bool on) { setAttrFlag(FLAG_LOCAL, on); }
    void clearShaderId() { mLightShaderId = 0; }
};
