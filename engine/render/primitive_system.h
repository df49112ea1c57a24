#pragma once
#include <cstdint>

#include "engine/framework/system.h"

class cDraw;

// The primitive system: buffered lines, shapes and text that units record
// between the unit draw's start and end. So far the two calls the unit
// draw makes around its units and the vertex chunks of primitive buffers;
// the buffering comes with the primitives.
class sPrimitive : public cSystem {
    KX_DTI_DECLARE(sPrimitive)

public:
    // Makes this object the singleton.
    sPrimitive();
    ~sPrimitive() override;

    // Right before units draw into main (serial: no workers, count 0;
    // parallel: the worker lists); flag 1 from the unit draw.
    virtual void beginUnitDraw(cDraw* main, cDraw* const* workers, uint32_t count, uint32_t flag);
    // Right after units drew, with the same lists.
    virtual void draw(cDraw* main, cDraw* const* workers, uint32_t count);
    // A chunk of this frame's vertex memory for a primitive buffer; null
    // when there is none.
    virtual void* allocChunk(uint32_t bytes);

    static sPrimitive* mpInstance;
};
