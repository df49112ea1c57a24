#pragma once
#include <cstdint>

#include "engine/framework/system.h"

class cDraw;

// The base of the tool system: the one tool singleton, whose menu the
// renderer's layer draw asks to draw into the "SysMenu" branch.
class sToolBase : public cSystem {
    KX_DTI_DECLARE(sToolBase)

public:
    // Makes this object the tool singleton; size is the tool's work memory.
    explicit sToolBase(uint32_t size = 0);
    // Clears the singleton pointer.
    ~sToolBase() override;

    // Draws the tool menu into the given draw list.
    virtual void draw(cDraw* list);

    uint32_t getSize() const { return mSize; }

    static sToolBase* mpInstance;

private:
    uint32_t mSize = 0;
};
