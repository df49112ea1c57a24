#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/primitives.h"
#include "engine/render/scene_tree_handle.h"

// The base of the grass winds (scene category 7; directions 8), registered
// with the scene while they live. Point and line winds sit in the scene's
// wind tree at their box; each wind fills three values and two vectors of
// the wind constants of the draws it bends.
class uGrassWind : public cUnit {
    KX_DTI_DECLARE(uGrassWind)

public:
    enum class Shape : uint32_t { Global, Point, Line, Direction };

    explicit uGrassWind(Shape shape = Shape::Global);
    ~uGrassWind() override;

    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    // The handle the scene keeps the wind's tree node in; null for winds
    // that never enter the tree.
    virtual SceneTreeHandle* getTreeHandle();
    virtual KxAABB getBounds();
    // Value 0-2 of the wind constants.
    virtual float getValue(uint32_t index);
    virtual KxVector4 getVectorB();
    virtual KxVector4 getVectorC();
    // The wind's push at a world position (fourth float 0); none here.
    virtual KxVector4 getForce(const KxVector3& pos);

    bool isPointWind() const { return mShape == Shape::Point; }
    bool isLineWind() const { return mShape == Shape::Line; }
    bool isDirectionWind() const { return mShape == Shape::Direction; }

    // Higher first.
    uint32_t mPriority = 0;
    uint32_t mGroupMask0 = 1;
    uint32_t mGroupMask1 = 1;

protected:
    Shape mShape;
    SceneTreeHandle mTreeHandle;
};
