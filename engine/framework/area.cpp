#include "engine/framework/area.h"

#include <cstdio>

#include "engine/core/property/property_list.h"
#include "engine/framework/archive.h"
#include "engine/framework/area_system.h"
#include "engine/framework/resource_system.h"

KX_DTI_DEFINE_ABSTRACT(cArea, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

const char* (*gpShaderPlatformName)() = nullptr;

// The name the shader system gives without a render system.
constexpr const char kNoRenderPlatformName[] = "DX9";

} // namespace

cArea::cArea() = default;

cArea::~cArea() = default;

void cArea::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mInit", mInit, 1));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRno", mRno, 1));
    list->addProperty(P::member<P::TYPE_S32>(this, "mAreaPt", mAreaPt, 1));
    list->addProperty(KxProperty(this, "mpShaderArchive", "resource", &mpShaderArchive, 2, 0));
}

void cArea::setShaderPlatformNameSource(const char* (*source)())
{
    gpShaderPlatformName = source;
}

const char* cArea::getShaderPlatformName()
{
    return gpShaderPlatformName ? gpShaderPlatformName() : kNoRenderPlatformName;
}

bool cArea::prepare()
{
    if (!mpShaderArchive) {
        sResource* resources = sResource::mpInstance;
        char path[sResource::kMaxPath];
        std::snprintf(path, sizeof(path), "sa\\%s\\%s", getShaderPlatformName(), getAreaName());
        if (!resources || !resources->exists(&rArchive::DTI(), path))
            return true;
        mpShaderArchive =
            static_cast<rArchive*>(resources->getResource(&rArchive::DTI(), path, sResource::FLAG_LOAD_QUEUED));
        if (!mpShaderArchive)
            return false;
    }
    return (mpShaderArchive->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED)) != 0;
}

void cArea::start() {}

void cArea::update() {}

void cArea::end()
{
    if (mpShaderArchive) {
        mpShaderArchive->release();
        mpShaderArchive = nullptr;
    }
}

const KxDTI* cArea::getParentArea()
{
    return &cArea::DTI();
}

const char* cArea::getName()
{
    return getDTI()->getName();
}

const char* cArea::getAreaName()
{
    if (mAreaName.isEmpty()) {
        const char* name = getName();
        if (name[0] == 'a' && name[1] >= 'A' && name[1] <= 'Z')
            ++name;
        char text[kMaxAreaName + 1];
        uint32_t n = 0;
        for (; name[n] && n < kMaxAreaName; ++n)
            text[n] = (name[n] == '<' || name[n] == '>') ? '_' : name[n];
        text[n] = '\0';
        mAreaName = text;
    }
    return mAreaName.getText();
}

cArea* cArea::getChildArea()
{
    sArea* areas = sArea::mpInstance;
    const int32_t level = mAreaPt + 1;
    if (!areas || level < 0 || level >= int32_t(sArea::kMaxDepth))
        return nullptr;
    return areas->getArea(static_cast<uint32_t>(level));
}
