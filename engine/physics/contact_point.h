#pragma once

#include <cstdint>

#include "engine/math/vector.h"

namespace nPhysics {

// One contact between two shapes: row 0 a point (w the signed distance,
// negative when penetrating), row 1 the other point (w material words),
// row 2 the unit normal (w the axis class in a static cache).
struct alignas(16) ContactPoint {
    KxVector4 mRows[3]{};

    float getDistance() const { return mRows[0].w; }
    // Rows 0 and 1 exchanged and the normal negated.
    ContactPoint swapped() const;
};

static_assert(sizeof(ContactPoint) == 48);

// A body's static contacts of the step: four slots, a slot whose signed
// distance is above 0 free.
static constexpr uint32_t kStaticContactSlots = 4;
// The signed distance the static job presets in every slot.
static constexpr float kFreeStaticContact = 10000.0f;

// The normal's axis class: 1 +x, 2 -x, 3 +y, 4 -y, 5 +z, 6 -z by its largest
// component (x only when strictly largest, then y over z).
uint32_t getAxisClass(const KxVector4& normal);

// Files contact into the first free slot; with none free it replaces the
// least penetrating slot (the first of equals) only when strictly deeper,
// else drops it. The slot takes the body shape's material in the low and
// the static material in the high 16 bits of row 1's w, the axis class in
// row 2's w. False when dropped.
bool storeStaticContact(ContactPoint* cache, const ContactPoint& contact, uint32_t bodyMaterial,
                        uint32_t staticMaterial);

} // namespace nPhysics
