#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/object/object.h"
#include "game/game_systems/vyr_model.h"

// One class family (and class) to collect. Family key 0xFFFF takes every
// live model; class byte 0xFF every class of the family.
class sVyrModel::GatherModelTarget : public KxObject {
    KX_DTI_DECLARE(GatherModelTarget)

public:
    static constexpr uint16_t kAllFamilies = 0xFFFF;
    static constexpr uint8_t kAllClasses = 0xFF;

    uint16_t mFamily = kAllFamilies;
    uint8_t mClass = kAllClasses;
};

// Drops the gathered models for which the function answers the value.
class sVyrModel::GatherModelFilter : public KxObject {
    KX_DTI_DECLARE(GatherModelFilter)

public:
    using Function = uint8_t (*)(uVyrModel* model, uintptr_t user);

    Function mpFunction = nullptr;
    uintptr_t mUser = 0;
    uint8_t mValue = 0;
};

// Orders the gathered models: a model moves down past its neighbour while
// the function answers anything but the value.
class sVyrModel::GatherModelSort : public KxObject {
    KX_DTI_DECLARE(GatherModelSort)

public:
    using Function = uint8_t (*)(uVyrModel* a, uVyrModel* b, uintptr_t user);

    Function mpFunction = nullptr;
    uintptr_t mUser = 0;
    uint8_t mValue = 0;
};

// A reusable gather request: which live models to collect, which to drop
// and how to order them. Owns its lists' elements.
class sVyrModel::GatherModelData : public KxObject {
    KX_DTI_DECLARE(GatherModelData)

public:
    GatherModelData();
    ~GatherModelData() override;

    void addTarget(uint16_t family, uint8_t classByte);
    // Family (a << 4) | (b >> 4), class (b << 4) | (c & 0xF); c 255 takes
    // every class.
    void addTargetByNumber(uint32_t a, uint32_t b, uint32_t c);
    void addFilter(GatherModelFilter::Function function, uintptr_t user, uint8_t value);
    void addSort(GatherModelSort::Function function, uintptr_t user, uint8_t value);

    KxArray mTargets;
    KxArray mSorts;
    KxArray mFilters;
};

// One run of the sorted model list whose models share a class family.
class sVyrModel::SearchInfo : public KxObject {
    KX_DTI_DECLARE(SearchInfo)

public:
    // The class id shifted right by 8; runs compare its low 16 bits.
    int32_t mKey = -1;
    int32_t mFirst = -1;
    int32_t mLast = -1;
};

// A placement of a layout list: its layout id and the stage of the list.
class sVyrModel::LayoutIDData : public KxObject {
    KX_DTI_DECLARE(LayoutIDData)

public:
    uVyrModel::LayoutID mLayoutID;
    int32_t mListStage = -1;
};
