#include "engine/render/light_volume.h"

cLightVolume* cLightVolume::create(uLight*)
{
    return new cLightVolume;
}

void cLightVolume::update(uLight*) {}

void cLightVolume::draw(cDraw*, uLight*) {}
