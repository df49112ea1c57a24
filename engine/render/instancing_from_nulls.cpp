#include "engine/render/instancing_from_nulls.h"

#include <algorithm>
#include <new>

#include "engine/core/property/property_list.h"
#include "engine/render/instancing_from_matrices.h"
#include "engine/render/null_point_list.h"

KX_DTI_DEFINE(cInstancingFromNulls, cInstancingDynamic, 0, 0)

namespace {

constexpr uint32_t kTransformFloats = 12;

} // namespace

cInstancingFromNulls::cInstancingFromNulls() = default;

cInstancingFromNulls::~cInstancingFromNulls()
{
    cInstancingFromNulls::clear();
}

void cInstancingFromNulls::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = cInstancingFromNulls;
    cInstancingDynamic::registerProperties(list);
    list->addProperty(KxProperty(this, "mpNulls", "resource", P::getter<P::TYPE_CLASSREF, &C::getNullsObject>(),
                                 P::setter<P::TYPE_CLASSREF, &C::setNullsObject>(), 0, nullptr, nullptr));
}

KxObject* cInstancingFromNulls::getNullsObject() const
{
    return mpNulls;
}

void cInstancingFromNulls::setNullsObject(KxObject* object)
{
    setNulls(object && object->isKindOf(&cNullPointList::DTI()) ? static_cast<cNullPointList*>(object) : nullptr);
}

void cInstancingFromNulls::dropTransforms()
{
    mpTransforms.reset();
    mNullNum = 0;
}

void cInstancingFromNulls::clear()
{
    cInstancingDynamic::clear();
    if (mpNulls)
        mpNulls->release();
    mpNulls = nullptr;
    dropTransforms();
}

void cInstancingFromNulls::setNulls(cNullPointList* nulls)
{
    if (nulls == mpNulls)
        return;
    if (nulls)
        nulls->addRef();
    if (mpNulls)
        mpNulls->release();
    mpNulls = nulls;
    if (!nulls)
        return;
    removeInstances(0, 0);
    dropTransforms();
    const uint32_t count = std::min(nulls->getNullNum(), kMaxNulls);
    mpTransforms.reset(new (std::nothrow) float[size_t(count) * kTransformFloats]);
    if (!mpTransforms)
        return;
    mNullNum = count;
    for (uint32_t i = 0; i < count; ++i)
        storeInstanceTransform(nulls->getNullMatrix(i), mpTransforms.get() + size_t(i) * kTransformFloats);
    for (uint32_t i = 0; i < count; ++i)
        addInstance(i);
}

void cInstancingFromNulls::getInstanceMatrix(KxMatrix44* out, uint32_t id) const
{
    if (id < mNullNum)
        *out = loadInstanceTransform(mpTransforms.get() + size_t(id) * kTransformFloats);
}

const float* cInstancingFromNulls::getInstanceData(uint32_t id) const
{
    return id < mNullNum ? mpTransforms.get() + size_t(id) * kTransformFloats : nullptr;
}
