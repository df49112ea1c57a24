#include "platform/online/online_fake.h"

#include <cstring>

namespace platform::online {

FakeClient::FakeClient(const char* language, uint32_t userIndex) : mpLanguage(language), mUserId(userIdFor(userIndex))
{}

uint64_t FakeClient::userIdFor(uint32_t userIndex)
{
    constexpr uint64_t kUniverse = 1ull << 56;
    constexpr uint64_t kIndividual = 1ull << 52;
    constexpr uint64_t kInstance = 1ull << 32;
    return kUniverse | kIndividual | kInstance | (1000u + userIndex);
}

bool FakeClient::init()
{
    ++mInitCount;
    return isRunning();
}

int32_t FakeClient::getFriendCount(int32_t flags)
{
    std::lock_guard hold(mLock);
    int32_t count = 0;
    for (const FriendEntry& f : mFriends)
        count += (flags & kFriendFlagImmediate) == 0 || f.relationship == kRelationshipFriend;
    return count;
}

uint64_t FakeClient::getFriendByIndex(int32_t index, int32_t flags)
{
    std::lock_guard hold(mLock);
    int32_t at = 0;
    for (const FriendEntry& f : mFriends) {
        if ((flags & kFriendFlagImmediate) && f.relationship != kRelationshipFriend)
            continue;
        if (at++ == index)
            return f.user;
    }
    return 0;
}

int32_t FakeClient::getRelationship(uint64_t user)
{
    std::lock_guard hold(mLock);
    for (const FriendEntry& f : mFriends)
        if (f.user == user)
            return f.relationship;
    return kRelationshipNone;
}

const char* FakeClient::getIpCountry()
{
    std::lock_guard hold(mLock);
    return mCountry;
}

bool FakeClient::requestCurrentStats()
{
    mStatsRequests.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard hold(mLock);
    if (mRefuseStatsRequests == 0)
        return true;
    --mRefuseStatsRequests;
    return false;
}

bool FakeClient::storeStats()
{
    mStores.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard hold(mLock);
    if (mRefuseStores == 0)
        return true;
    --mRefuseStores;
    return false;
}

bool FakeClient::requestLobbyData(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    mLobbyDataRequests.push_back(lobby);
    if (mRefuseLobbyData == 0)
        return true;
    --mRefuseLobbyData;
    return false;
}

void FakeClient::addFriend(uint64_t user, int32_t relationship)
{
    std::lock_guard hold(mLock);
    mFriends.push_back({user, relationship});
}

void FakeClient::setIpCountry(const char* country)
{
    std::lock_guard hold(mLock);
    mCountry[0] = country && country[0] ? country[0] : 0;
    mCountry[1] = mCountry[0] && country[1] ? country[1] : 0;
    mCountry[2] = 0;
}

std::vector<uint64_t> FakeClient::getLobbyDataRequests()
{
    std::lock_guard hold(mLock);
    return mLobbyDataRequests;
}

} // namespace platform::online
