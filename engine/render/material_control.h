#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/property/property_value.h"
#include "engine/framework/unit.h"
#include "engine/math/vector.h"

namespace nDraw {
class Material;
} // namespace nDraw

// Drives the materials of one model unit (its target): up to 32
// controllers read and write the base map factor and texture-coordinate
// offsets and scales of the materials they match, and play a named
// material animation in one of the four animation slots at the frame game
// code writes. Every move step applies them anew.
class uMaterialControl : public cUnit {
    KX_DTI_DECLARE(uMaterialControl)

public:
    static constexpr uint32_t kControllerNum = 32;

    // The target's materials, reached through the model library, which
    // registers its model class here.
    struct TargetAccess {
        const KxDTI* mpModelClass;
        uint32_t (*getMaterialNum)(cUnit* model);
        nDraw::Material* (*getMaterial)(cUnit* model, uint32_t index);
    };
    static void setTargetAccess(const TargetAccess* access);

    // One controller: which materials it drives (a negative ID every
    // material, else those whose material ID equals it) and the animation
    // it plays in slot mSlot at mFrame. A slot above 3 drives nothing.
    class Controller : public KxObject {
        KX_DTI_DECLARE(Controller)

    public:
        Controller() = default;
        ~Controller() override;
        void registerProperties(KxPropertyList* list) override;

        // Plays the animation in every matching material that has one.
        void update();

        // Of the first matching material; the defaults without a target
        // or a match.
        KxVector4 getBaseMapFactor() const;
        void setBaseMapFactor(const KxVector4& factor);
        KxPropertyValue::Float2 getBaseUVOffset() const { return getLayerOffset(0); }
        void setBaseUVOffset(KxPropertyValue::Float2 offset) { setLayerOffset(0, offset); }
        KxPropertyValue::Float2 getBaseUVScale() const;
        void setBaseUVScale(KxPropertyValue::Float2 scale);
        KxPropertyValue::Float2 getUVOffset1() const { return getLayerOffset(1); }
        void setUVOffset1(KxPropertyValue::Float2 offset) { setLayerOffset(1, offset); }
        KxPropertyValue::Float2 getUVOffset2() const { return getLayerOffset(2); }
        void setUVOffset2(KxPropertyValue::Float2 offset) { setLayerOffset(2, offset); }
        uint32_t getSlot() const { return mSlot; }
        void setSlot(uint32_t slot) { mSlot = slot; }
        float getFrame() const { return mFrame; }
        void setFrame(float frame) { mFrame = frame; }

        int32_t mControlID = -1;
        KxString mAnimation;
        float mFrame = 0.0f;
        uint32_t mSlot = 0;

    private:
        friend class uMaterialControl;
        bool matches(const nDraw::Material* material) const;
        // Calls fn for every matching material of the target, in order,
        // until it answers false.
        template <class Fn>
        void forEachMatch(Fn fn) const;
        // The offset of the first matching material that has the layer.
        KxPropertyValue::Float2 getLayerOffset(uint32_t layer) const;
        void setLayerOffset(uint32_t layer, KxPropertyValue::Float2 offset);

        uMaterialControl* mpOwner = nullptr;
    };

    uMaterialControl();
    ~uMaterialControl() override;

    void registerProperties(KxPropertyList* list) override;
    // Forgets a target that left the active states, empties every
    // animation slot when all slots are controlled, then updates the
    // controllers in order.
    void move() override;

    cUnit* getTarget() const { return mpTarget; }
    // A model unit, or none.
    void setTarget(cUnit* target);
    bool getControlAllSlot() const { return mControlAllSlot; }
    // Turning it off gives every material of the target its default
    // animations back.
    void setControlAllSlot(bool on);
    Controller* getController() { return mController; }
    uint32_t getMaterialNum() const;
    nDraw::Material* getMaterial(uint32_t index) const;

private:
    KxObject* getTargetObject() const { return mpTarget; }
    void setTargetObject(KxObject* object);
    KxObject* getControllerAt(uint32_t i) { return i < kControllerNum ? &mController[i] : nullptr; }
    uint32_t getControllerCount() const { return kControllerNum; }

    cUnit* mpTarget = nullptr;
    bool mControlAllSlot = true;
    Controller mController[kControllerNum];
};
