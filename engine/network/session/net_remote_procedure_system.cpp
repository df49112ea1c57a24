#include "engine/network/session/net_remote_procedure_system.h"

#include <algorithm>

#include "engine/core/property/property_list.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_remote_procedure.h"
#include "engine/network/session/net_system.h"

KX_DTI_DEFINE(sRemoteProcedure, cSystem, 0, 0)
KX_DTI_DEFINE_RECORD(sRemoteProcedure::cTemporaryRemoteCall, "sRemoteProcedure::cTemporaryRemoteCall", cRemoteCall, 0,
                     0, KxDTIFor<sRemoteProcedure::cTemporaryRemoteCall>)

namespace {

sRemoteProcedure* gpRemoteProcedure = nullptr;

// Kept calls for one number; a peer cannot grow the list without bound.
constexpr size_t kMaxKept = 256;

} // namespace

sRemoteProcedure::KeptList::~KeptList()
{
    for (cTemporaryRemoteCall* c : mCalls)
        delete c;
}

sRemoteProcedure::sRemoteProcedure()
{
    addGroup("");
    addGroup(kSystemGroup);
    addGroup(kSharedMemoryGroup);
    if (sNetwork* network = sNetwork::get())
        network->setCallback(kChannel, this);
    gpRemoteProcedure = this;
}

sRemoteProcedure::~sRemoteProcedure()
{
    if (sNetwork* network = sNetwork::get())
        network->clearCallback(kChannel);
    deleteKept();
    for (auto& [name, list] : mGroups)
        for (cRemoteProcedure* p : list)
            p->mpRegistry = nullptr;
    for (auto& [id, p] : mTable)
        p->mpRegistry = nullptr;
    if (gpRemoteProcedure == this)
        gpRemoteProcedure = nullptr;
}

sRemoteProcedure* sRemoteProcedure::get()
{
    return gpRemoteProcedure;
}

void sRemoteProcedure::startup()
{
    clear();
    reset();
}

void sRemoteProcedure::move()
{
    purge();
}

void sRemoteProcedure::reset() {}

void sRemoteProcedure::purge()
{
    std::vector<cRemoteProcedure*> dead;
    for (auto& [name, list] : mGroups)
        for (cRemoteProcedure* p : list)
            if (p->mKill && std::find(dead.begin(), dead.end(), p) == dead.end())
                dead.push_back(p);
    for (cRemoteProcedure* p : dead)
        delete p; // its destructor takes it out of the registry
}

void sRemoteProcedure::clear()
{
    deleteKept();
    for (auto& [name, list] : mGroups) {
        for (cRemoteProcedure* p : list)
            p->mpRegistry = nullptr;
        list.clear();
    }
    for (auto& [id, p] : mTable)
        p->mpRegistry = nullptr;
    mTable.clear();
}

void sRemoteProcedure::deleteKept()
{
    for (uint32_t i = 0; i < mKept.getCount(); ++i)
        delete mKept.getAt(i);
    mKept.clear();
}

void sRemoteProcedure::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &sRemoteProcedure::getProcedureAt, nullptr,
                                           &sRemoteProcedure::getProcedureCount>(
        this, "cRemoteProcedure", KX_PROP_TRANSIENT | KX_PROP_ARRAY | KX_PROP_READONLY));
}

KxObject* sRemoteProcedure::getProcedureAt(uint32_t i) const
{
    if (i >= mTable.size())
        return nullptr;
    auto it = mTable.begin();
    std::advance(it, i);
    return it->second;
}

void sRemoteProcedure::addGroup(const char* name)
{
    mGroups.try_emplace(name ? name : "");
}

bool sRemoteProcedure::addProcedure(cRemoteProcedure* procedure, const char* group)
{
    if (!procedure || mTable.count(procedure->mID))
        return false;
    const std::string name = group ? group : "";
    mGroups[name].push_back(procedure);
    mTable[procedure->mID] = procedure;
    procedure->mGroup = name;
    procedure->mpRegistry = this;
    return true;
}

void sRemoteProcedure::removeProcedure(cRemoteProcedure* procedure)
{
    for (auto& [name, list] : mGroups)
        list.erase(std::remove(list.begin(), list.end(), procedure), list.end());
    for (auto it = mTable.begin(); it != mTable.end();)
        it = it->second == procedure ? mTable.erase(it) : std::next(it);
    if (procedure)
        procedure->mpRegistry = nullptr;
}

cRemoteProcedure* sRemoteProcedure::findProcedure(uint32_t id) const
{
    auto it = mTable.find(id);
    return it == mTable.end() ? nullptr : it->second;
}

const sRemoteProcedure::KeptList* sRemoteProcedure::getKept(uint32_t id) const
{
    return static_cast<const KeptList*>(mKept.find(id));
}

void sRemoteProcedure::receive(int32_t member, const void* data, int32_t size)
{
    if (!data || size <= 0)
        return;
    nNetwork::BitReader in(static_cast<const uint8_t*>(data), uint32_t(size));
    const uint32_t id = in.readU32();
    if (in.isError())
        return;
    cRemoteCall* call = cRemoteCall::deserialise(in);
    if (!call)
        return;
    if (cRemoteProcedure* procedure = findProcedure(id)) {
        procedure->receive(*call, member);
    } else if (mKeeping) {
        auto* list = static_cast<KeptList*>(mKept.find(id));
        if (!list) {
            list = new KeptList();
            if (!mKept.insert(id, list)) {
                delete list;
                list = nullptr;
            }
        }
        if (list && list->mCalls.size() < kMaxKept) {
            auto* kept = new cTemporaryRemoteCall();
            kept->mpCall = cRemoteCall::copy(*call);
            kept->mMember = member;
            list->mCalls.push_back(kept);
        }
    }
    delete call;
}
