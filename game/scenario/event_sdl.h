#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/object/object.h"

class cResource;

// The numbered list of the stage's event scheduler timelines: the episode
// area hands each scheduler resource in while the stage loads, the scenario
// orders find a timeline by its number.
class cEventSdl : public KxObject {
    KX_DTI_DECLARE(cEventSdl)

public:
    // One timeline with the number its path gives (0 when none); it holds
    // one reference to the resource.
    class cEventSdlData : public KxObject {
        KX_DTI_DECLARE(cEventSdlData)

    public:
        cEventSdlData() = default;
        ~cEventSdlData() override;
        cEventSdlData(const cEventSdlData&) = delete;
        cEventSdlData& operator=(const cEventSdlData&) = delete;

        int32_t mNo = 0;
        cResource* mpResource = nullptr;
    };

    cEventSdl();
    ~cEventSdl() override = default;

    // A path without "_" adds nothing; the number is the decimal value of
    // the path's last four characters when they are all hexadecimal digits.
    void add(cResource* resource);
    // The first timeline of that number, or null.
    cResource* find(int32_t number) const;
    uint32_t getCount() const { return mList.getLength(); }

private:
    KxArray mList;
};
