#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

class cDraw;

namespace nDraw {

// A draw material as the draw list sees it: it tells how many parts it
// draws in a pass and applies each part's state to the list. Part 0 is set
// up by beginDraw; the list then repeats part 0's draws for every further
// part that draws. Material kinds derive from it.
class Material : public KxObject {
    KX_DTI_DECLARE(Material)

public:
    explicit Material(uint32_t kind = 0) : mKind(kind) {}
    ~Material() override;

    // The material kind's code.
    uint32_t getKind() const { return mKind; }

    // The number of parts in pass; applies part 0's state.
    virtual uint32_t beginDraw(cDraw* list, uint32_t pass);
    // Applies part's state; false when the part draws nothing.
    virtual bool setupPart(cDraw* list, uint32_t part);
    // The list has recorded part.
    virtual void endPart(cDraw* list, uint32_t part);

private:
    uint32_t mKind = 0;
};

} // namespace nDraw
