#include "engine/network/session/net_achievement.h"

KX_DTI_DEFINE_RECORD(nNetwork::nAchievement::Object, "nNetwork::nAchievement::Object", KxObject, 0, 0,
                     KxDTIFor<nNetwork::nAchievement::Object>)

namespace nNetwork::nAchievement {

Object::Object()
{
    mReceiver.mpObject = this;
    if (KxNetUserStats* stats = KxNetUserStats::get()) {
        stats->setEventReceiver(&mReceiver);
        stats->open(nullptr);
    }
}

Object::~Object()
{
    if (KxNetUserStats* stats = KxNetUserStats::get())
        stats->clearEventReceiver();
}

bool Object::addClient(Client* client)
{
    return mClients.add(client);
}

void Object::removeClient(Client* client)
{
    mClients.remove(client);
}

bool Object::readAchievements(int32_t user, const KxNetAchievementList& list)
{
    return request(false, user, list);
}

bool Object::unlockAchievements(int32_t user, const KxNetAchievementList& list)
{
    return request(true, user, list);
}

bool Object::request(bool unlock, int32_t user, const KxNetAchievementList& list)
{
    KxNetUserStats* stats = KxNetUserStats::get();
    int32_t expected = 1;
    if (!stats || !mReady.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return false;
    uint32_t sequence = 0;
    if (unlock)
        stats->unlockAchievements(&sequence, user, list);
    else
        stats->readAchievements(&sequence, user, list);
    // A full queue took nothing: no result will come to make us ready.
    if (sequence == 0) {
        mReady.store(1, std::memory_order_release);
        return false;
    }
    return true;
}

void Object::Receiver::onOpened(uint32_t sequence)
{
    // Ready after the open, or no request could ever be made.
    mpObject->fanOut(true, [&](Client& c) { c.onOpen(sequence, nullptr); });
}

void Object::Receiver::onOpenFailed(const KxNetError& error)
{
    mpObject->fanOut(false, [&](Client& c) { c.onOpen(0, &error); });
}

void Object::Receiver::onClosed(uint32_t sequence)
{
    mpObject->fanOut(true, [&](Client& c) { c.onClose(sequence, nullptr); });
}

void Object::Receiver::onCloseFailed(const KxNetError& error)
{
    mpObject->fanOut(false, [&](Client& c) { c.onClose(0, &error); });
}

void Object::Receiver::onRead(uint32_t sequence, int32_t user, int32_t number, bool achieved)
{
    mpObject->fanOut(true, [&](Client& c) { c.onRead(sequence, user, number, achieved, nullptr); });
}

void Object::Receiver::onReadFailed(uint32_t sequence, int32_t user, int32_t number, const KxNetError& error)
{
    mpObject->fanOut(true, [&](Client& c) { c.onRead(sequence, user, number, false, &error); });
}

void Object::Receiver::onUnlocked(uint32_t sequence, int32_t user, int32_t number)
{
    mpObject->fanOut(true, [&](Client& c) { c.onUnlock(sequence, user, number, nullptr); });
}

void Object::Receiver::onUnlockFailed(uint32_t sequence, int32_t user, int32_t number, const KxNetError& error)
{
    mpObject->fanOut(true, [&](Client& c) { c.onUnlock(sequence, user, number, &error); });
}

void Object::Receiver::onListRead(int32_t user, int32_t number, bool achieved)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListRead(user, number, achieved, nullptr); });
}

void Object::Receiver::onListReadFailed(int32_t user, int32_t number, const KxNetError& error)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListRead(user, number, false, &error); });
}

void Object::Receiver::onListReadDone(uint32_t sequence, int32_t user)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListReadDone(sequence, user); });
}

void Object::Receiver::onListUnlocked(int32_t user, int32_t number)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListUnlock(user, number, nullptr); });
}

void Object::Receiver::onListUnlockFailed(int32_t user, int32_t number, const KxNetError& error)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListUnlock(user, number, &error); });
}

void Object::Receiver::onListUnlockDone(uint32_t sequence, int32_t user)
{
    mpObject->fanOut(true, [&](Client& c) { c.onListUnlockDone(sequence, user); });
}

} // namespace nNetwork::nAchievement
