#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace KxCollisionUtil {

// An owned block of bytes with one word beside it, for data files that
// carry raw data. The block comes from this class's category and goes back
// there when the buffer dies. No properties.
class KxDataBuffer : public KxObject {
    KX_DTI_DECLARE(KxDataBuffer)

public:
    KxDataBuffer() = default;
    ~KxDataBuffer() override;
    KxDataBuffer(const KxDataBuffer&) = delete;
    KxDataBuffer& operator=(const KxDataBuffer&) = delete;

    // Replaces the block by a zero-filled one of size bytes (none for 0);
    // false, with no block, when it cannot be allocated.
    bool allocate(uint32_t size);
    void release();

    void* getData() const { return mpData; }
    uint32_t mWord = 0;

private:
    void* mpData = nullptr;
};

} // namespace KxCollisionUtil
