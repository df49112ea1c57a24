#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

// The type records of a subtree of the class tree, collected in pre-order
// (each class before its subclasses) for class pickers and tools. The search
// parameters are a reflected object of their own, so the list and how it was
// made can be shown and edited through the property system. The list owns
// its entries.
class KxDtiArray : public KxObject {
    KX_DTI_DECLARE(KxDtiArray)

public:
    // One found record and its depth below the search root. Classes derived
    // from it and named as save type get onFound as their hook.
    class DtiSave : public KxObject {
        KX_DTI_DECLARE(DtiSave)

    public:
        void registerProperties(KxPropertyList* list) override;
        // Runs once the record and depth are set.
        virtual void onFound() {}

        // The record's name; the empty text without a record.
        const char* getName() const;
        // "Name" is read-only: the value is ignored.
        void setName(const KxString&) {}

        KxDTI* mpDti = nullptr;
        int32_t mDepth = 0;
    };

    // Keeps a record when true.
    using Filter = bool (*)(KxObject* filterObject, KxDTI* record);
    // True when a goes before b.
    using SortComparator = bool (*)(KxObject* sortObject, DtiSave* a, DtiSave* b, uint32_t sortData);

    // How a search runs. Callers build one, change single fields and hand it
    // to the constructor or search, which copy it.
    class DtiSearchParam : public KxObject {
        KX_DTI_DECLARE(DtiSearchParam)

    public:
        DtiSearchParam();
        void registerProperties(KxPropertyList* list) override;

        // Stored and shown only.
        bool mbNestSpace = true;
        bool mbSort = false;
        // Sorting uses the comparator when both it and its object are set,
        // else lessByName.
        KxObject* mpSortObject = nullptr;
        SortComparator mpSortComparator = nullptr;
        uint32_t mSortData = 0;
        // Levels below the root that are visited; -1 for no limit.
        int32_t mSearchDepth = -1;
        bool mbIncludeAbstract = false;
        bool mbIncludeHidden = false;
        // Class of the entries created for found records: DtiSave or derived.
        KxDTI* mpSaveType;
    };

    // With its own record as root the list stays empty.
    KxDtiArray();
    // Searches below root unless root is this class's record or lies below
    // it. The filter is used when both it and its object are set; a null
    // param keeps the defaults.
    KxDtiArray(KxDTI* root, KxObject* filterObject, Filter filter, const DtiSearchParam* param);
    ~KxDtiArray() override;

    void registerProperties(KxPropertyList* list) override;

    // Drops the entries and searches again with the new filter and, when
    // given, the new parameters.
    void search(KxDTI* root, KxObject* filterObject, Filter filter, const DtiSearchParam* param);

    uint32_t getCount() const { return mDtiArray.getLength(); }
    DtiSave* getAt(uint32_t i) const { return static_cast<DtiSave*>(mDtiArray.get(i)); }
    // Record of entry i; null past the end.
    KxDTI* getDti(uint32_t i) const;
    const DtiSearchParam& getSearchParam() const { return mDtiSearchParam; }

    // Shell sort of the entries with halving gaps; equal entries may swap.
    void sort(SortComparator comparator, KxObject* sortObject, uint32_t sortData);
    // Byte order of the record names (a missing record reads as empty).
    static bool lessByName(KxObject* sortObject, DtiSave* a, DtiSave* b, uint32_t sortData);

private:
    void build(KxDTI* root);
    void addEntry(KxDTI* record, int32_t depth);
    // Upper bound of the records a search visits: first and its following
    // siblings with their subtrees, levels from maxDepth on not counted.
    static uint32_t countNodes(const KxDTI* first, int32_t level, int32_t maxDepth);

    KxObject* mpFilterObject = nullptr;
    Filter mpFilter = nullptr;
    DtiSearchParam mDtiSearchParam;
    KxArray mDtiArray;
};
