#include "game/scenario/scenario_resource.h"

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "game/hit/area_hit.h"
#include "game/scenario/scenario.h"
#include "game/scenario/scenario_arg.h"
#include "game/scenario/scenario_param.h"

KX_DTI_DEFINE(cScenarioData, KxObject, 0, 0)
KX_DTI_DEFINE(rScenario, cResource, 0, 0)

namespace {

constexpr uint32_t kObjectTable = 0x10000;
constexpr uint32_t kKindMessage = 3;
// The prompt priority a record keeps until the load decides it.
constexpr uint32_t kUndecidedPromptPriority = 4;
constexpr uint32_t kMessagePromptPriority = 2;
constexpr uint32_t kOtherPromptPriority = 1;

} // namespace

cScenarioData::~cScenarioData()
{
    delete mpParam;
    delete mpShape;
    delete mpArg;
}

void cScenarioData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenarioData::getParam, &cScenarioData::setParam>(this, "Param"));
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenarioData::getShape, &cScenarioData::setShape>(this, "Shape"));
    list->addProperty(P::accessor<P::TYPE_CLASS, &cScenarioData::getArg, &cScenarioData::setArg>(this, "Arg"));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
}

void cScenarioData::setParam(cScenarioParam* param)
{
    if (param == mpParam)
        return;
    delete mpParam;
    mpParam = param;
}

void cScenarioData::setShape(cAreaHitShapeData* shape)
{
    if (shape == mpShape)
        return;
    delete mpShape;
    mpShape = shape;
}

void cScenarioData::setArg(cScenarioArg* arg)
{
    if (arg == mpArg)
        return;
    delete mpArg;
    mpArg = arg;
}

rScenario::rScenario()
{
    mArray.setAutoDelete(true);
}

void rScenario::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASS>(this, "mArray", mArray));
}

bool rScenario::load(KxStream* stream)
{
    mArray.clear(false);
    if (!stream)
        return false;
    KxQfs qfs(kObjectTable);
    qfs.setSingleOwner(true);
    if (qfs.load(stream, kFormat, this) != this || !qfs.isComplete()) {
        mArray.clear(false);
        return false;
    }
    mArray.setAutoDelete(true);
    for (KxObject* element : mArray.elements()) {
        if (!element || !element->isKindOf(&cScenarioData::DTI()))
            continue;
        cScenarioParam* param = static_cast<cScenarioData*>(element)->getParam();
        if (param && param->mActBtnScePrio == kUndecidedPromptPriority)
            param->mActBtnScePrio = param->mTaskType == kKindMessage ? kMessagePromptPriority : kOtherPromptPriority;
    }
    return true;
}

bool rScenario::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}
