#pragma once
#include <cstdint>
#include <vector>

#include "engine/framework/system.h"

// The background loader: stage archives loaded ahead of their stage. So
// far a least form: its archive lists and the test whether one is there.
class sBGLoad : public cSystem {
    KX_DTI_DECLARE(sBGLoad)

public:
    sBGLoad();
    ~sBGLoad() override;

    static constexpr uint32_t kKindCount = 4;
    // Stage or block -2 in a key or an entry matches any.
    static constexpr int32_t kAny = -2;

    // One archive of a list.
    struct Archive {
        int32_t mStageNo = -1;
        int32_t mBlockNo = -1;
        int32_t mOption = 0;
        bool mbMade = false;
        bool mbLoaded = false;
        bool mbFailed = false;
    };

    // The key of an archive request.
    struct Key {
        int32_t mStageNo = kAny;
        int32_t mBlockNo = kAny;
        int32_t mOption = kAny;
    };

    // Whether the list of kind holds a matching archive that is not made
    // yet, or loaded and not failed. Option kAny matches any option.
    bool hasArchive(uint32_t kind, int32_t stage, int32_t block, int32_t option) const;
    bool requestArchiveByInfo(uint32_t kind, const Key& key) const
    {
        return hasArchive(kind, key.mStageNo, key.mBlockNo, key.mOption);
    }
    void addArchive(uint32_t kind, const Archive& archive);

    static sBGLoad* mpInstance;

private:
    std::vector<Archive> mArchives[kKindCount];
};
