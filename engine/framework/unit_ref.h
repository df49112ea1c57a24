#pragma once
#include <cstdint>

#include "engine/core/object/critical_section.h"
#include "engine/core/property/property.h"

class cUnit;

// A reference to a unit its holder does not own (a camera's target, a
// partner). Every reference registers in one global list; once a frame, at
// the end of the frame timer, the list's walk makes each reference forget a
// unit that left the active states. A killed unit is deleted only after
// such a walk, so a reference never leads to a deleted unit.
class cUnitRef {
public:
    // The global list of references. Its lock is always taken, so
    // references may come and go on any thread, also during job runs.
    class List {
    public:
        List();
        void add(cUnitRef* ref);
        // Joins the neighbours; the reference's own links stay as they were.
        void remove(cUnitRef* ref);
        // Calls update on every reference, head to tail.
        void updateAll();

        cUnitRef* getHead() const { return mpHead; }
        cUnitRef* getTail() const { return mpTail; }

    private:
        cUnitRef* mpHead = nullptr;
        cUnitRef* mpTail = nullptr;
        KxCriticalSection mLock;
    };

    explicit cUnitRef(cUnit* unit = nullptr);
    // A copy registers a reference of its own.
    cUnitRef(const cUnitRef& other);
    cUnitRef& operator=(const cUnitRef& other);
    virtual ~cUnitRef();

    // Forgets a unit whose state is neither 1 nor 2; answers the unit's
    // state, 0 without a unit.
    virtual uint32_t update();

    // Takes a unit in state 1 or 2, or none. Any other unit is refused
    // (false) and the reference holds none: a unit already dying could
    // otherwise be deleted before the next walk clears the reference.
    bool setUnit(cUnit* unit);
    cUnit* getUnit() const { return mpUnit; }
    // Property access: an object that is not a unit is refused and the
    // reference keeps what it held.
    KxObject* getObject() const;
    void setObject(KxObject* object);

    // A class reference property over a reference the owner reaches through
    // Get and Set; it records the unit class, so readers refuse other
    // classes before the setter sees them.
    template <auto Get, auto Set, class Owner = kx_property_detail::OwnerOf<Get, Set>>
    static KxProperty property(KxObject* owner, const char* name)
    {
        KxProperty p = KxProperty::accessor<KxProperty::TYPE_CLASSREF, Get, Set>(owner, name, KX_PROP_REFERENCE);
        p.mpClass = unitClass();
        return p;
    }

    cUnitRef* getNext() const { return mpNext; }
    cUnitRef* getPrev() const { return mpPrev; }

    static List* getList();
    static const KxDTI* unitClass();

private:
    cUnitRef* mpNext = nullptr;
    cUnitRef* mpPrev = nullptr;
    cUnit* mpUnit = nullptr;
};
