#include "engine/core/base/rect.h"

uint32_t KxRect::subtract(const KxRect& a, const KxRect& b, std::span<KxRect, 4> out)
{
    if (a.isEmpty())
        return 0;
    if (b.isEmpty() || b.right <= a.left || b.bottom <= a.top || b.left >= a.right || b.top >= a.bottom) {
        out[0] = a;
        return 1;
    }
    const bool l = b.left > a.left;
    const bool r = b.right < a.right;
    const bool t = b.top > a.top;
    const bool bo = b.bottom < a.bottom;

    uint32_t count = 0;
    auto put = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        out[count++] = {left, top, right, bottom};
    };
    if (t && bo) {
        if (l && r) {
            put(a.left, a.top, b.left, a.bottom);
            put(b.right, a.top, a.right, a.bottom);
            put(b.left, a.top, b.right, b.top);
            put(b.left, b.bottom, b.right, a.bottom);
        } else if (r) {
            put(b.right, a.top, a.right, a.bottom);
            put(a.left, a.top, b.right, b.top);
            put(a.left, b.bottom, b.right, a.bottom);
        } else if (l) {
            put(a.left, a.top, b.left, a.bottom);
            put(b.left, a.top, a.right, b.top);
            put(b.left, b.bottom, a.right, a.bottom);
        } else {
            put(a.left, b.bottom, a.right, a.bottom);
            put(a.left, a.top, a.right, b.top);
        }
    } else if (t) {
        put(a.left, a.top, a.right, b.top);
        if (l)
            put(a.left, b.top, b.left, a.bottom);
        if (r)
            put(b.right, b.top, a.right, a.bottom);
    } else if (bo) {
        put(a.left, b.bottom, a.right, a.bottom);
        if (l)
            put(a.left, a.top, b.left, b.bottom);
        if (r)
            put(b.right, a.top, a.right, b.bottom);
    } else {
        if (l)
            put(a.left, a.top, b.left, a.bottom);
        if (r)
            put(b.right, a.top, a.right, a.bottom);
    }
    return count;
}
