#include "engine/render/hemi_sphere_light.h"

#include <cstring>
#include <span>

#include "engine/core/property/property_list.h"
#include "engine/core/property/spherical_harmonics.h"

KX_DTI_DEFINE(uHemiSphereLight, uLight, 0, 0)

uHemiSphereLight::uHemiSphereLight()
{
    initKind(0, ATTR_AMBIENT, 127, false);
}

void uHemiSphereLight::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uLight::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mRevColor", mRevColor));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDir", mDir));
}

bool uHemiSphereLight::addToSphericalHarmonics(cDraw*, const KxVector4&, float* out)
{
    std::memset(out, 0, kSHFloats * sizeof(float));
    const float upper[3] = {mColor.x, mColor.y, mColor.z};
    const float lower[3] = {mRevColor.x, mRevColor.y, mRevColor.z};
    KxSphericalHarmonics::projectHemisphere(mDir, std::span<const float, 3>(upper), std::span<const float, 3>(lower),
                                            std::span<float, 9>(out, 9), std::span<float, 9>(out + 12, 9),
                                            std::span<float, 9>(out + 24, 9));
    return true;
}
