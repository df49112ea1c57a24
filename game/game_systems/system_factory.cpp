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

KxObject* create(const Request& request)
{
    KxObject* object = gHook ? gHook(request, gContext) : request.makeDefault();
    if (!object || !object->isKindOf(&request.record()))
        fatalError("The system %s could not be created.", request.record().getName());
    return object;
}

} // namespace nSystemFactory
