#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/property/property.h"
#include "engine/framework/scheduler_resource.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_ref.h"

// A timeline: a unit that plays a timeline resource against the live
// objects. Unit tracks create and keep units, system tracks find systems,
// reference tracks follow class-reference properties, and property tracks
// animate any reflected property of the object their owner track binds.
// Created paused at frame 0 without a resource.
class uScheduler : public cUnit {
    KX_DTI_DECLARE(uScheduler)

public:
    // What one track is bound to.
    struct Binding {
        // None: the track is disabled.
        const rScheduler::Track* mpTrack = nullptr;
        uint8_t mKind = 0;
        // Where the last key search ended.
        uint32_t mKeyHint = 0;
        // Unit tracks hold their unit through a reference.
        cUnitRef mUnit;
        KxObject* mpObject = nullptr;
        // The cached property entry and the object it was found on.
        KxProperty mProperty;
        KxObject* mpPropertyOwner = nullptr;
        // The owner's class when the entry was cached: a new object at the
        // same address is found again.
        const KxDTI* mpPropertyClass = nullptr;
    };

    uScheduler();
    // Releases the bindings (killing the units of unit tracks when the
    // kill-units flag is set) and the resource.
    ~uScheduler() override;

    void registerProperties(KxPropertyList* list) override;
    // One step of playback.
    void move() override;
    // Unless Fix: dying, and the bindings are released.
    void kill() override;

    // Takes the resource (a reference of its own), frame 0, binds tracks.
    void setScheduler(rScheduler* scheduler);
    rScheduler* getScheduler() const { return mpScheduler; }
    // A change applies the current frame again at the next step.
    void setPause(bool on);
    bool getPause() const { return mPause; }
    uint32_t getFrameNum() const;
    // The frame the next step reaches.
    int32_t getFrame() const;
    float getFrameF() const { return mFrame; }
    void setFrameF(float frame) { mFrame = frame; }
    int32_t getFrameInt() const { return static_cast<int32_t>(mFrame); }
    void setFrameInt(int32_t frame) { mFrame = static_cast<float>(frame); }
    // The unit of the n-th unit track; none out of range.
    cUnit* getUnit(uint32_t n) const;
    void setUnit(uint32_t n, cUnit* unit);
    uint32_t getUnitNum() const { return mUnitTrackCount; }
    // The first unit track of the class (or a derived one) with this name.
    int32_t findUnit(const KxDTI* type, const char* name) const;
    uint32_t getMarkerNo() const;
    void setMarkerNo(uint32_t n);
    float getMarkerFrame() const;
    void setMarkerFrame(float frame);
    // Binding of track i, none out of range.
    const Binding* getBinding(uint32_t i) const;

    float mSpeed = 1.0f;
    bool mLoop = true;
    bool mFloorFrame = false;
    bool mMarkerAdjust = true;
    bool mKillUnits = true;

protected:
    // Binds and, with apply, applies the keys at the current frame.
    void update(bool apply);
    void bindTracks();
    void unbindTracks(bool kill);

private:
    uint32_t markerCount() const;
    uint32_t markerFrame(uint32_t n) const;
    KxObject* boundObject(uint32_t track) const;
    void updateUnitTrack(Binding& binding);
    void updateSystemTrack(Binding& binding);
    void updateReferenceTrack(Binding& binding);
    // Finds and caches the track's property on owner; false disables.
    bool bindProperty(Binding& binding, KxObject* owner);
    void applyKeys(Binding& binding, int32_t n, float c, float d);
    KxObject* getUnitEntry(uint32_t n) { return getUnit(n); }
    void setUnitEntry(KxObject* unit, uint32_t n);
    KxObject* getSchedulerEntry() const;
    void setSchedulerEntry(KxObject* scheduler);

    int32_t mTrackCount = 0;
    float mFrame = 0.0f;
    float mLastFrame = -1.0f;
    bool mPause = true;
    std::unique_ptr<Binding[]> mpBindings;
    std::unique_ptr<Binding*[]> mpUnitList;
    uint32_t mUnitTrackCount = 0;
    rScheduler* mpScheduler = nullptr;
};

// The same timeline under a type record of its own.
class uSchedulerEdit : public uScheduler {
    KX_DTI_DECLARE(uSchedulerEdit)

public:
    uSchedulerEdit();
    ~uSchedulerEdit() override;
};
