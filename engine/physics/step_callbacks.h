#pragma once

#include <cstdint>
#include <memory>

namespace nPhysics {

// The functions the physics threads call after every step, each with its
// user data. Grows from 10 items by doubling. The physics system guards it
// with its callback lock.
class StepCallbacks {
public:
    using Function = void (*)(void* userData);

    struct Item {
        void* mpUserData = nullptr;
        Function mpFunction = nullptr;
    };

    static constexpr uint32_t kInitialCapacity = 10;

    void add(void* userData, Function function);
    // Removes the first item equal in both words by moving the last into
    // its place; false when none matches.
    bool remove(void* userData, Function function);

    uint32_t getCount() const { return mCount; }
    uint32_t getCapacity() const { return mCapacity; }
    const Item& get(uint32_t i) const { return mpItems[i]; }

private:
    std::unique_ptr<Item[]> mpItems;
    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
};

} // namespace nPhysics
