#include "engine/physics/contact_point.h"

#include <bit>
#include <cmath>

namespace nPhysics {

ContactPoint ContactPoint::swapped() const
{
    ContactPoint out;
    out.mRows[0] = {mRows[1].getVector3(), mRows[0].w};
    out.mRows[1] = {mRows[0].getVector3(), mRows[1].w};
    out.mRows[2] = {-mRows[2].getVector3(), mRows[2].w};
    return out;
}

uint32_t getAxisClass(const KxVector4& normal)
{
    const float x = std::fabs(normal.x), y = std::fabs(normal.y), z = std::fabs(normal.z);
    if (x > y && x > z)
        return normal.x >= 0.0f ? 1 : 2;
    if (y > z)
        return normal.y >= 0.0f ? 3 : 4;
    return normal.z >= 0.0f ? 5 : 6;
}

bool storeStaticContact(ContactPoint* cache, const ContactPoint& contact, uint32_t bodyMaterial,
                        uint32_t staticMaterial)
{
    uint32_t slot = kStaticContactSlots;
    for (uint32_t i = 0; i < kStaticContactSlots && slot == kStaticContactSlots; ++i) {
        if (cache[i].getDistance() > 0.0f)
            slot = i;
    }
    if (slot == kStaticContactSlots) {
        uint32_t shallowest = 0;
        for (uint32_t i = 1; i < kStaticContactSlots; ++i) {
            if (cache[i].getDistance() > cache[shallowest].getDistance())
                shallowest = i;
        }
        if (!(contact.getDistance() < cache[shallowest].getDistance()))
            return false;
        slot = shallowest;
    }
    ContactPoint& out = cache[slot];
    out = contact;
    const uint32_t materials = (bodyMaterial & 0xFFFFu) | (staticMaterial << 16);
    out.mRows[1].w = std::bit_cast<float>(materials);
    out.mRows[2].w = std::bit_cast<float>(getAxisClass(contact.mRows[2]));
    return true;
}

} // namespace nPhysics
