#include "engine/model/cns_tiny_chain_resource.h"

#include "engine/core/io/stream.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/stream_reader.h"

KX_DTI_DEFINE(rCnsTinyChain, cResource, 0, 0)

namespace {

constexpr uint32_t kBufferSize = 4096;
// Bytes of a group record and of a node record that the unit never reads.
constexpr uint32_t kGroupGapAfterType = 12;
constexpr uint32_t kGroupGapAfterGravity = 4;
constexpr uint32_t kGroupTail = 4;
constexpr uint32_t kNodeGapAfterRadius = 4;
constexpr uint32_t kNodeTail = 4;
constexpr uint32_t kHeaderPadding = 2;

void readGroup(KxStreamReader& r, rCnsTinyChain::GroupRecord& g)
{
    g.nodeNum = r.readU32();
    g.attr = r.readU32();
    g.colAttribute = r.readU32();
    g.colGroup = r.readU32();
    g.colType = r.readU32();
    r.skip(kGroupGapAfterType);
    r.readVector3(g.gravity);
    r.skip(kGroupGapAfterGravity);
    g.damping = r.readF32();
    g.transForceCoef = r.readF32();
    g.springCoef = r.readF32();
    g.windCoef = r.readF32();
    g.limitForce = r.readF32();
    g.frictionCoef = r.readF32();
    g.reflectCoef = r.readF32();
    r.skip(kGroupTail);
}

void readNode(KxStreamReader& r, rCnsTinyChain::NodeRecord& n)
{
    n.jointNo = r.readU8();
    n.attr = r.readU8();
    n.attach = r.readU8();
    n.rotMode = r.readU8();
    n.angleMode = r.readU8();
    n.refJntNo = r.readU8();
    n.shapeObject = r.readU8();
    n.shapeScroll = r.readU8();
    n.r = r.readF32();
    r.skip(kNodeGapAfterRadius);
    for (auto& row : n.angleAxis.m) {
        for (float& value : row)
            value = r.readF32();
    }
    n.angleLimit = r.readF32();
    n.mass = r.readF32();
    n.elasticCoef = r.readF32();
    r.skip(kNodeTail);
}

} // namespace

rCnsTinyChain::rCnsTinyChain()
{
    setAttr(ATTR_NATIVE);
}

rCnsTinyChain::~rCnsTinyChain() = default;

void rCnsTinyChain::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mPri", mPri));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mID", mID));
}

void rCnsTinyChain::unload()
{
    mHeader = Header{};
    mGroups = {};
    mNodes = {};
}

bool rCnsTinyChain::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint64_t fileSize = stream->getSize() > base ? stream->getSize() - base : 0;
    KxStreamReader reader(stream, kBufferSize);
    mMagic = reader.readU32();
    mVersion = reader.readU32();
    if (mMagic != kMagic || mVersion != kVersion)
        return false;
    const uint32_t id = reader.readU32();
    const uint32_t pri = reader.readU32();
    Header h;
    h.groupNum = reader.readU32();
    h.nodeNum = reader.readU32();
    h.attr = reader.readU32();
    h.stepTime = reader.readF32();
    h.gravityScaling = reader.readF32();
    h.globalDamping = reader.readF32();
    h.globalTransForceCoef = reader.readF32();
    h.springScaling = reader.readF32();
    h.windScaling = reader.readF32();
    h.solveStrNum = reader.readU8();
    h.solveAngNum = reader.readU8();
    h.solveMdlColNum = reader.readU8();
    h.solveSelColNum = reader.readU8();
    h.solveScrColNum = reader.readU8();
    h.solveChnColNum = reader.readU8();
    reader.skip(kHeaderPadding);
    if (reader.hasReadPastEnd() ||
        kHeaderBytes + uint64_t(h.groupNum) * kGroupBytes + uint64_t(h.nodeNum) * kNodeBytes > fileSize)
        return false;

    std::vector<GroupRecord> groups(h.groupNum);
    uint64_t nodeSum = 0;
    for (GroupRecord& group : groups) {
        readGroup(reader, group);
        nodeSum += group.nodeNum;
    }
    // The unit walks the node records group after group: the counts must
    // cover them exactly.
    if (nodeSum != h.nodeNum)
        return false;
    std::vector<NodeRecord> nodes(h.nodeNum);
    for (NodeRecord& node : nodes)
        readNode(reader, node);
    if (reader.hasReadPastEnd())
        return false;
    mID = id;
    mPri = pri;
    mHeader = h;
    mGroups = std::move(groups);
    mNodes = std::move(nodes);
    return true;
}
