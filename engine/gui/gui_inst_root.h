#pragma once
#include "engine/gui/gui_instance.h"

// The top of a GUI unit's instance tree; its events reach the unit with
// the current flow item.
class cGUIInstRoot : public cGUIInstance {
    KX_DTI_DECLARE(cGUIInstRoot)

public:
    static constexpr uint32_t kEventNum = 16;
    static constexpr uint32_t kRootFlags = 0x5000B;

    cGUIInstRoot() { mFlags = kRootFlags; }

    void registerProperties(KxPropertyList* list) override;
    void update(float) override {}
    void draw(nGUI::Draw*) override {}
    // Takes the given matrix when the transform changed.
    void calcMatrix(const KxMatrix44& parent) override;

private:
    void onEvent(uint32_t number);
};
