#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/render/draw.h"

namespace nDraw {

// A run of recorded commands kept beyond their frame: each command's bytes
// and tag key, re-emitted into any list by draw. Branch commands refer to
// tags of their own frame and are not kept.
class CommandCache : public KxObject {
    KX_DTI_DECLARE(CommandCache)

public:
    struct Entry {
        uint32_t mKey = 0;
        uint32_t mSize = 0;
        std::array<std::byte, cDraw::kMaxCommandSize> mBytes{};
    };

    CommandCache() = default;
    ~CommandCache() override;

    // Keeps the commands the tags name.
    void build(std::span<const uint32_t> keys, std::span<const void* const> commands);
    // Writes every kept command into list again, with its key.
    void draw(cDraw* list) const;
    uint32_t getCommandNum() const { return uint32_t(mEntries.size()); }

private:
    std::vector<Entry> mEntries;
};

} // namespace nDraw
