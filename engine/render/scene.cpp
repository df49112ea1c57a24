#include "engine/render/scene.h"

#include "engine/core/property/property_list.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(nDraw::Scene, nDraw::Resource, 0, 0)

namespace nDraw {

namespace {

constexpr const char* kGroup = "nDraw::Scene";
constexpr uint32_t kDepthFormat = 15;
constexpr uint32_t kFloatFormat = 2;
constexpr uint32_t kWideFormat = 6;
constexpr uint32_t kFloat32Format = 38;
constexpr uint32_t kColorFormat = 39;
// Main-target flags of encoded high dynamic range: decode 13, encode 1.
constexpr uint32_t kHdrFlags = 0x10D000;
constexpr uint32_t kFloatMainFlag = 0x80000000;

Texture* target(uint32_t w, uint32_t h, uint32_t format, uint32_t usage, uint32_t flags, Texture* source = nullptr)
{
    return new Texture(w, h, 1, 1, format, usage, flags, source, 0, nullptr, 0);
}

Texture* shared(const char* group, const char* name, uint32_t w, uint32_t h, uint32_t format, uint32_t usage,
                uint32_t flags)
{
    return Texture::createShared(group, name, w, h, 1, 1, format, usage, flags, 0);
}

Texture* again(Texture* texture)
{
    if (texture)
        texture->tryAddRef();
    return texture;
}

void drop(Texture*& texture)
{
    if (texture)
        texture->release();
    texture = nullptr;
}

} // namespace

Scene::Scene() : Scene(SceneDesc{0, 0, 1, 0, 0, 0.0f, 0, 1, 3, 0}) {}

Scene::Scene(const SceneDesc& desc)
{
    build(desc);
}

Scene::~Scene()
{
    for (Texture** member : {&mpRTPostTarget,
                             &mpRTMainTarget,
                             &mpPostTarget,
                             &mpMainTarget,
                             &mpHDRTarget,
                             &mpLightMask,
                             &mpAmbientMask,
                             &mpDepthStencil,
                             &mpStencil,
                             &mpBlendTarget,
                             &mpMainTargetReduction,
                             &mpGBuffer,
                             &mpLightAccumulation0,
                             &mpLightAccumulation1,
                             &mpGBufferTrans,
                             &mpDSFBufferTrans,
                             &mpLightAccumulationTrans0,
                             &mpLightAccumulationTrans1,
                             &mpTempDistortionTex,
                             &mpBackFaceDepthStencil,
                             &mpTanBuffer,
                             &mpZPrepassTarget,
                             &mpMainDepthStencil,
                             &mpReadableDepth,
                             &mpReducedDepth,
                             &mpTransparentDepth,
                             &mpHDRQuarterTarget})
        drop(*member);
}

uint32_t Scene::chooseMultisample(int32_t antiAlias, uint32_t format)
{
    const sRender* render = sRender::mpInstance;
    bool available = antiAlias >= 0 && antiAlias <= 8 && render;
    if (available) {
        const uint32_t word = render->getMultisampleCaps(format, antiAlias < 4 ? 0 : 1);
        const uint32_t bit = antiAlias < 4 ? uint32_t(antiAlias) : uint32_t(antiAlias - 4);
        available = (word >> bit) & 1;
    }
    if (!available) {
        mAntiAliasMode = 0;
        return 0;
    }
    return uint32_t(antiAlias) << 8;
}

uint32_t Scene::chooseAccumulationFormat()
{
    const uint32_t caps = sRender::mpInstance ? sRender::mpInstance->getFormatCaps() : 0;
    const bool float16 = caps & sRender::CAP_FLOAT16_TARGET;
    const bool wide = caps & sRender::CAP_A2B10G10R10_TARGET;
    const bool float32 = caps & sRender::CAP_FORMAT38_TARGET;
    const int32_t n = mLightAccumulationLayout;
    const int32_t m = mLightingMode;
    if (n < 0 || n > 2 || m < 0 || m > 3)
        return kColorFormat;
    if (m == 0 || m == 3)
        return n == 2 && mHdrMode == 2 && wide ? kWideFormat : kColorFormat;
    if (n <= 1) {
        if (float16)
            return kFloatFormat;
    } else if (m == 1) {
        if (float32)
            return kFloat32Format;
        if (float16)
            return kFloatFormat;
        if (mHdrMode == 2 && wide)
            return kWideFormat;
    } else {
        if (float16)
            return kFloatFormat;
        if (float32)
            return kFloat32Format;
        if (mHdrMode == 2 && wide)
            return kWideFormat;
    }
    mLightingMode = 3;
    return kColorFormat;
}

void Scene::build(const SceneDesc& d)
{
    const sRender* render = sRender::mpInstance;
    const uint32_t caps = render ? render->getFormatCaps() : 0;
    mAttributes = d.attributes;
    mHDREmphasis = d.hdrEmphasis;
    setClearColor(d.clearColor);
    mHdrMode = d.hdr == 1 || d.hdr == 2 ? d.hdr : 0;
    mAntiAliasMode = d.antiAlias;
    mLightAccumulationLayout = d.lightAccumulationLayout;
    mLightingMode = d.lightingMode;
    mTransparentMode = d.transparentMode;
    mReduction = (d.attributes & ATTR_REDUCTION) != 0;

    const uint32_t w = d.width, h = d.height;
    const uint32_t J = !render || render->isSRGB() ? 40 : 39;
    const uint32_t S = (d.attributes & ATTR_RENDER_SIZE) ? 2 : 0;
    uint32_t G = J, P = J, F = 0;
    if (mHdrMode == 1) {
        F = kHdrFlags;
    } else if (mHdrMode == 2) {
        if (caps & sRender::CAP_FLOAT16_TARGET)
            G = kFloatFormat;
        else
            mHdrMode = 1;
        P = (caps & sRender::CAP_A2B10G10R10_TARGET) ? kWideFormat : J;
        F = kHdrFlags;
    }
    uint32_t postFlags = S;
    if (d.attributes & ATTR_FLOAT_MAIN) {
        G = mHdrMode != 0 ? kFloatFormat : J;
        P = J;
        F = kFloatMainFlag;
        postFlags |= kFloatMainFlag;
    }
    if (d.attributes & ATTR_LIGHT_PREPASS)
        mAntiAliasMode = 0;
    const uint32_t M = chooseMultisample(mAntiAliasMode, G);
    const bool multisampled = M != 0;

    mpZPrepassTarget = shared("ZPrepass", "ZPrepass Dummy", w, h, G, USAGE_RENDER_TARGET, M | 0xD00000);
    mpRTMainTarget = target(w, h, G, USAGE_RENDER_TARGET, F | S | M);
    mpMainTarget = target(w, h, G, USAGE_RENDER_TARGET, F | S);
    const bool readable = d.attributes & ATTR_READABLE_DEPTH;
    mpDepthStencil = target(w, h, kDepthFormat, USAGE_DEPTH_STENCIL, S | (readable ? 0x80 : 0));
    mpMainDepthStencil = multisampled ? target(w, h, kDepthFormat, USAGE_DEPTH_STENCIL, M | S) : again(mpDepthStencil);
    if (readable) {
        mpStencil = target(w, h, kDepthFormat, USAGE_DEPTH_STENCIL, S | 0x10000, mpDepthStencil);
        mpReadableDepth = again(mpDepthStencil);
    }
    if (d.attributes & ATTR_LIGHT_MASK)
        mpLightMask = shared(kGroup, "LightMask", w, h, kColorFormat, USAGE_RENDER_TARGET, S);
    if (d.attributes & ATTR_AMBIENT_MASK)
        mpAmbientMask = shared(kGroup, "AmbientMask", w, h, kColorFormat, USAGE_RENDER_TARGET, S);
    const bool prepass = d.attributes & ATTR_LIGHT_PREPASS;
    const int32_t layout = mLightAccumulationLayout;
    const bool firstAccumulation = layout >= 0 && layout <= 2;
    const bool secondAccumulation = layout == 2;
    uint32_t accumulation = kColorFormat;
    if (prepass) {
        mpGBuffer = shared(kGroup, "GBuffer", w, h, kColorFormat, USAGE_RENDER_TARGET, S);
        accumulation = chooseAccumulationFormat();
        if (firstAccumulation)
            mpLightAccumulation0 = shared(kGroup, "LightAccumulation0", w, h, accumulation, USAGE_RENDER_TARGET, S);
        if (secondAccumulation)
            mpLightAccumulation1 = shared(kGroup, "LightAccumulation1", w, h, accumulation, USAGE_RENDER_TARGET, S);
    }
    if (d.attributes & ATTR_TANGENT)
        mpTanBuffer = shared(kGroup, "TanBuffer", w, h, kColorFormat, USAGE_RENDER_TARGET, 2);
    const bool transparent = prepass && (d.attributes & ATTR_TRANSPARENT);
    if (transparent) {
        uint32_t tw = w, th = h;
        if (mTransparentMode == 2) {
            mpTransparentDepth = target(w, h, kDepthFormat, USAGE_DEPTH_STENCIL, S);
            mpGBufferTrans = target(w, h, kColorFormat, USAGE_RENDER_TARGET, S);
            mpDSFBufferTrans = target(w, h, kColorFormat, USAGE_RENDER_TARGET, S);
        } else {
            tw = w / 2;
            th = h / 2;
            mpReducedDepth = shared("Reduction", "Depth", tw, th, kDepthFormat, USAGE_DEPTH_STENCIL, S);
            mpGBufferTrans = shared(kGroup, "GBuffer", tw, th, kColorFormat, USAGE_RENDER_TARGET, S);
            mpDSFBufferTrans = shared(kGroup, "DSFBuffer", tw, th, kColorFormat, USAGE_RENDER_TARGET, S);
        }
        if (firstAccumulation)
            mpLightAccumulationTrans0 =
                shared(kGroup, "LightAccumulationTrans0", tw, th, accumulation, USAGE_RENDER_TARGET, S);
        if (secondAccumulation)
            mpLightAccumulationTrans1 =
                shared(kGroup, "LightAccumulationTrans1", tw, th, accumulation, USAGE_RENDER_TARGET, S);
    }
    if (mReduction) {
        mpMainTargetReduction = target(w / 2, h / 2, J, USAGE_RENDER_TARGET, 0x8010D000);
        if (!mpReducedDepth)
            mpReducedDepth = shared("Reduction", "Depth", w / 2, h / 2, kDepthFormat, USAGE_DEPTH_STENCIL, S);
    }
    mpRTPostTarget = target(w, h, P, USAGE_RENDER_TARGET, postFlags, multisampled ? mpLightMask : mpRTMainTarget);
    mpPostTarget = target(w, h, P, USAGE_RENDER_TARGET, postFlags, mpMainTarget);
    if (d.attributes & ATTR_DISTORTION)
        mpTempDistortionTex = target(w, h, P, USAGE_RENDER_TARGET, S);
    if (d.attributes & ATTR_HDR_REDUCTION) {
        if (mHdrMode == 2) {
            mpHDRTarget = target(w / 2, h / 2, kFloatFormat, USAGE_RENDER_TARGET, S);
            mpHDRQuarterTarget = target(w / 4, h / 4, kFloatFormat, USAGE_RENDER_TARGET, S);
        } else {
            mpHDRTarget = target(w / 2, h / 2, J, USAGE_RENDER_TARGET, S | 0x211000);
            mpHDRQuarterTarget = target(w / 4, h / 4, J, USAGE_RENDER_TARGET, S | 0x211000);
        }
    }
    if (d.attributes & ATTR_BACK_FACE_DEPTH)
        mpBackFaceDepthStencil = target(w, h, kDepthFormat, USAGE_DEPTH_STENCIL, S | 0x80);

    // The pass table.
    auto set = [&](uint32_t pass, Texture* result, Texture* t0, Texture* t1, Texture* depth) {
        mPasses[pass].result = result;
        mPasses[pass].targets[0] = t0;
        mPasses[pass].targets[1] = t1;
        mPasses[pass].depth = depth;
    };
    set(2, nullptr, mpBackFaceDepthStencil, nullptr, mpBackFaceDepthStencil);
    for (uint32_t pass : {3u, 18u}) {
        if (readable)
            set(pass, nullptr, mpDepthStencil, nullptr, mpDepthStencil);
        else
            set(pass, nullptr, mpZPrepassTarget, nullptr, mpMainDepthStencil);
    }
    if (prepass) {
        set(4, mpGBuffer, mpGBuffer, nullptr, mpDepthStencil);
        set(5, mpGBuffer, mpGBuffer, nullptr, mpDepthStencil);
        set(7, mpLightAccumulation0, mpLightAccumulation0, mpLightAccumulation1, mpDepthStencil);
    }
    if (d.attributes & ATTR_LIGHT_MASK)
        set(6, mpLightMask, mpLightMask, nullptr, mpDepthStencil);
    if (transparent) {
        Texture* depth = mpTransparentDepth ? mpTransparentDepth : mpReducedDepth;
        set(8, mpGBufferTrans, mpGBufferTrans, mpDSFBufferTrans, depth);
        set(9, mpLightAccumulationTrans0, mpLightAccumulationTrans0, mpLightAccumulationTrans1, depth);
    }
    if (d.attributes & ATTR_AMBIENT_MASK)
        set(10, mpAmbientMask, mpAmbientMask, nullptr, mpDepthStencil);
    if (d.attributes & ATTR_TANGENT)
        set(11, mpMainTarget, mpTanBuffer, nullptr, mpMainDepthStencil);
    for (uint32_t pass = 12; pass <= 17; ++pass)
        set(pass, mpMainTarget, mpRTMainTarget, nullptr, mpMainDepthStencil);
    if (mReduction)
        set(19, mpMainTargetReduction, mpMainTargetReduction, nullptr, mpReducedDepth);
    else
        set(19, mpMainTarget, mpRTMainTarget, nullptr, mpMainDepthStencil);
    set(20, mpMainTarget, mpRTMainTarget, nullptr, nullptr);
    for (uint32_t pass = 21; pass <= 24; ++pass)
        set(pass, mpPostTarget, mpRTPostTarget, nullptr, mpDepthStencil);
}

void Scene::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    Resource::registerProperties(list);
    const struct {
        const char* name;
        Texture*& member;
    } members[] = {
        {"mpRTPostTarget", mpRTPostTarget},
        {"mpRTMainTarget", mpRTMainTarget},
        {"mpPostTarget", mpPostTarget},
        {"mpMainTarget", mpMainTarget},
        {"mpHDRTarget", mpHDRTarget},
        {"mpLightMask", mpLightMask},
        {"mpAmbientMask", mpAmbientMask},
        {"mpDepthStencil", mpDepthStencil},
        {"mpStencil", mpStencil},
        {"mpBlendTarget", mpBlendTarget},
        {"mpMainTargetReduction", mpMainTargetReduction},
        {"mpGBuffer", mpGBuffer},
        {"mpLightAccumulation0", mpLightAccumulation0},
        {"mpLightAccumulation1", mpLightAccumulation1},
        {"mpGBufferTrans", mpGBufferTrans},
        {"mpDSFBufferTrans", mpDSFBufferTrans},
        {"mpLightAccumulationTrans0", mpLightAccumulationTrans0},
        {"mpLightAccumulationTrans1", mpLightAccumulationTrans1},
        {"mpTempDistortionTex", mpTempDistortionTex},
        {"mpBackFaceDepthStencil", mpBackFaceDepthStencil},
        {"mpTanBuffer", mpTanBuffer},
    };
    for (const auto& m : members)
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, m.name, m.member));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mClearColor", mClearColor));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHDREmphasis", mHDREmphasis));
}

} // namespace nDraw
