#include "game/game_systems/system_factory.h"

#include "engine/core/object/fatal_error.h"

namespace nSystemFactory {

namespace {

CreateHook gHook = nullptr;
void* gContext = nullptr;

} // namespace

void setCreateHook(CreateHook hook, void* context)
{
    gHook = hook;
    gContext = context;
}

KxObject* create(const KxDTI& record)
{
    KxObject* object = gHook ? gHook(record, gContext) : record.createInstance();
    if (!object || !object->isKindOf(&record))
        fatalError("The system %s could not be created.", record.getName());
    return object;
}

} // namespace nSystemFactory
