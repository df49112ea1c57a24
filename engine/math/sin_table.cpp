#include "engine/math/sin_table.h"

#include <cmath>

alignas(16) float sinTable[kSinTableSize];

void initSinTable()
{
    for (uint32_t i = 0; i < kSinTableSize; ++i) {
        // Formed in single precision exactly as the table's readers expect.
        const float turn = static_cast<float>(static_cast<double>(i)) * 6.28318548f * 0.000244140625f;
        sinTable[i] = std::sin(turn);
    }
}

namespace {
// Fills the table before main; any reader in another translation unit's static
// initialisers must call initSinTable itself.
[[maybe_unused]] const bool sinTableFilled = (initSinTable(), true);
} // namespace
