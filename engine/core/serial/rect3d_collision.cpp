#include "engine/core/serial/rect3d_collision.h"

#include <cmath>

#include "engine/math/matrix44.h"
#include "engine/math/quaternion.h"

KxVector3 KxRect3dCollision::getCenter(const Record& r)
{
    return r.head[0] + (r.edge[0] + r.edge[1]) * 0.5f;
}

KxRect3dCollision::Record KxRect3dCollision::build(const KxVector3& n, const KxVector3& c, float sizeX, float sizeY)
{
    KxQuaternion q;
    if (n.y < -0.999f) {
        q = {0.0f, 0.0f, 1.0f, 0.0f}; // half turn about Z
    } else {
        // Shortest arc from +Y to n.
        const float s = std::sqrt(2.0f * (1.0f + n.y));
        const KxVector3 axis = KxVector3(0.0f, 1.0f, 0.0f).cross(n) * (1.0f / s);
        q = {axis.x, axis.y, axis.z, s * 0.5f};
    }
    KxMatrix44 rotation;
    rotation.setQuaternion(q);
    const KxVector3 u = rotation.transformVector({1.0f, 0.0f, 0.0f}).normalize() * (sizeX * 0.5f);
    const KxVector3 v = rotation.transformVector({0.0f, 0.0f, 1.0f}).normalize() * (sizeY * 0.5f);

    Record r;
    r.head[0] = c - u - v;
    r.head[1] = c - u + v;
    r.head[2] = c + u - v;
    r.head[3] = c + u + v;
    r.plane = KxVector4(n, -c.dot(n));
    r.edge[0] = r.head[2] - r.head[0];
    r.edge[1] = r.head[1] - r.head[0];
    r.size[0] = r.edge[0].length();
    r.size[1] = r.edge[1].length();
    // A rectangle of size 0 keeps zero unit edges instead of infinities.
    for (int i = 0; i < 2; ++i)
        r.tail[i] = r.size[i] > 0.0f ? r.edge[i] * (1.0f / r.size[i]) : KxVector3();
    return r;
}
