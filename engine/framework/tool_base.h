#pragma once
#include "engine/framework/system.h"

class cDraw;

// The base of the tool system: the one tool singleton, whose menu the
// renderer's layer draw asks to draw into the "SysMenu" branch.
class sToolBase : public cSystem {
    KX_DTI_DECLARE(sToolBase)

public:
    // Makes this object the tool singleton.
    sToolBase();
    // Clears the singleton pointer.
    ~sToolBase() override;

    // Draws the tool menu into the given draw list.
    virtual void draw(cDraw* list);

    static sToolBase* mpInstance;
};
