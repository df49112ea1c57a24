#include "engine/network/session/net_shared_memory.h"

#include <cstdio>
#include <cstring>

#include "engine/core/object/crc32.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"

namespace nNetwork::nSharedMemory2 {

namespace {

constexpr uint32_t kMaxName = 255;
constexpr uint32_t kHeader = 2;

bool hasMode(uint8_t kind)
{
    return kind == Object::KIND_TAKE || kind == Object::KIND_WRITE;
}

bool hasData(uint8_t kind)
{
    return kind == Object::KIND_WRITE || kind == Object::KIND_UPDATE || kind == Object::KIND_SUCCESS;
}

} // namespace

void CConsistentHash::init()
{
    if (mInitialised)
        return;
    mVirtualNodes = kVirtualNodes;
    mInitialised = true;
}

void CConsistentHash::getVirtualNodeName(int32_t member, int32_t index, char (&out)[kNameSize])
{
    char base[32];
    std::snprintf(base, sizeof(base), "shm_node_no_%d\n", member);
    std::snprintf(out, sizeof(out), "%s%d", base, index);
}

bool CConsistentHash::addNode(int32_t member)
{
    for (const CNode* node : mNodes)
        if (node->mMember == member)
            return false;
    auto* node = new CNode(member);
    mNodes.push_back(node);
    char name[kNameSize];
    for (int32_t v = 0; v < mVirtualNodes; ++v) {
        getVirtualNodeName(member, v, name);
        mMap.insert(calcCrc32(name, 0xFFFFFFFF), node);
    }
    return true;
}

CNode* CConsistentHash::findNode(uint32_t key) const
{
    return static_cast<CNode*>(mMap.find(key));
}

void CConsistentHash::teardown()
{
    mMap.clear();
    for (CNode* node : mNodes)
        delete node;
    mNodes.clear();
}

void CRecord::writeData(std::vector<uint8_t>& message) const
{
    message.insert(message.end(), mData.begin(), mData.end());
}

void CRecord::readData(const uint8_t* data, uint32_t size)
{
    mData.assign(reinterpret_cast<const char*>(data), size);
}

void CProtocol::receive(int32_t member, const void* data, int32_t size)
{
    if (mpObject && data && size > 0)
        mpObject->receive(member, static_cast<const uint8_t*>(data), uint32_t(size));
}

Object::Object(Session* session) : mpSession(session)
{
    mListener.mpObject = this;
}

Object::~Object()
{
    stop();
    for (CRecord* record : mRecordList)
        delete record;
}

Session* Object::session() const
{
    if (mpSession)
        return mpSession;
    sNetwork* network = sNetwork::get();
    return network ? network->getSession(0) : nullptr;
}

bool Object::start(int32_t type)
{
    if (mInit)
        return false;
    mRing.init();
    mPending.clear();
    mType = type;
    mpProtocol = new CProtocol(this, getSlot());
    if (mpSession) {
        Callback::Entry& entry = mpSession->getCallback().getEntry(getSlot());
        entry.mpParent = mpProtocol;
        entry.mBuffering = true;
        entry.mRoute = false;
    } else if (sNetwork* network = sNetwork::get()) {
        network->setCallback(getSlot(), mpProtocol);
    }
    mpProtocol->mRegistered = true;
    if (Session* s = session(); s && s->addListener(&mListener))
        mpListening = s;
    mCount = 0;
    mInit = true;
    return true;
}

void Object::stop()
{
    if (!mInit)
        return;
    mRing.teardown();
    if (mpSession) {
        Callback::Entry& entry = mpSession->getCallback().getEntry(getSlot());
        if (entry.mpParent == mpProtocol)
            entry.mpParent = nullptr;
    } else if (sNetwork* network = sNetwork::get()) {
        network->clearCallback(getSlot());
    }
    delete mpProtocol;
    mpProtocol = nullptr;
    if (mpListening)
        mpListening->removeListener(&mListener);
    mpListening = nullptr;
    mInit = false;
}

CRecord* Object::addRecord(const char* name, bool reliable)
{
    if (!name || std::strlen(name) > kMaxName || findRecord(name))
        return nullptr;
    auto* record = new CRecord(name, reliable);
    if (!mRecords.insertString(KxString(name), record)) {
        delete record;
        return nullptr;
    }
    mRecordList.push_back(record);
    return record;
}

CRecord* Object::findRecord(const char* name) const
{
    if (!name)
        return nullptr;
    auto* record = static_cast<CRecord*>(mRecords.findString(KxString(name)));
    // A hash shared by two names is not the record asked for.
    return record && record->mName == name ? record : nullptr;
}

bool Object::send(int32_t member, Kind kind, const char* name, uint8_t mode, const void* data, uint32_t size)
{
    Session* s = session();
    const size_t length = name ? std::strlen(name) : 0;
    if (!mInit || !s || !name || length > kMaxName)
        return false;
    std::vector<uint8_t> message;
    message.reserve(kMessageSize);
    message.push_back(kind);
    message.push_back(uint8_t(length));
    message.insert(message.end(), name, name + length);
    if (hasMode(kind))
        message.push_back(mode);
    const CRecord* record = findRecord(name);
    if (kind == KIND_WRITE && data)
        message.insert(message.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else if (hasData(kind) && kind != KIND_WRITE && record)
        record->writeData(message);
    if (message.size() > kMessageSize)
        return false;
    const bool reliable = !record || record->mReliable;
    return s->send(message.data(), uint32_t(message.size()), uint32_t(member),
                   reliable ? uint32_t(Session::SEND_RELIABLE) : 0u, getSlot());
}

void Object::grant(CRecord& record, int32_t member)
{
    record.mOwner = member;
    send(member, KIND_SUCCESS, record.mName.c_str());
}

void Object::receive(int32_t member, const uint8_t* data, uint32_t size)
{
    Session* s = session();
    SessionDatabase* db = s ? s->getDatabase() : nullptr;
    // Only members' messages count, and every field must lie inside.
    if (!mInit || !db || member < 0 || member >= SessionDatabase::kMembers || !db->isMemberValid(member) ||
        size < kHeader)
        return;
    const uint8_t kind = data[0];
    const uint32_t length = data[1];
    uint32_t at = kHeader + length;
    if (at > size || (hasMode(kind) && at + 1 > size))
        return;
    const std::string name(reinterpret_cast<const char*>(data + kHeader), length);
    const uint8_t mode = hasMode(kind) ? data[at++] : 0;
    const uint8_t* body = data + at;
    const uint32_t bodySize = size - at;
    CRecord* record = findRecord(name.c_str());
    switch (kind) {
        case KIND_TAKE:
            if (record && (record->mOwner == kNoOwner || mode == MODE_TAKE_OVER))
                grant(*record, member);
            else if (mode != MODE_WAIT || !queue(name, member, mode))
                send(member, KIND_FAILURE, name.c_str());
            break;
        case KIND_RELEASE:
            if (record && record->mOwner == member) {
                record->mOwner = kNoOwner;
                runPending();
            }
            break;
        case KIND_WRITE:
            if (record && (record->mOwner == member || mode != MODE_WAIT)) {
                record->readData(body, bodySize);
                send(member, KIND_SUCCESS, name.c_str());
            } else {
                send(member, KIND_FAILURE, name.c_str());
            }
            break;
        case KIND_UPDATE:
            if (record)
                record->readData(body, bodySize);
            break;
        case KIND_SUCCESS:
            if (mpResultReceiver)
                mpResultReceiver->onSuccess(member, name.c_str(), body, bodySize);
            break;
        case KIND_FAILURE:
            if (mpResultReceiver)
                mpResultReceiver->onFailure(member, name.c_str());
            break;
        default:
            break; // unknown kinds are dropped
    }
}

bool Object::queue(const std::string& name, int32_t member, uint8_t mode)
{
    for (const Pending& p : mPending)
        if (p.mMember == member && p.mName == name)
            return true;
    // Peers cannot make the list grow without end.
    if (mPending.size() >= kMaxPending)
        return false;
    mPending.push_back({name, member, mode});
    return true;
}

void Object::runPending()
{
    for (size_t i = 0; i < mPending.size();) {
        CRecord* record = findRecord(mPending[i].mName.c_str());
        if (record && record->mOwner == kNoOwner) {
            const int32_t member = mPending[i].mMember;
            mPending.erase(mPending.begin() + ptrdiff_t(i));
            grant(*record, member);
        } else {
            ++i;
        }
    }
}

void Object::onMemberJoined(int32_t member)
{
    Session* s = session();
    SessionDatabase* db = s ? s->getDatabase() : nullptr;
    if (!db || member == db->getSelfIndex())
        return;
    // The newcomer learns the data of every record this machine owns.
    for (const CRecord* record : mRecordList)
        if (record->mOwner == db->getSelfIndex())
            send(member, KIND_UPDATE, record->mName.c_str());
}

void Object::onMemberLeft(int32_t member)
{
    for (CRecord* record : mRecordList)
        if (record->mOwner == member)
            record->mOwner = kNoOwner;
    // Requests of the member that left are void.
    std::erase_if(mPending, [&](const Pending& p) { return p.mMember == member; });
    runPending();
}

void Object::Listener::onMemberAdded(int32_t member, const Member&)
{
    mpObject->onMemberJoined(member);
}

void Object::Listener::onMemberRemoved(int32_t member, const Member&)
{
    mpObject->onMemberLeft(member);
}

} // namespace nNetwork::nSharedMemory2
