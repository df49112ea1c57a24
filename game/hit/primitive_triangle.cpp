#include "game/hit/primitive_triangle.h"

#include "engine/collision/hit_triangle.h"

bool getPrimitiveTriangle(const sCollision::SbcInfo& record, KxVector4* outA, KxVector4* outB, KxVector4* outC)
{
    KxVector4 a, b, c;
    if (!record.getTriangle(&a, &b, &c))
        return false;
    using nCollision::toVector3;
    const KxTriangle world = nCollision::worldTriangle(record, {toVector3(a), toVector3(b), toVector3(c)});
    *outA = {world.p0, 0.0f};
    *outB = {world.p1, 0.0f};
    *outC = {world.p2, 0.0f};
    return true;
}
