#include "platform/online/fake_lobbies.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/online/online_fake.h"

namespace platform::online {

namespace {

// A chat-type id, universe 1, lobby instance flag.
uint64_t lobbyIdFor(uint32_t serial)
{
    return 1ull << 56 | 8ull << 52 | 0x40000ull << 32 | serial;
}

bool compare(int64_t value, int64_t wanted, LobbyComparison comparison)
{
    switch (comparison) {
        case LobbyComparison::EqualOrLess:
            return value <= wanted;
        case LobbyComparison::LessThan:
            return value < wanted;
        case LobbyComparison::Equal:
            return value == wanted;
        case LobbyComparison::GreaterThan:
            return value > wanted;
        case LobbyComparison::EqualOrGreater:
            return value >= wanted;
        case LobbyComparison::NotEqual:
            return value != wanted;
    }
    return false;
}

} // namespace

void FakeLobbies::attach(FakeClient& client)
{
    std::lock_guard hold(mLock);
    if (std::find(mClients.begin(), mClients.end(), &client) == mClients.end())
        mClients.push_back(&client);
}

void FakeLobbies::detach(FakeClient& client)
{
    std::lock_guard hold(mLock);
    mClients.erase(std::remove(mClients.begin(), mClients.end(), &client), mClients.end());
}

FakeLobbies::Lobby* FakeLobbies::find(uint64_t lobby)
{
    for (Lobby& l : mLobbies)
        if (l.id == lobby)
            return &l;
    return nullptr;
}

void FakeLobbies::notify(const Lobby& lobby, uint64_t changed, uint32_t change)
{
    LobbyChatUpdate update;
    update.lobby = lobby.id;
    update.changed = changed;
    update.madeBy = changed;
    update.change = change;
    for (FakeClient* c : mClients)
        if (std::find(lobby.members.begin(), lobby.members.end(), c->getId()) != lobby.members.end())
            c->post(kCallbackLobbyChatUpdate, update);
}

uint64_t FakeLobbies::create(uint64_t by, LobbyType type, int32_t maxMembers)
{
    std::lock_guard hold(mLock);
    if (mRefuseCreates) {
        --mRefuseCreates;
        return 0;
    }
    Lobby l;
    l.id = lobbyIdFor(mNextLobby++);
    l.owner = by;
    l.type = type;
    l.limit = maxMembers;
    l.members.push_back(by);
    mLobbies.push_back(l);
    return l.id;
}

uint32_t FakeLobbies::join(uint64_t by, uint64_t lobby)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l)
        return kLobbyEnterDoesntExist;
    if (std::find(l->members.begin(), l->members.end(), by) != l->members.end())
        return kLobbyEnterSuccess;
    if (!l->joinable)
        return kLobbyEnterNotAllowed;
    if (int32_t(l->members.size()) >= l->limit)
        return kLobbyEnterFull;
    l->members.push_back(by);
    notify(*l, by, kChatMemberEntered);
    return kLobbyEnterSuccess;
}

void FakeLobbies::leave(uint64_t by, uint64_t lobby)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l)
        return;
    auto at = std::find(l->members.begin(), l->members.end(), by);
    if (at == l->members.end())
        return;
    l->members.erase(at);
    if (l->members.empty()) {
        mLobbies.erase(mLobbies.begin() + (l - mLobbies.data()));
        return;
    }
    // The longest-standing member takes over.
    if (l->owner == by)
        l->owner = l->members.front();
    notify(*l, by, kChatMemberLeft);
}

uint64_t FakeLobbies::getOwner(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    return l ? l->owner : 0;
}

bool FakeLobbies::setOwner(uint64_t by, uint64_t lobby, uint64_t owner)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l || l->owner != by || std::find(l->members.begin(), l->members.end(), owner) == l->members.end())
        return false;
    l->owner = owner;
    return true;
}

uint32_t FakeLobbies::getData(uint64_t lobby, const char* key, char* out, uint32_t capacity)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    const std::string* value = nullptr;
    if (l && key)
        for (const auto& [k, v] : l->data)
            if (k == key)
                value = &v;
    const uint32_t length = value ? uint32_t(value->size()) : 0;
    if (out && capacity) {
        const uint32_t n = std::min(length, capacity - 1);
        if (n)
            std::memcpy(out, value->data(), n);
        out[n] = 0;
    }
    return length;
}

bool FakeLobbies::setData(uint64_t by, uint64_t lobby, const char* key, const char* value)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l || l->owner != by || !key || !value)
        return false;
    l->writes.emplace_back(key, value);
    for (auto& [k, v] : l->data)
        if (k == key) {
            v = value;
            return true;
        }
    l->data.emplace_back(key, value);
    return true;
}

bool FakeLobbies::setType(uint64_t by, uint64_t lobby, LobbyType type)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l || l->owner != by)
        return false;
    l->type = type;
    return true;
}

bool FakeLobbies::setJoinable(uint64_t by, uint64_t lobby, bool joinable)
{
    std::lock_guard hold(mLock);
    Lobby* l = find(lobby);
    if (!l || l->owner != by)
        return false;
    l->joinable = joinable;
    return true;
}

int32_t FakeLobbies::getMemberCount(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    return l ? int32_t(l->members.size()) : 0;
}

uint64_t FakeLobbies::getMember(uint64_t lobby, int32_t index)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    if (!l || index < 0 || index >= int32_t(l->members.size()))
        return 0;
    return l->members[size_t(index)];
}

int32_t FakeLobbies::getMemberLimit(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    return l ? l->limit : 0;
}

std::vector<uint64_t> FakeLobbies::list(const ListRequest& request)
{
    std::lock_guard hold(mLock);
    std::vector<uint64_t> out;
    for (const Lobby& l : mLobbies) {
        if (l.type != LobbyType::Public || !l.joinable)
            continue;
        bool pass = true;
        for (const Filter& f : request.filters) {
            const std::string* value = nullptr;
            for (const auto& [k, v] : l.data)
                if (k == f.key)
                    value = &v;
            if (f.kind == Filter::Kind::String) {
                const std::string text = value ? *value : std::string();
                const bool equal = text == f.text;
                pass = f.comparison == LobbyComparison::NotEqual ? !equal
                       : f.comparison == LobbyComparison::Equal  ? equal
                                                                 : false;
            } else {
                // A lobby without the key fails a numeric filter.
                pass = value && compare(std::strtoll(value->c_str(), nullptr, 10), f.number, f.comparison);
            }
            if (!pass)
                break;
        }
        if (pass)
            out.push_back(l.id);
        if (request.maxResults >= 0 && int32_t(out.size()) >= request.maxResults)
            break;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> FakeLobbies::getWrites(uint64_t lobby)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    return l ? l->writes : std::vector<std::pair<std::string, std::string>>();
}

bool FakeLobbies::getVisibility(uint64_t lobby, LobbyType* outType, bool* outJoinable)
{
    std::lock_guard hold(mLock);
    const Lobby* l = find(lobby);
    if (!l)
        return false;
    if (outType)
        *outType = l->type;
    if (outJoinable)
        *outJoinable = l->joinable;
    return true;
}

void FakeLobbies::refuseCreates(uint32_t count)
{
    std::lock_guard hold(mLock);
    mRefuseCreates = count;
}

} // namespace platform::online
