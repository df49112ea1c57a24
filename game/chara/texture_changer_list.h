#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A stage's detail-texture list: texture names hashed by the sum of their
// characters into an open-addressed table of values. So far the table and
// its lookup; the resource that loads it comes with its reader.
class rTextureChangerList {
public:
    // A free slot's key.
    static constexpr int32_t kEmptyKey = -1;

    struct Slot {
        int32_t mKey = kEmptyKey;
        std::string mName;
        uint32_t mValue = 0;
    };

    // The sum of the name's characters as signed bytes.
    static int32_t keyOf(const char* name);
    // The value of name; 0 when absent, for an empty table or no name.
    uint32_t find(const char* name) const;
    // Places name in the first free slot of its probe; false when full.
    bool add(const char* name, uint32_t value);
    void resize(uint32_t count) { mSlots.assign(count, Slot{}); }
    const std::vector<Slot>& getSlots() const { return mSlots; }

private:
    // Where a key's probe starts: inside the table for a negative key too.
    uint32_t home(int32_t key) const;

    std::vector<Slot> mSlots;
};
