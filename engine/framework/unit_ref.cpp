#include "engine/framework/unit_ref.h"

#include "engine/framework/unit.h"

cUnitRef::List::List()
{
    mLock.setEnabled(true);
}

void cUnitRef::List::add(cUnitRef* ref)
{
    mLock.enter();
    ref->mpPrev = mpTail;
    ref->mpNext = nullptr;
    if (mpTail)
        mpTail->mpNext = ref;
    else
        mpHead = ref;
    mpTail = ref;
    mLock.leave();
}

void cUnitRef::List::remove(cUnitRef* ref)
{
    mLock.enter();
    if (ref->mpPrev)
        ref->mpPrev->mpNext = ref->mpNext;
    else if (mpHead == ref)
        mpHead = ref->mpNext;
    if (ref->mpNext)
        ref->mpNext->mpPrev = ref->mpPrev;
    else if (mpTail == ref)
        mpTail = ref->mpPrev;
    mLock.leave();
}

void cUnitRef::List::updateAll()
{
    mLock.enter();
    for (cUnitRef* ref = mpHead; ref; ref = ref->mpNext)
        ref->update();
    mLock.leave();
}

cUnitRef::List* cUnitRef::getList()
{
    static List list;
    return &list;
}

cUnitRef::cUnitRef(cUnit* unit)
{
    // The unit first: a walk on another thread may reach the reference as
    // soon as it is in the list.
    setUnit(unit);
    getList()->add(this);
}

cUnitRef::cUnitRef(const cUnitRef& other) : cUnitRef(other.mpUnit) {}

cUnitRef& cUnitRef::operator=(const cUnitRef& other)
{
    setUnit(other.mpUnit);
    return *this;
}

cUnitRef::~cUnitRef()
{
    getList()->remove(this);
}

uint32_t cUnitRef::update()
{
    if (!mpUnit)
        return 0;
    const uint32_t state = mpUnit->getState();
    if (!mpUnit->isActive())
        mpUnit = nullptr;
    return state;
}

bool cUnitRef::setUnit(cUnit* unit)
{
    if (unit && !unit->isActive()) {
        mpUnit = nullptr;
        return false;
    }
    mpUnit = unit;
    return true;
}

KxObject* cUnitRef::getObject() const
{
    return mpUnit;
}

void cUnitRef::setObject(KxObject* object)
{
    if (!object) {
        setUnit(nullptr);
        return;
    }
    if (KxObject* unit = object->castTo(&cUnit::DTI()))
        setUnit(static_cast<cUnit*>(unit));
}

const KxDTI* cUnitRef::unitClass()
{
    return &cUnit::DTI();
}
