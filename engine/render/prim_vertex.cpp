#include "engine/render/prim_vertex.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(nPrim::PrimVertex, KxObject, 0, 0)

namespace nPrim {

void PrimVertex::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    if (mMask & POS)
        list->addProperty(P::member<P::TYPE_FLOAT3>(this, "mPos", mPos));
    if (mMask & COLOR)
        list->addProperty(P::member<P::TYPE_COLOR>(this, "mColor", mColor));
    if (mMask & SCALE)
        list->addProperty(P::member<P::TYPE_F32>(this, "mScale", mScale));
    if (mMask & HDR_INTENSITY)
        list->addProperty(P::member<P::TYPE_U32>(this, "mHdrIntensity", mHdrIntensity));
    if (mMask & BINORMAL)
        list->addProperty(P::member<P::TYPE_U32>(this, "mBinormal", mBinormal));
    if (mMask & TEX_COORD) {
        list->addProperty(P::member<P::TYPE_F32>(this, "mTexCoordU", mTexCoordU));
        list->addProperty(P::member<P::TYPE_F32>(this, "mTexCoordV", mTexCoordV));
    }
    if (mMask & NORMAL)
        list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mNormal", mNormal));
    if (mMask & TANGENT)
        list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTangent", mTangent));
}

} // namespace nPrim
