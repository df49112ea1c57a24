#include "game/game_systems/save_inspector.h"

KX_DTI_DEFINE(sSaveInspector, cSystem, 0, 0)

sSaveInspector* sSaveInspector::mpInstance = nullptr;

sSaveInspector::sSaveInspector()
{
    mpInstance = this;
}

sSaveInspector::~sSaveInspector()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
