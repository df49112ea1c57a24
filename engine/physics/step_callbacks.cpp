#include "engine/physics/step_callbacks.h"

#include <algorithm>

namespace nPhysics {

void StepCallbacks::add(void* userData, Function function)
{
    if (mCount == mCapacity) {
        const uint32_t capacity = mCapacity ? mCapacity * 2 : kInitialCapacity;
        std::unique_ptr<Item[]> items(new Item[capacity]);
        std::copy(mpItems.get(), mpItems.get() + mCount, items.get());
        mpItems = std::move(items);
        mCapacity = capacity;
    }
    mpItems[mCount++] = {userData, function};
}

bool StepCallbacks::remove(void* userData, Function function)
{
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mpItems[i].mpUserData == userData && mpItems[i].mpFunction == function) {
            mpItems[i] = mpItems[--mCount];
            return true;
        }
    }
    return false;
}

} // namespace nPhysics
