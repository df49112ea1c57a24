// The chain unit's collision passes: nodes against nodes of their own and
// of other groups, against the shapes of a chain shape resource placed on
// model joints, against the static world or a ground plane and against the
// nodes of moving collision; and the push-out rules they share.
#include <algorithm>
#include <cmath>

#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/obb_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/model/chain_col_resource.h"
#include "engine/model/chain_math.h"
#include "engine/model/chain_world.h"
#include "engine/model/cns_tiny_chain.h"

using namespace nChainMath;
using namespace KxCollision;

namespace {

constexpr float kFrictionFloor = 0.001f;

KxSphere sphereAt(const KxVector3& p, float r)
{
    return {p.x, p.y, p.z, r};
}

// Moves a free node; attached nodes keep their place.
void moveFree(uCnsTinyChain::cChainNode& node, const KxVector3& d)
{
    if (node.isFree())
        node.setPos(node.getPos() + d);
}

// Splits a node-to-node push between a capsule's two ends: the end nearer
// the contact point moves more; without a point each moves half.
void pushCapsulePair(uCnsTinyChain::cChainNode& a, uCnsTinyChain::cChainNode& b, float r2, const KxVector3& push,
                     const KxVector3* contact)
{
    if (!contact) {
        moveFree(a, push * 0.5f);
        moveFree(b, push * 0.5f);
        return;
    }
    const float fa = std::clamp((*contact - a.getPos()).lengthSq() - r2, 0.0f, 1.0f);
    const float fb = std::clamp((*contact - b.getPos()).lengthSq() - r2, 0.0f, 1.0f);
    if (fa + fb == 0.0f)
        return;
    moveFree(a, push * (fb / (fa + fb)));
    moveFree(b, push * (fa / (fa + fb)));
}

} // namespace

void uCnsTinyChain::respond(cChainNode& node, const KxVector3& push)
{
    const cChainGroup& group = *node.mpGroup;
    KxVector3 p = node.getPos();
    const float pushLen = push.length();
    const KxVector3 n = pushLen >= kEpsilon ? push * (1.0f / pushLen) : KxVector3{};
    if (group.mReflectCoef != 0.0f && pushLen >= kEpsilon && (p - node.mPrevPos).dot(push) < 0.0f) {
        const KxVector3 v = p - node.mPrevPos;
        const KxVector3 b = v.cross(n).getNormalized();
        const KxVector3 c = b.cross(n);
        const KxVector3 o = node.mPrevPos - p;
        const float oc = o.dot(c), on = o.dot(n), ob = o.dot(b);
        node.mPrevPos = p + push + c * oc - n * on + b * ob + n * (on * (1.0f - mReflectScaling * group.mReflectCoef));
    }
    p += push;
    node.setPos(p);
    if (group.mFrictionCoef != 0.0f) {
        const KxVector3 v = p - node.mPrevPos;
        const float speed2 = v.lengthSq();
        if (speed2 > kFrictionFloor && push.lengthSq() > kFrictionFloor) {
            const float speed = std::sqrt(speed2);
            const float k = 1.0f - std::fabs(n.dot(v * (1.0f / speed)));
            if (k > kFrictionFloor) {
                const KxVector3 tangent = v - n * v.dot(n);
                const float tangentLen = tangent.length();
                // The tangential velocity shrinks, never past standing still.
                const float slow = std::min(group.mFrictionCoef * k * speed, tangentLen);
                if (tangentLen > 0.0f)
                    node.mPrevPos += tangent * (slow / tangentLen);
            }
        }
    }
}

void uCnsTinyChain::pushSphere(cChainNode& node, const KxVector3& push)
{
    if (node.isFree())
        respond(node, push);
}

void uCnsTinyChain::pushCapsule(cChainNode& a, cChainNode& b, float r2, const KxVector3& push, const KxVector3* contact)
{
    float wa = 0.5f, wb = 0.5f;
    if (contact) {
        const float fa = std::clamp((*contact - a.getPos()).lengthSq() - r2, 0.0f, 1.0f);
        const float fb = std::clamp((*contact - b.getPos()).lengthSq() - r2, 0.0f, 1.0f);
        if (fa + fb == 0.0f)
            return;
        wa = fb / (fa + fb);
        wb = fa / (fa + fb);
    }
    pushSphere(a, push * wa);
    pushSphere(b, push * wb);
}

namespace {

// One node tested against the nodes [from, to) of a group as spheres (a
// sphere node) or as capsules to their next nodes (a capsule node).
void collideNodes(uCnsTinyChain::cChainGroup& own, uint32_t i, uCnsTinyChain::cChainGroup& other, uint32_t from,
                  float scale)
{
    using Node = uCnsTinyChain::cChainNode;
    Node& a = *own.node(i);
    const uint32_t count = other.getNodeNum();
    if (a.mShapeObject == 1) {
        const KxSphere sa = sphereAt(a.getPos(), a.mR * scale);
        for (uint32_t j = from; j < count; ++j) {
            Node& b = *other.node(j);
            if (b.mR <= 0.0f)
                continue;
            KxContactInfo info;
            if (!contactSphereSphere(sa, sphereAt(b.getPos(), b.mR * scale), &info, nullptr))
                continue;
            a.mContact |= uCnsTinyChain::CONTACT_NODE;
            b.mContact |= uCnsTinyChain::CONTACT_NODE;
            const float sum = a.mMass + b.mMass;
            const float w = sum != 0.0f ? b.mMass / sum : 0.5f;
            const KxVector3 push = info.normal * info.depth;
            moveFree(a, push * w);
            moveFree(b, push * -(1.0f - w));
        }
    } else if (a.mShapeObject == 2 && i + 1 < own.getNodeNum()) {
        Node& a2 = *own.node(i + 1);
        const KxCapsule ca{a.getPos(), a2.getPos(), a.mR};
        for (uint32_t j = from; j + 1 < count; ++j) {
            Node& b = *other.node(j);
            if (b.mR <= 0.0f)
                continue;
            Node& b2 = *other.node(j + 1);
            const float rb = b.mR * scale;
            KxContactInfo info;
            if (!contactCapsuleCapsule(ca, KxCapsule{b.getPos(), b2.getPos(), rb}, &info, nullptr))
                continue;
            a.mContact |= uCnsTinyChain::CONTACT_NODE;
            b.mContact |= uCnsTinyChain::CONTACT_NODE;
            const float sum = a.mMass + b.mMass;
            const float w = sum != 0.0f ? b.mMass / sum : 0.5f;
            const KxVector3 push = info.normal * info.depth;
            pushCapsulePair(a, a2, a.mR * a.mR, push * w, &info.point);
            pushCapsulePair(b, b2, rb * rb, push * -(1.0f - w), &info.point);
        }
    }
}

} // namespace

void uCnsTinyChain::solveSelfCollision(cChainGroup& group)
{
    const uint32_t n = group.getNodeNum();
    if (n <= 2)
        return;
    for (uint32_t i = 0; i + 2 < n; ++i) {
        if (group.node(i)->mR > 0.0f)
            collideNodes(group, i, group, i + 2, mModelScale);
    }
}

void uCnsTinyChain::solveChainCollision(cChainGroup& a, cChainGroup& b)
{
    for (uint32_t i = 0; i < a.getNodeNum(); ++i) {
        if (a.node(i)->mR > 0.0f)
            collideNodes(a, i, b, 0, mModelScale);
    }
}

uModel* uCnsTinyChain::shapeModel(float* outScale) const
{
    if (mpModelCol && mpModelCol->isKindOf(&uModel::DTI())) {
        *outScale = mModelColScale;
        return static_cast<uModel*>(mpModelCol);
    }
    *outScale = mModelScale;
    return getModel();
}

void uCnsTinyChain::solveModelCollision(cChainGroup& group)
{
    float scale = 1.0f;
    uModel* model = shapeModel(&scale);
    if (!model || !mpModelColRes)
        return;
    const uint32_t n = group.getNodeNum();
    for (uint32_t i = 0; i < n; ++i) {
        cChainNode& node = *group.node(i);
        const bool capsule = node.mShapeObject == 2;
        if (node.mR == 0.0f || (node.mShapeObject != 1 && !capsule) || (capsule && i + 1 >= n))
            continue;
        for (const rChainCol::Record& rec : mpModelColRes->getRecords()) {
            const KxMatrix44& a = *model->getJointMatrix(rec.jointA & 0xFF);
            KxContactInfo info;
            bool hit = false;
            const KxSphere own = sphereAt(node.getPos(), node.mR);
            const KxCapsule ownCapsule{node.getPos(), capsule ? group.node(i + 1)->getPos() : KxVector3{}, node.mR};
            switch (rec.kind) {
                case rChainCol::KIND_SPHERE: {
                    const KxSphere s = sphereAt(a.transformPoint(rec.posA * scale), rec.radius * scale);
                    hit = capsule ? contactCapsuleSphere(ownCapsule, s, &info, nullptr)
                                  : contactSphereSphere(own, s, &info, nullptr);
                    break;
                }
                case rChainCol::KIND_CAPSULE: {
                    const KxMatrix44& b = *model->getJointMatrix(rec.jointB & 0xFF);
                    const KxCapsule c{a.transformPoint(rec.posA * scale), b.transformPoint(rec.posB * scale),
                                      rec.radius * scale};
                    hit = capsule ? contactCapsuleCapsule(ownCapsule, c, &info, nullptr)
                                  : contactCapsuleSphere(c, own, nullptr, &info);
                    break;
                }
                case rChainCol::KIND_BOX: {
                    KxOBB box;
                    box.coord.setEulerTranslation(rec.angles, rec.posA * scale);
                    if (model->getJointFromNo(rec.jointA & 0xFF))
                        box.coord = box.coord * a;
                    box.extent = rec.posB;
                    hit = capsule ? contactOBBCapsule(box, ownCapsule, nullptr, &info)
                                  : contactOBBSphere(box, own, nullptr, &info);
                    break;
                }
                default:
                    continue;
            }
            if (!hit)
                continue;
            node.mContact |= CONTACT_MODEL;
            const KxVector3 push = info.normal * info.depth;
            if (capsule)
                pushCapsule(node, *group.node(i + 1), node.mR * node.mR, push, &info.point);
            else
                pushSphere(node, push);
        }
    }
}

void uCnsTinyChain::solveWorldCollision(cChainGroup& group)
{
    const uint32_t n = group.getNodeNum();
    if (!(mAttr & ATTR_GROUND_ONLY)) {
        cChainWorld* world = cChainWorld::get();
        if (!world || !mpCollisionParam)
            return;
        // The list form sweeps nodes without a radius too.
        const bool inList = group.has(COL_WORLD_LIST);
        for (uint32_t i = 0; i < n; ++i) {
            cChainNode& node = *group.node(i);
            if (node.mR == 0.0f && !inList)
                continue;
            const KxVector3 p = node.getPos();
            KxVector3 end = p;
            if (node.mShapeScroll == 1) {
                if (world->sweepSphere(*mpCollisionParam, node.mR, node.mStepStartPos, end, inList)) {
                    node.mContact |= CONTACT_WORLD;
                    pushSphere(node, end - p);
                }
            } else if (node.mShapeScroll == 2 && i + 1 < n) {
                cChainNode& next = *group.node(i + 1);
                if (world->sweepCapsule(*mpCollisionParam, next.getPos() - p, node.mR, node.mStepStartPos, end,
                                        inList)) {
                    node.mContact |= CONTACT_WORLD;
                    pushCapsule(node, next, node.mR * node.mR, end - p, nullptr);
                }
            }
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        cChainNode& node = *group.node(i);
        if (node.mR == 0.0f)
            continue;
        const KxVector3 p = node.getPos();
        if (node.mShapeScroll == 1) {
            const float low = p.y - node.mR;
            if (low < mGroundLevel) {
                node.mContact |= CONTACT_WORLD;
                pushSphere(node, {0.0f, mGroundLevel - low, 0.0f});
            }
        } else if (node.mShapeScroll == 2 && i + 1 < n) {
            cChainNode& next = *group.node(i + 1);
            bool hit = false;
            if (p.y - node.mR < mGroundLevel) {
                moveFree(node, {0.0f, mGroundLevel - p.y, 0.0f});
                hit = true;
            }
            const KxVector3 q = next.getPos();
            if (q.y - node.mR < mGroundLevel) {
                moveFree(next, {0.0f, mGroundLevel - q.y, 0.0f});
                hit = true;
            }
            if (hit)
                node.mContact |= CONTACT_WORLD;
        }
    }
}

void uCnsTinyChain::registerCollisionNodes()
{
    cChainWorld* world = cChainWorld::get();
    if (!world)
        return;
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        // A group on no joints has no place in the world: its nodes would
        // stand at the origin.
        if (!group.isAttached() || !group.has(COL_REGISTER))
            continue;
        if (KxObject* node = group.updateCollisionNode(*world))
            world->registerNode(*node, group.mColType);
    }
}

void uCnsTinyChain::solveNodeCollision(cChainGroup& group)
{
    cChainWorld* world = cChainWorld::get();
    if (!world)
        return;
    KxObject* queryNode = group.updateQueryNode(*world);
    if (!queryNode)
        return;
    world->queryNode(*queryNode, group.mColType, *this);
    for (uint32_t i = 0; i < group.getNodeNum(); ++i) {
        cChainNode& node = *group.node(i);
        if (node.mContact & CONTACT_COLLISION_NODE)
            pushSphere(node, node.getPush());
        node.clearPush();
    }
}

void uCnsTinyChain::onCollisionHit(uint32_t event, cChainGroup& group, const KxContactInfo* hit, uint32_t index)
{
    if (event != 0 || !hit || index >= group.getNodeNum())
        return;
    const KxVector3 push = hit->normal * hit->depth;
    cChainNode& node = *group.node(index);
    node.mContact |= CONTACT_COLLISION_NODE;
    node.subtractPush(push);
    if (node.mShapeObject == 2 && index + 1 < group.getNodeNum()) {
        cChainNode& next = *group.node(index + 1);
        next.mContact |= CONTACT_COLLISION_NODE;
        next.subtractPush(push);
    }
}
