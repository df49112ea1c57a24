#include "engine/framework/scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/base/string.h"
#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(uScheduler, cUnit, 0, 0)
KX_DTI_DEFINE(uSchedulerEdit, uScheduler, 0, 0)

namespace {

using T = rScheduler;

bool isConcreteUnitClass(const KxDTI* record)
{
    if (!record || record->isAbstract())
        return false;
    for (const KxDTI* r = record; r; r = r->getParent()) {
        if (r->isSameClass(&cUnit::DTI()))
            return true;
    }
    return false;
}

bool isEventType(uint32_t type)
{
    return type == KxProperty::TYPE_EVENT || type == KxProperty::TYPE_EVENT32 || type == KxProperty::TYPE_EVENT64;
}

bool isResourceType(uint32_t type)
{
    const KxPropertyCustomType* custom = KxProperty::getCustomType(type);
    return custom && std::strcmp(custom->getName(), "resource") == 0;
}

// Whether a property can take the values of a track kind at all.
bool canHold(uint32_t kind, const KxProperty& p)
{
    switch (kind) {
        case T::KIND_REFERENCE:
        case T::KIND_OBJECT:
            return p.mType == KxProperty::TYPE_CLASSREF;
        case T::KIND_RESOURCE:
            return isResourceType(p.mType);
        case T::KIND_EVENT:
            return isEventType(p.mType) && p.mpEvent;
        default:
            return true;
    }
}

template <class V>
V lerp(const V& a, const V& b, float t)
{
    return a * (1.0f - t) + b * t;
}

// Cubic Hermite through p1 and p2 with Catmull-Rom tangents.
template <class V>
V hermite(const V& p0, const V& p1, const V& p2, const V& p3, float t)
{
    const V m1 = (p2 + p0 * -1.0f) * 0.5f;
    const V m2 = (p3 + p1 * -1.0f) * 0.5f;
    const float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + p2 * -2.0f + m1 + m2) * t3 + (p2 * 3.0f + p1 * -3.0f + m1 * -2.0f + m2 * -1.0f) * t2 + m1 * t +
           p1;
}

} // namespace

uScheduler::uScheduler() = default;

uScheduler::~uScheduler()
{
    unbindTracks(false);
    if (mpScheduler)
        mpScheduler->release();
}

uSchedulerEdit::uSchedulerEdit() = default;

uSchedulerEdit::~uSchedulerEdit() = default;

void uScheduler::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(KxProperty(this, "mpScheduler", "resource",
                                 P::getter<P::TYPE_CLASSREF, &uScheduler::getSchedulerEntry>(),
                                 P::setter<P::TYPE_CLASSREF, &uScheduler::setSchedulerEntry>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_S32, &uScheduler::getFrameInt, &uScheduler::setFrameInt>(this, "Frame"));
    list->addProperty(P::member<P::TYPE_F32>(this, "FrameF", mFrame));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpeed", mSpeed));
    list->addProperty(P::accessor<P::TYPE_BOOL, &uScheduler::getPause, &uScheduler::setPause>(this, "mPause"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mLoop", mLoop));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFloorFrame", mFloorFrame));
    list->addProperty(P::accessor<P::TYPE_U32, &uScheduler::getMarkerNo, &uScheduler::setMarkerNo>(this, "mMarkerNo"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &uScheduler::getMarkerFrame, &uScheduler::setMarkerFrame>(this, "mMarkerFrame"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mMarkerAdjust", mMarkerAdjust));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &uScheduler::getUnitEntry, &uScheduler::setUnitEntry, &uScheduler::getUnitNum>(
            this, "mpUnitList", KX_PROP_ARRAY | KX_PROP_REFERENCE));
}

// ---- Resource and bindings ----

void uScheduler::setScheduler(rScheduler* scheduler)
{
    if (scheduler != mpScheduler) {
        if (scheduler)
            scheduler->addRef();
        if (mpScheduler)
            mpScheduler->release();
        mpScheduler = scheduler;
    }
    mFrame = 0.0f;
    mLastFrame = -1.0f;
    bindTracks();
}

void uScheduler::bindTracks()
{
    unbindTracks(true);
    if (!mpScheduler)
        return;
    const uint32_t count = mpScheduler->getTrackNum();
    mpBindings.reset(new (std::nothrow) Binding[count ? count : 1]);
    mpUnitList.reset(new (std::nothrow) Binding*[count ? count : 1]);
    if (!mpBindings || !mpUnitList) {
        mpBindings.reset();
        mpUnitList.reset();
        return;
    }
    mTrackCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        Binding& b = mpBindings[i];
        b.mpTrack = mpScheduler->getTrack(i);
        b.mKind = b.mpTrack->mKind;
        if (b.mKind == rScheduler::KIND_UNIT)
            mpUnitList[mUnitTrackCount++] = &b;
    }
}

void uScheduler::unbindTracks(bool kill)
{
    if (mpBindings && (mKillUnits || kill)) {
        for (uint32_t i = 0; i < mUnitTrackCount; ++i) {
            if (cUnit* unit = mpUnitList[i]->mUnit.getUnit())
                unit->kill();
        }
    }
    mpBindings.reset();
    mpUnitList.reset();
    mUnitTrackCount = 0;
    mTrackCount = 0;
}

void uScheduler::kill()
{
    if (getFix() || !isActive())
        return;
    setState(STATE_DYING);
    unbindTracks(false);
}

const uScheduler::Binding* uScheduler::getBinding(uint32_t i) const
{
    return mpBindings && i < uint32_t(mTrackCount) ? &mpBindings[i] : nullptr;
}

// ---- Accessors ----

void uScheduler::setPause(bool on)
{
    if (on == mPause)
        return;
    mPause = on;
    mLastFrame = mFrame - 1.0f;
}

uint32_t uScheduler::getFrameNum() const
{
    return mpScheduler ? mpScheduler->getFrameNum() : 0;
}

int32_t uScheduler::getFrame() const
{
    return static_cast<int32_t>(mFrame + mSpeed * mDeltaTime);
}

cUnit* uScheduler::getUnit(uint32_t n) const
{
    return n < mUnitTrackCount ? mpUnitList[n]->mUnit.getUnit() : nullptr;
}

void uScheduler::setUnit(uint32_t n, cUnit* unit)
{
    if (n < mUnitTrackCount)
        mpUnitList[n]->mUnit.setUnit(unit);
}

void uScheduler::setUnitEntry(KxObject* unit, uint32_t n)
{
    setUnit(n, unit ? static_cast<cUnit*>(unit->castTo(&cUnit::DTI())) : nullptr);
}

KxObject* uScheduler::getSchedulerEntry() const
{
    return mpScheduler;
}

void uScheduler::setSchedulerEntry(KxObject* scheduler)
{
    setScheduler(scheduler ? static_cast<rScheduler*>(scheduler->castTo(&rScheduler::DTI())) : nullptr);
}

int32_t uScheduler::findUnit(const KxDTI* type, const char* name) const
{
    if (!type || !name)
        return -1;
    for (uint32_t i = 0; i < mUnitTrackCount; ++i) {
        const rScheduler::Track* track = mpUnitList[i]->mpTrack;
        if (!track || !track->mpClass || !track->mpName || std::strcmp(track->mpName, name) != 0)
            continue;
        for (const KxDTI* r = track->mpClass; r; r = r->getParent()) {
            if (r->isSameClass(type))
                return static_cast<int32_t>(i);
        }
    }
    return -1;
}

uint32_t uScheduler::markerCount() const
{
    const rScheduler::Track* marker = mpScheduler ? mpScheduler->getMarkerTrack() : nullptr;
    return marker ? marker->mKeyCount : 0;
}

uint32_t uScheduler::markerFrame(uint32_t n) const
{
    return rScheduler::keyFrame(mpScheduler->getKey(*mpScheduler->getMarkerTrack(), n));
}

uint32_t uScheduler::getMarkerNo() const
{
    const uint32_t count = markerCount();
    const int64_t frame = static_cast<int64_t>(mFrame);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && int64_t(markerFrame(i)) <= frame; ++i)
        n = i;
    return n;
}

void uScheduler::setMarkerNo(uint32_t n)
{
    const uint32_t count = markerCount();
    if (count)
        mFrame = static_cast<float>(markerFrame(std::min(n, count - 1)));
}

float uScheduler::getMarkerFrame() const
{
    if (!markerCount())
        return mFrame;
    return mFrame - static_cast<float>(markerFrame(getMarkerNo()));
}

void uScheduler::setMarkerFrame(float frame)
{
    const uint32_t count = markerCount();
    if (!count)
        return;
    const uint32_t n = getMarkerNo();
    const float start = static_cast<float>(markerFrame(n));
    const float end = static_cast<float>(n + 1 < count ? markerFrame(n + 1) : getFrameNum()) - 1.0f;
    mFrame = std::max(start, std::min(start + frame, end));
}

// ---- Playback ----

void uScheduler::move()
{
    if (!mpScheduler)
        return;
    mFloorFrame = mpScheduler->getFloorFrame();
    if (mFrame != mLastFrame) {
        update(true);
        mLastFrame = mFrame;
    } else {
        update(false);
    }
    if (!mPause)
        mFrame += mSpeed * mDeltaTime;
    const float total = static_cast<float>(getFrameNum());
    if (mSpeed < 0.0f && mFrame < 0.0f) {
        mFrame = mLoop ? total : 0.0f;
    } else if (mFrame >= total) {
        if (mLoop) {
            mFrame = 0.0f;
            mLastFrame = -1.0f;
        } else {
            mFrame = total;
        }
    }
}

KxObject* uScheduler::boundObject(uint32_t track) const
{
    if (!mpBindings || track >= uint32_t(mTrackCount))
        return nullptr;
    const Binding& b = mpBindings[track];
    if (!b.mpTrack)
        return nullptr;
    return b.mKind == rScheduler::KIND_UNIT ? b.mUnit.getUnit() : b.mpObject;
}

void uScheduler::update(bool apply)
{
    float c = mFrame, d = mLastFrame;
    if (mFloorFrame) {
        c = std::floor(c);
        d = std::floor(d);
    }
    if (mMarkerAdjust) {
        const uint32_t count = markerCount();
        const float next = std::floor(c) + 1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<float>(markerFrame(i)) == next) {
                c = std::floor(c);
                break;
            }
        }
    }
    const int32_t n = static_cast<int32_t>(c);
    for (int32_t i = 0; mpBindings && i < mTrackCount; ++i) {
        Binding& b = mpBindings[i];
        if (!b.mpTrack)
            continue;
        switch (b.mKind) {
            case rScheduler::KIND_UNIT:
                updateUnitTrack(b);
                break;
            case rScheduler::KIND_SYSTEM:
                updateSystemTrack(b);
                break;
            case rScheduler::KIND_REFERENCE:
                updateReferenceTrack(b);
                break;
            default:
                if (b.mKind >= rScheduler::KIND_S32 && b.mKind <= rScheduler::KIND_MATRIX) {
                    KxObject* owner = boundObject(b.mpTrack->mLineOrOwner);
                    if (!owner)
                        break;
                    if ((owner != b.mpPropertyOwner || owner->getDTI() != b.mpPropertyClass) && !bindProperty(b, owner))
                        break;
                    if (apply)
                        applyKeys(b, n, c, d);
                }
                break;
        }
    }
}

void uScheduler::updateUnitTrack(Binding& b)
{
    const rScheduler::Track& track = *b.mpTrack;
    sUnit* units = sUnit::mpInstance;
    cUnit* unit = b.mUnit.getUnit();
    if (!unit || !unit->isActive()) {
        KxObject* made = isConcreteUnitClass(track.mpClass) ? track.mpClass->createInstance() : nullptr;
        unit = made ? static_cast<cUnit*>(made->castTo(&cUnit::DTI())) : nullptr;
        if (!unit || !units || !units->addBottom(track.mLineOrOwner, unit, track.mGroupMask)) {
            delete made;
            b.mpTrack = nullptr;
            b.mUnit.setUnit(nullptr);
            return;
        }
        b.mUnit.setUnit(unit);
    }
    unit->setShown(getShown());
    if (unit->getMoveLine() != track.mLineOrOwner) {
        units->removeUnit(unit);
        units->addBottom(track.mLineOrOwner, unit, track.mGroupMask);
    }
    if (track.mGroupMask)
        units->addToGroups(unit, track.mGroupMask);
}

void uScheduler::updateSystemTrack(Binding& b)
{
    if (b.mpObject)
        return;
    const KxDTI* type = b.mpTrack->mpClass;
    sMain* main = sMain::mpInstance;
    if (type && main) {
        KxPropertyList list;
        main->registerProperties(&list);
        for (KxProperty* p = list.getTail(); p && !b.mpObject; p = p->mpPrev) {
            if (p->mType != KxProperty::TYPE_CLASSREF)
                continue;
            KxObject* object = p->getData();
            if (object && object->isKindOf(type))
                b.mpObject = object;
        }
    }
    if (!b.mpObject)
        b.mpTrack = nullptr;
}

void uScheduler::updateReferenceTrack(Binding& b)
{
    KxObject* owner = boundObject(b.mpTrack->mLineOrOwner);
    if (!owner) {
        b.mpObject = nullptr;
        return;
    }
    if ((owner != b.mpPropertyOwner || owner->getDTI() != b.mpPropertyClass) && !bindProperty(b, owner))
        return;
    b.mpObject = b.mProperty.getData();
}

bool uScheduler::bindProperty(Binding& b, KxObject* owner)
{
    const rScheduler::Track& track = *b.mpTrack;
    KxPropertyList list;
    owner->registerProperties(&list);
    const KxProperty* found = track.mpName ? list.findTyped(track.mPropertyType, track.mpName) : nullptr;
    if (!found && track.mpName)
        found = list.find(track.mpName);
    bool ok = found && canHold(track.mKind, *found);
    if (ok) {
        b.mProperty = *found;
        b.mProperty.mpPrev = b.mProperty.mpNext = nullptr;
        b.mProperty.mIndex = 0;
        if (found->isArray()) {
            const uint32_t count =
                found->isAccessor() ? (found->mpCountGetter ? found->mpCountGetter(owner) : 0) : found->mCount;
            ok = track.mElementIndex < count;
            b.mProperty.mIndex = track.mElementIndex;
        }
    }
    if (!ok) {
        b.mpTrack = nullptr;
        b.mpObject = nullptr;
        b.mpPropertyOwner = nullptr;
        return false;
    }
    b.mpPropertyOwner = owner;
    b.mpPropertyClass = owner->getDTI();
    if (b.mKind != rScheduler::KIND_REFERENCE)
        b.mpObject = owner;
    return true;
}

void uScheduler::applyKeys(Binding& b, int32_t n, float c, float d)
{
    const rScheduler& res = *mpScheduler;
    const rScheduler::Track& track = *b.mpTrack;
    const uint32_t count = track.mKeyCount;
    if (!count)
        return;
    const auto frameOf = [&](uint32_t k) { return int64_t(rScheduler::keyFrame(res.getKey(track, k))); };
    uint32_t k = b.mKeyHint;
    if (k >= count || n < frameOf(k))
        k = 0;
    while (k + 1 < count && frameOf(k + 1) <= n)
        ++k;
    b.mKeyHint = k;
    const float f = static_cast<float>(frameOf(k));
    const uint32_t mode = rScheduler::keyMode(res.getKey(track, k));
    if (c < f)
        return;
    if (mode == rScheduler::MODE_EVENT && !(d < f || c == f))
        return;
    const bool hasNext = k + 1 < count && frameOf(k + 1) > frameOf(k);
    const float t = hasNext ? (c - f) / (static_cast<float>(frameOf(k + 1)) - f) : 0.0f;
    const bool count1 = mode == rScheduler::MODE_COUNT || mode == rScheduler::MODE_COUNT2;
    const bool blend = (mode == rScheduler::MODE_LINEAR || mode == rScheduler::MODE_SMOOTH) && hasNext;
    const KxProperty& p = b.mProperty;

    switch (track.mKind) {
        case rScheduler::KIND_S32:
        case rScheduler::KIND_S64: {
            if (mode > rScheduler::MODE_SMOOTH)
                return;
            const int64_t v = res.valueS64(track, k);
            int64_t value = v;
            if (count1)
                value = v + n - frameOf(k);
            else if (blend)
                value = track.mKind == rScheduler::KIND_S32
                            ? int64_t(lerp(float(v), float(res.valueS64(track, k + 1)), t))
                            : int64_t(lerp(double(v), double(res.valueS64(track, k + 1)), t));
            if (track.mKind == rScheduler::KIND_S32)
                p.setAsInt(static_cast<int32_t>(value));
            else
                p.setS64(value);
            return;
        }
        case rScheduler::KIND_F32:
        case rScheduler::KIND_F64: {
            const double v = res.valueF64(track, k);
            double value = v;
            if (count1) {
                value = v + (c - f);
            } else if (blend && mode == rScheduler::MODE_LINEAR) {
                value = lerp(v, res.valueF64(track, k + 1), t);
            } else if (blend) {
                const double p0 = res.valueF64(track, k ? k - 1 : 0);
                const double p2 = res.valueF64(track, k + 1);
                const double p3 = res.valueF64(track, k + 2 < count ? k + 2 : k + 1);
                value = hermite(p0, v, p2, p3, t);
            }
            if (track.mKind == rScheduler::KIND_F32)
                p.setF32(static_cast<float>(value));
            else
                p.setF64(value);
            return;
        }
        case rScheduler::KIND_VECTOR: {
            const KxVector4 v = res.valueVector(track, k);
            KxVector4 value = v;
            if (count1) {
                const float add = c - f;
                value = {v.x + add, v.y + add, v.z + add, v.w + add};
            } else if (blend && mode == rScheduler::MODE_LINEAR) {
                value = lerp(v, res.valueVector(track, k + 1), t);
            } else if (blend) {
                value = hermite(res.valueVector(track, k ? k - 1 : 0), v, res.valueVector(track, k + 1),
                                res.valueVector(track, k + 2 < count ? k + 2 : k + 1), t);
            }
            p.setFromVector4(value);
            return;
        }
        case rScheduler::KIND_MATRIX: {
            KxMatrix44 value = res.valueMatrix(track, k);
            if (mode == rScheduler::MODE_LINEAR && hasNext) {
                const KxMatrix44 next = res.valueMatrix(track, k + 1);
                for (int r = 0; r < 4; ++r)
                    for (int col = 0; col < 4; ++col)
                        value.m[r][col] = (1.0f - t) * value.m[r][col] + t * next.m[r][col];
            }
            p.setMatrix44(value);
            return;
        }
        case rScheduler::KIND_BOOL:
            p.setBool(res.valueU32(track, k) & 1);
            return;
        case rScheduler::KIND_OBJECT: {
            const uint32_t v = res.valueU32(track, k);
            p.setData(v ? boundObject(v) : nullptr);
            return;
        }
        case rScheduler::KIND_TEXT: {
            const char* text = res.valueText(track, k);
            if (p.mType == KxProperty::TYPE_CSTRING)
                p.setCString(KxString(text));
            else
                p.setString(KxString(text));
            return;
        }
        case rScheduler::KIND_RESOURCE: {
            cResource* value = res.valueResource(track, k);
            KxObject* held = p.getData();
            if (held == value)
                return;
            if (p.isAccessor()) {
                p.setData(value);
                return;
            }
            if (held)
                static_cast<cResource*>(held)->release();
            if (value)
                value->addRef();
            p.setData(value);
            return;
        }
        case rScheduler::KIND_EVENT: {
            KxProperty event = p;
            event.mCount = res.valueU32(track, k);
            event.callEvent();
            return;
        }
        default:
            return;
    }
}
