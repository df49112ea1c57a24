#include "platform/online/online_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform::online {

namespace {

// A fake ticket: a marker, the issuer's id and the ticket's handle.
constexpr uint8_t kTicketMarker[2] = {'T', 'K'};
constexpr uint32_t kTicketSize = 2 + 8 + 4;

// Guards the persona names every fake client shares.
std::mutex gNameLock;
std::map<uint64_t, std::string> gNames;

} // namespace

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
    {
        std::lock_guard hold(mLock);
        if (mRefuseStores > 0) {
            --mRefuseStores;
            return false;
        }
    }
    std::vector<std::string> stored;
    {
        std::lock_guard hold(mStatsLock);
        stored.swap(mUnstored);
    }
    post(kCallbackUserStatsStored, UserStatsStored{mAppId, kResultOk});
    for (const std::string& name : stored) {
        UserAchievementStored record{mAppId, {}};
        std::snprintf(record.name, sizeof(record.name), "%s", name.c_str());
        post(kCallbackUserAchievementStored, record);
    }
    return true;
}

bool FakeClient::getAchievement(const char* name, bool* outAchieved)
{
    std::lock_guard hold(mStatsLock);
    if (mRefuseAchievementCalls > 0) {
        --mRefuseAchievementCalls;
        return false;
    }
    const auto found = name ? mAchievements.find(name) : mAchievements.end();
    if (found == mAchievements.end() || !outAchieved)
        return false;
    *outAchieved = found->second;
    return true;
}

bool FakeClient::setAchievement(const char* name)
{
    std::lock_guard hold(mStatsLock);
    if (mRefuseAchievementCalls > 0) {
        --mRefuseAchievementCalls;
        return false;
    }
    const auto found = name ? mAchievements.find(name) : mAchievements.end();
    if (found == mAchievements.end())
        return false;
    if (!found->second)
        mUnstored.push_back(found->first);
    found->second = true;
    return true;
}

void FakeClient::defineAchievement(const char* name, bool achieved)
{
    std::lock_guard hold(mStatsLock);
    mAchievements[name] = achieved;
}

bool FakeClient::isAchieved(const char* name)
{
    std::lock_guard hold(mStatsLock);
    const auto found = mAchievements.find(name);
    return found != mAchievements.end() && found->second;
}

void FakeClient::refuseAchievementCalls(uint32_t count)
{
    std::lock_guard hold(mStatsLock);
    mRefuseAchievementCalls = count;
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

void FakeClient::useLobbies(FakeLobbies* lobbies)
{
    if (mpLobbies)
        mpLobbies->detach(*this);
    mpLobbies = lobbies;
    if (mpLobbies)
        mpLobbies->attach(*this);
}

uint64_t FakeClient::createLobby(LobbyType type, int32_t maxMembers)
{
    if (!mpLobbies)
        return 0;
    LobbyCreated created;
    created.lobby = mpLobbies->create(mUserId, type, maxMembers);
    created.result = created.lobby ? kResultOk : kResultFail;
    uint64_t call;
    {
        std::lock_guard hold(mLock);
        call = mNextCall++;
    }
    complete(call, created);
    if (created.lobby) {
        LobbyEnter enter{created.lobby, 0, false, kLobbyEnterSuccess};
        post(kCallbackLobbyEnter, enter);
    }
    return call;
}

uint64_t FakeClient::joinLobby(uint64_t lobby)
{
    if (!mpLobbies)
        return 0;
    LobbyEnter enter{lobby, 0, false, mpLobbies->join(mUserId, lobby)};
    uint64_t call;
    {
        std::lock_guard hold(mLock);
        call = mNextCall++;
    }
    complete(call, enter);
    post(kCallbackLobbyEnter, enter);
    return call;
}

void FakeClient::leaveLobby(uint64_t lobby)
{
    if (mpLobbies)
        mpLobbies->leave(mUserId, lobby);
}

uint64_t FakeClient::getLobbyOwner(uint64_t lobby)
{
    return mpLobbies ? mpLobbies->getOwner(lobby) : 0;
}

bool FakeClient::setLobbyOwner(uint64_t lobby, uint64_t owner)
{
    return mpLobbies && mpLobbies->setOwner(mUserId, lobby, owner);
}

uint32_t FakeClient::getLobbyData(uint64_t lobby, const char* key, char* out, uint32_t capacity)
{
    if (!mpLobbies) {
        if (out && capacity)
            out[0] = 0;
        return 0;
    }
    return mpLobbies->getData(lobby, key, out, capacity);
}

bool FakeClient::setLobbyData(uint64_t lobby, const char* key, const char* value)
{
    return mpLobbies && mpLobbies->setData(mUserId, lobby, key, value);
}

bool FakeClient::setLobbyType(uint64_t lobby, LobbyType type)
{
    return mpLobbies && mpLobbies->setType(mUserId, lobby, type);
}

bool FakeClient::setLobbyJoinable(uint64_t lobby, bool joinable)
{
    return mpLobbies && mpLobbies->setJoinable(mUserId, lobby, joinable);
}

int32_t FakeClient::getNumLobbyMembers(uint64_t lobby)
{
    return mpLobbies ? mpLobbies->getMemberCount(lobby) : 0;
}

uint64_t FakeClient::getLobbyMemberByIndex(uint64_t lobby, int32_t index)
{
    return mpLobbies ? mpLobbies->getMember(lobby, index) : 0;
}

int32_t FakeClient::getLobbyMemberLimit(uint64_t lobby)
{
    return mpLobbies ? mpLobbies->getMemberLimit(lobby) : 0;
}

void FakeClient::addRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison)
{
    FakeLobbies::Filter f;
    f.kind = FakeLobbies::Filter::Kind::String;
    f.key = key ? key : "";
    f.text = value ? value : "";
    f.comparison = comparison;
    std::lock_guard hold(mLock);
    mPendingList.filters.push_back(f);
}

void FakeClient::addRequestLobbyListNumericalFilter(const char* key, int32_t value, LobbyComparison comparison)
{
    FakeLobbies::Filter f;
    f.key = key ? key : "";
    f.number = value;
    f.comparison = comparison;
    std::lock_guard hold(mLock);
    mPendingList.filters.push_back(f);
}

void FakeClient::addRequestLobbyListDistanceFilter(LobbyDistance distance)
{
    std::lock_guard hold(mLock);
    mPendingList.distance = distance;
}

void FakeClient::addRequestLobbyListResultCountFilter(int32_t count)
{
    std::lock_guard hold(mLock);
    mPendingList.maxResults = count;
}

uint64_t FakeClient::requestLobbyList()
{
    if (!mpLobbies)
        return 0;
    FakeLobbies::ListRequest request;
    uint64_t call;
    {
        std::lock_guard hold(mLock);
        request = mPendingList;
        mLastList = mPendingList;
        mPendingList = {};
        call = mNextCall++;
    }
    std::vector<uint64_t> found = mpLobbies->list(request);
    LobbyMatchList result{uint32_t(found.size())};
    {
        std::lock_guard hold(mLock);
        mListed = std::move(found);
    }
    complete(call, result);
    return call;
}

uint64_t FakeClient::getLobbyByIndex(int32_t index)
{
    std::lock_guard hold(mLock);
    if (index < 0 || index >= int32_t(mListed.size()))
        return 0;
    return mListed[size_t(index)];
}

void FakeClient::useNetworking(FakeNetworking* networking)
{
    if (mpNetworking)
        mpNetworking->detach(*this);
    mpNetworking = networking;
    if (mpNetworking)
        mpNetworking->attach(*this);
}

bool FakeClient::sendP2PPacket(uint64_t to, const void* data, uint32_t size, int32_t, int32_t channel)
{
    return mpNetworking && mpNetworking->send(mUserId, to, data, size, channel);
}

bool FakeClient::isP2PPacketAvailable(uint32_t* outSize, int32_t channel)
{
    return mpNetworking && mpNetworking->available(mUserId, outSize, channel);
}

bool FakeClient::readP2PPacket(void* out, uint32_t capacity, uint32_t* outSize, uint64_t* outSender, int32_t channel)
{
    return mpNetworking && mpNetworking->read(mUserId, out, capacity, outSize, outSender, channel);
}

bool FakeClient::acceptP2PSessionWithUser(uint64_t user)
{
    return mpNetworking && mpNetworking->accept(mUserId, user);
}

bool FakeClient::closeP2PSessionWithUser(uint64_t user)
{
    return mpNetworking && mpNetworking->closeSession(mUserId, user);
}

bool FakeClient::closeP2PChannelWithUser(uint64_t user, int32_t channel)
{
    return mpNetworking && mpNetworking->closeChannel(mUserId, user, channel);
}

bool FakeClient::getP2PSessionState(uint64_t user, P2PSessionState* out)
{
    return mpNetworking && mpNetworking->state(mUserId, user, out);
}

FakeLobbies::ListRequest FakeClient::getLastListRequest()
{
    std::lock_guard hold(mLock);
    return mLastList;
}

std::vector<uint64_t> FakeClient::getLobbyDataRequests()
{
    std::lock_guard hold(mLock);
    return mLobbyDataRequests;
}

} // namespace platform::online

namespace platform::online {

uint32_t FakeClient::getAuthSessionTicket(void* out, uint32_t capacity, uint32_t* outSize)
{
    if (!out || capacity < kTicketSize || mRefuseTickets.load(std::memory_order_acquire))
        return 0;
    std::lock_guard hold(mLock);
    const uint32_t handle = mNextTicket++;
    auto* bytes = static_cast<uint8_t*>(out);
    std::memcpy(bytes, kTicketMarker, 2);
    for (uint32_t i = 0; i < 8; ++i)
        bytes[2 + i] = uint8_t(mUserId >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i)
        bytes[10 + i] = uint8_t(handle >> (8 * i));
    if (outSize)
        *outSize = kTicketSize;
    mLiveTickets.push_back(handle);
    return handle;
}

int32_t FakeClient::beginAuthSession(const void* ticket, uint32_t size, uint64_t user)
{
    const auto* bytes = static_cast<const uint8_t*>(ticket);
    if (!bytes || size != kTicketSize || std::memcmp(bytes, kTicketMarker, 2) != 0)
        return kBeginAuthInvalidTicket;
    uint64_t issuer = 0;
    for (uint32_t i = 0; i < 8; ++i)
        issuer |= uint64_t(bytes[2 + i]) << (8 * i);
    if (issuer != user)
        return kBeginAuthInvalidTicket;
    ValidationRule rule{Validation::Answer, kAuthResponseOk};
    {
        std::lock_guard hold(mLock);
        if (std::find(mAuthSessions.begin(), mAuthSessions.end(), user) != mAuthSessions.end())
            return kBeginAuthDuplicate;
        mAuthSessions.push_back(user);
        if (auto it = mValidation.find(user); it != mValidation.end())
            rule = it->second;
    }
    if (rule.validation != Validation::Never)
        post(kCallbackValidateAuthTicket,
             ValidateAuthTicketResponse{user, rule.validation == Validation::Answer ? kAuthResponseOk : rule.response,
                                        user});
    return kBeginAuthOk;
}

void FakeClient::endAuthSession(uint64_t user)
{
    std::lock_guard hold(mLock);
    std::erase(mAuthSessions, user);
}

void FakeClient::cancelAuthTicket(uint32_t handle)
{
    std::lock_guard hold(mLock);
    std::erase(mLiveTickets, handle);
}

void FakeClient::setValidation(uint64_t issuer, Validation validation, int32_t response)
{
    std::lock_guard hold(mLock);
    mValidation[issuer] = {validation, response};
}

std::vector<uint64_t> FakeClient::getAuthSessions()
{
    std::lock_guard hold(mLock);
    return mAuthSessions;
}

std::vector<uint32_t> FakeClient::getLiveTickets()
{
    std::lock_guard hold(mLock);
    return mLiveTickets;
}

void FakeClient::setPersonaNameOf(uint64_t user, const char* name)
{
    std::lock_guard hold(gNameLock);
    gNames[user] = name ? name : "";
}

std::string FakeClient::personaNameOf(uint64_t user)
{
    std::lock_guard hold(gNameLock);
    if (auto it = gNames.find(user); it != gNames.end())
        return it->second;
    return "Player" + std::to_string(user & 0xFFFFFF);
}

const char* FakeClient::getPersonaName()
{
    std::lock_guard hold(mLock);
    mPersonaName = personaNameOf(mUserId);
    return mPersonaName.c_str();
}

const char* FakeClient::getFriendPersonaName(uint64_t user)
{
    // Kept per asked user so the text stays valid while the caller reads it.
    static thread_local std::map<uint64_t, std::string> names;
    std::string& name = names[user];
    name = personaNameOf(user);
    return name.c_str();
}

void FakeClient::activateGameOverlayInviteDialog(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    mInviteDialogs.push_back(lobby);
}

std::vector<uint64_t> FakeClient::getInviteDialogs()
{
    std::lock_guard hold(mLock);
    return mInviteDialogs;
}

} // namespace platform::online
