#pragma once
#include <cstdint>

namespace nZone {

class ShapeInfoBase;

// Linear memory that a zone resource builds its shapes in, front to back.
// The block outlives the shapes; they are never freed one by one.
struct NativeShapeBlock {
    uint8_t* base = nullptr;
    uint32_t used = 0;
    // Bytes available from base; a shape that would not fit is not built.
    uint32_t capacity = 0;
};

// One zone of a zone layout: the indices through which its bounds record is
// found, and its shape, owned or borrowed (from another element or from a
// resource's native block).
class cLayoutElement {
public:
    cLayoutElement() = default;
    ~cLayoutElement();
    cLayoutElement(const cLayoutElement&) = delete;
    cLayoutElement& operator=(const cLayoutElement&) = delete;
    cLayoutElement(cLayoutElement&& other) noexcept;
    cLayoutElement& operator=(cLayoutElement&& other) noexcept;

    // Builds a default shape of the kind in the block and borrows it. A kind
    // above 11 leaves the element without a shape and still succeeds; false
    // only when the block has no room.
    bool createNativeShape(uint32_t kind, NativeShapeBlock& block);
    // Replaces the shape by an owned one of the kind, keeping its centre,
    // size and falloff as far as the kinds allow. Kinds above 11 and failed
    // allocations leave the element as it was.
    void setShapeType(uint32_t kind);

    // A default shape of the kind on the heap (through the kind's type
    // record); null for an unknown kind or when allocation fails.
    static ShapeInfoBase* createShape(uint32_t kind);

    // Position in its layout's element array (the layout builds one element
    // per resource element, in order).
    uint32_t mIndex = 0;
    // Position inside its resource group's element list, as stored in the
    // zone file.
    uint32_t mIndexOfLayoutGroup = 0;
    ShapeInfoBase* mpShape = nullptr;
    // The shape belongs to someone else: never freed by this element.
    bool mIsShapeBorrowed = false;

private:
    void releaseShape();
};

} // namespace nZone
