#include "engine/framework/unit.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_ABSTRACT(cUnit, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

// Init requested, no line, Move, Draw and shown on, views 0-3.
constexpr uint32_t kInitialFlags = cUnit::STATE_INIT | (cUnit::kNoLine << cUnit::kLineShift) | cUnit::FLAG_MOVE |
                                   cUnit::FLAG_DRAW | cUnit::FLAG_SHOWN | (0xFu << cUnit::kViewShift);

} // namespace

cUnit::cUnit() : mFlags(kInitialFlags) {}

cUnit::~cUnit() = default;

void cUnit::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getMove, &cUnit::setMove>(this, "Move", 0x80));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getDraw, &cUnit::setDraw>(this, "Draw", 0x80));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getFix, &cUnit::setFix>(this, "Fix", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &cUnit::getDrawMode, &cUnit::setDrawMode>(this, "mDrawMode", 0x80));
    list->addProperty(P::accessor<P::TYPE_U32, &cUnit::getDrawView, &cUnit::setDrawView>(this, "mDrawView", 0x80));
    list->addProperty(P::accessor<P::TYPE_STRING, &cUnit::getName>(this, "Name", 0x83));
    list->addProperty(
        P::accessor<P::TYPE_U32, &cUnit::getMoveLineValue, &cUnit::setMoveLineValue>(this, "mMoveLine", 0x81));
    list->addProperty(P::accessor<P::TYPE_U32, &cUnit::getStateValue, &cUnit::setStateValue>(this, "mBeFlag", 0x83));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRno", mRno, 0x01));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUnitParam", mUnitParam, 0x01));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTime", mDeltaTime, 0x01));
    list->addProperty(P::member<P::TYPE_U64>(this, "mUnitGroup", mUnitGroup, 0x03));
    list->addProperty(P::accessor<P::TYPE_BOOL, &cUnit::getDraw, &cUnit::setDraw>(this, "Trans", 0x83));
    list->addProperty(P::accessor<P::TYPE_U32, &cUnit::getDrawMode, &cUnit::setDrawMode>(this, "mTransMode", 0x83));
    list->addProperty(P::accessor<P::TYPE_U32, &cUnit::getDrawView, &cUnit::setDrawView>(this, "mTransView", 0x83));
}

void cUnit::init() {}

uint64_t cUnit::getUnitGroup()
{
    return 0;
}

uint64_t cUnit::getSystemGroup()
{
    return 0;
}

void cUnit::move() {}

void cUnit::lateUpdate() {}

void cUnit::postMove() {}

void cUnit::draw(cDraw*) {}

bool cUnit::getCenter(KxVector4*)
{
    return false;
}

const char* cUnit::getName()
{
    return getDTI()->getName();
}

void cUnit::shiftOrigin(const KxVector3&, uint32_t) {}

void cUnit::kill()
{
    if (!getFix() && isActive())
        setState(STATE_DYING);
}

void cUnit::getSceneOrder(uint32_t* outCategory, uint32_t* outOrder)
{
    *outCategory = 9;
    *outOrder = 0;
}
