#pragma once
#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

// What a zone means to the game: the base of every contents kind a game
// system defines. Contents live in the lists of a contents pool, which owns
// and deletes them; they are read from and written to zone resources as
// reflected objects and copied when a layout copies a resource's pool.
class cZoneContents : public KxObject {
    KX_DTI_DECLARE(cZoneContents)

public:
    cZoneContents() = default;
    ~cZoneContents() override;

    void registerProperties(KxPropertyList* list) override;
    // A second registration entry; no contents class replaces it.
    virtual void registerContentsProperties(KxPropertyList* list) { cZoneContents::registerProperties(list); }
    // Copies every registered member when other is of exactly this class.
    virtual void copyAllProperties(KxObject* other);
    // Takes the names and Use of other; false: the copy is not complete.
    // Derived classes copy their own members and answer true when done.
    virtual bool copy(const cZoneContents* other);
    // Kind-specific hook; nothing in the base.
    virtual void onCategoryHook() {}

    // The list copy protocol: copy, else the full member copy with Native
    // cleared.
    void copyFrom(cZoneContents* other);
    // Clears the name and sets the category.
    void setCategory(const char* text);

    KxString mName;
    KxString mCategoryName;
    bool Use = false;
    // Belongs to a resource's data; cleared on generic copies.
    bool Native = false;
};
