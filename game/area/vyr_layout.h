#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/resource.h"

class cSetInfoCoord;

// The "lot" layout resource: the placement entries of one layout group of a
// stage and a table from record id to entry. So far a least form built in
// memory; the layout owns its placement records.
class rVyrLayout : public cResource {
    KX_DTI_DECLARE(rVyrLayout)

public:
    static constexpr uint32_t kIdCount = 1024;

    // One placement entry.
    struct SetInfo {
        int16_t mID = -1;
        std::string mUnitClassName;
        std::unique_ptr<KxObject> mpInfo;
    };

    rVyrLayout();
    ~rVyrLayout() override;

    // Appends an entry under id and points the id's table slot at it; false
    // for an id outside the table.
    bool addSetInfo(int16_t id, std::unique_ptr<KxObject> info, const char* unitClassName = "");
    // Entry index's record id, -1 when there is none.
    int32_t getSetInfoId(int32_t index) const;
    uint32_t getSetInfoCount() const { return uint32_t(mSetInfos.size()); }
    // The entry of record id, null when the table has none.
    SetInfo* findSetInfo(int32_t id);
    // The group number: the path's last three characters in decimal, -1
    // when they are not three digits.
    int32_t getGroupNo() const;

    std::vector<SetInfo> mSetInfos;
    std::array<int16_t, kIdCount> mIdToIndex;
};
