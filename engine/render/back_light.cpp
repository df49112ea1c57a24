#include "engine/render/back_light.h"

#include "engine/render/draw.h"

KX_DTI_DEFINE(uBackLight, uLight, 0, 0)

uBackLight::uBackLight()
{
    initKind(0, ATTR_AMBIENT, 127, false);
}

bool uBackLight::addToSphericalHarmonics(cDraw* draw, const KxVector4&, float* out)
{
    const KxMatrix44& view = *draw->getViewMatrix();
    // The negated third column: the way the view looks.
    writeDirectional({-view.m[0][2], -view.m[1][2], -view.m[2][2]}, mColor, out);
    return true;
}
