#pragma once
#include <cstdint>

#include "engine/render/draw_resource.h"
#include "platform/gfx/device.h"

namespace nDraw {

// A ring of four occlusion queries: each frame's measurement goes into the
// next free slot and is read back a few frames later, without waiting for
// the device. One slot stays free; a full ring skips the frame. On a
// device without occlusion queries every call does nothing and getResult
// answers kNoResult. Used from one thread at a time.
class Query : public Buffer {
    KX_DTI_DECLARE(Query)

public:
    static constexpr uint32_t kSlots = 4;
    static constexpr uint32_t kNoResult = 0xFFFFFFFF;

    explicit Query(uint32_t kind = 0);
    ~Query() override;

    void begin();
    void end();
    // The pixel count of the oldest finished query, kNoResult when none is
    // ready; frame (when given) receives the frame its end was issued in.
    uint32_t getResult(int32_t* frame = nullptr);

    void releaseDevice() override;
    void restoreDevice() override;

    bool hasQueries() const { return mpQuery[0] != nullptr; }
    uint32_t getKind() const { return mKind; }

private:
    void createQueries();

    uint32_t mWriteIndex = 0;
    uint32_t mReadIndex = 0;
    bool mBegun = false;
    uint32_t mKind = 0;
    int32_t mFrame[kSlots] = {};
    platform::gfx::Query* mpQuery[kSlots] = {};
    uint32_t mDataSize = 0;
};

// The occlusion query callers create; the same object under its own class.
class OcclusionQuery : public Query {
    KX_DTI_DECLARE(OcclusionQuery)

public:
    OcclusionQuery() : Query(0) {}
};

} // namespace nDraw
