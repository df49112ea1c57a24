#include "game/hit/area_hit_system.h"

#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/hit/area_hit.h"

KX_DTI_DEFINE(sAreaHit, cSystem, 0, 0)

sAreaHit* sAreaHit::mpInstance = nullptr;

sAreaHit::sAreaHit()
{
    mHits.setAutoDelete(true);
    mHits.reserve(kReserve);
    mpInstance = this;
}

sAreaHit::~sAreaHit()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

cAreaHit* sAreaHit::createAreaHit(KxObject* owner, uint32_t attribute)
{
    auto* hit = new cAreaHit;
    if (!hit)
        return nullptr;
    hit->setOwner(owner);
    hit->setAttribute(attribute);
    hit->setActive(true);
    std::lock_guard hold(mLock);
    if (!mHits.push(hit)) {
        delete hit;
        return nullptr;
    }
    return hit;
}

bool sAreaHit::releaseAreaHit(cAreaHit* hit)
{
    std::lock_guard hold(mLock);
    return hit && mHits.remove(hit);
}

void sAreaHit::addShape(cAreaHit* hit, cAreaHitShapeData* shape)
{
    std::lock_guard hold(mLock);
    hit->addShape(shape);
}

uint32_t sAreaHit::getCount() const
{
    std::lock_guard hold(mLock);
    return mHits.getLength();
}

void sAreaHit::move()
{
    std::lock_guard hold(mLock);
    for (KxObject* element : mHits.elements()) {
        auto* hit = static_cast<cAreaHit*>(element);
        uint32_t bits = 0;
        for (uint32_t slot = 0; hit->isActive() && slot < sPlayer::kSlotCount; ++slot)
            if (uPlayer* player = sPlayer::getPlayer(slot); player && hit->contains(player->mPosition))
                bits |= 1u << slot;
        hit->setContactBits(bits);
    }
}
