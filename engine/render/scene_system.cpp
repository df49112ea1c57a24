#include "engine/render/scene_system.h"

#include <algorithm>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(sScene, cSystem, 0, 0)

sScene* sScene::mpInstance = nullptr;

sScene::sScene()
{
    mpInstance = this;
}

sScene::~sScene()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sScene::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "TextureDetail", mTextureDetail));
    list->addProperty(P::member<P::TYPE_U32>(this, "TextureMipLimite", mTextureMipLimit));
}

uint32_t sScene::getTextureDetail(const char*)
{
    return mTextureDetail;
}

void sScene::setTextureDetail(uint32_t detail)
{
    mTextureDetail = std::min(detail, kLowestDetail);
}

void sScene::setTextureMipLimit(uint32_t limit)
{
    mTextureMipLimit = std::min(limit, kLargestMipLimit);
}
