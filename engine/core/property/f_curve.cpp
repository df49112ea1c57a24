#include "engine/core/property/f_curve.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxFCurve, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(KxFCurve::Key, "KxFCurve::Key", KxObject, 0, 0, KxDTIFor<KxFCurve::Key>)

namespace {

// Bisection steps that find the Bezier parameter of a frame.
constexpr int kBezierSteps = 21;

float bezierSegment(float t, float f0, float f1, const KxFCurve::KeyData& k0, const KxFCurve::KeyData& k1)
{
    const KxFCurve::Polynomial x = KxFCurve::bezierToPolynomial(f0, f0 + k0.rtanx, f1 + k1.ltanx, f1);
    const KxFCurve::Polynomial y =
        KxFCurve::bezierToPolynomial(k0.value, k0.value + k0.rtany, k1.value + k1.ltany, k1.value);
    // Assumes handles that keep the frame rising with s.
    float lo = 0.0f;
    float hi = 1.0f;
    float s = 0.5f;
    for (int i = 0; i < kBezierSteps; ++i) {
        if (t > static_cast<float>(x.evaluate(s)))
            lo = s;
        else
            hi = s;
        s = (lo + hi) * 0.5f;
    }
    return static_cast<float>(y.evaluate(s));
}

} // namespace

void KxFCurve::Key::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "frame", mData.frame));
    list->addProperty(P::member<P::TYPE_U32>(this, "interpolation", mData.interpolation));
    list->addProperty(P::member<P::TYPE_F32>(this, "value", mData.value));
    list->addProperty(P::member<P::TYPE_F32>(this, "rtany", mData.rtany));
    list->addProperty(P::member<P::TYPE_F32>(this, "ltany", mData.ltany));
    list->addProperty(P::member<P::TYPE_F32>(this, "right", mData.right));
    list->addProperty(P::member<P::TYPE_F32>(this, "left", mData.left));
    list->addProperty(P::member<P::TYPE_F32>(this, "rtanx", mData.rtanx));
    list->addProperty(P::member<P::TYPE_F32>(this, "ltanx", mData.ltanx));
}

double KxFCurve::Polynomial::evaluate(double s) const
{
    return ((static_cast<double>(c3) * s + c2) * s + c1) * s + c0;
}

KxFCurve::KxFCurve()
{
    mKeys.setAutoDelete(true);
    for (int i = 0; i < 2; ++i) {
        Key* key = new Key;
        if (key && !mKeys.push(key))
            delete key;
    }
}

KxFCurve::~KxFCurve() = default;

void KxFCurve::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mKeys", mKeys));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDefaultValue", mDefaultValue));
}

KxFCurve::Polynomial KxFCurve::bezierToPolynomial(float p0, float p1, float p2, float p3)
{
    return {-p0 + 3.0f * p1 - 3.0f * p2 + p3, 3.0f * p0 - 6.0f * p1 + 3.0f * p2, -3.0f * p0 + 3.0f * p1, p0};
}

KxFCurve::Polynomial KxFCurve::hermiteToPolynomial(float p0, float m0, float p1, float m1)
{
    return {2.0f * p0 + m0 - 2.0f * p1 + m1, -3.0f * p0 - 2.0f * m0 + 3.0f * p1 - m1, m0, p0};
}

float KxFCurve::evaluateSegment(float t, const KeyData& k0, const KeyData& k1, float defaultValue)
{
    const float f0 = static_cast<float>(k0.frame);
    const float f1 = static_cast<float>(k1.frame);
    const float span = f1 - f0;
    const float u = span != 0.0f ? (t - f0) / span : 0.0f;
    switch (k0.interpolation) {
        case DEFAULT:
            return defaultValue;
        case STEP:
            return k0.value;
        case LINEAR:
            return k0.value + u * (k1.value - k0.value);
        case BEZIER:
            return bezierSegment(t, f0, f1, k0, k1);
        case HERMITE: {
            const Polynomial p = hermiteToPolynomial(k0.right, k0.rtany * span, k1.left, k1.ltany * span);
            return static_cast<float>(p.evaluate(u));
        }
        default:
            return 0.0f;
    }
}

float KxFCurve::evaluate(uint32_t segment, float t) const
{
    const uint32_t count = mKeys.getLength();
    const Key* k0 = getKey(segment);
    const Key* k1 = getKey(segment + 1);
    if (k0 && k1)
        return evaluateSegment(t, k0->mData, k1->mData, mDefaultValue);
    const Key* last = count > 0 ? getKey(count - 1) : nullptr;
    return last ? last->mData.value : mDefaultValue;
}
