#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/core/base/rect.h"
#include "engine/core/property/property.h"
#include "engine/framework/coord.h"
#include "engine/gui/gui_anim_key.h"
#include "engine/gui/gui_layout.h"

class cGUIInstance;
class cGUIInstRoot;
class cGUIObject;
class cGUIVariable;

namespace nGUI {
class Draw;

// An x and y pair: a screen scale or an anchor point.
struct ScreenScale {
    float x = 1.0f;
    float y = 1.0f;
};

} // namespace nGUI

// A unit that plays one GUI layout: it builds the instance tree and the
// variables from the layout's records, runs the layout's flow program once
// a frame and updates the instances. Game screens derive from it and reach
// instances and variables by id.
class uGUI : public uCoord {
    KX_DTI_DECLARE(uGUI)

public:
    enum StateFlag : uint32_t {
        STATE_PLAY = 1u << 0,
        STATE_WAIT = 1u << 1,
        STATE_VIRTUAL_SCREEN = 1u << 2,
        STATE_USE_VIEW_INSTANCE = 1u << 3,
        STATE_DRAW_STENCIL = 1u << 4,
        STATE_RESTART = 1u << 8,
        STATE_GROUP_ENTERED = 1u << 9,
        STATE_3D = 1u << 10,
        STATE_3D_MATRICES = 1u << 11,
        STATE_INSTANCES_INITIALISED = 1u << 12,
        STATE_GROUP_STARTING = 1u << 13,
        STATE_MANUAL_3D_PRIORITY = 1u << 20,
    };
    static constexpr uint32_t kScreenScaleNum = 11;
    static constexpr uint32_t kAnchorNum = 10;
    static constexpr uint32_t kCallDepth = 8;
    static constexpr float kFrameWrap = 2592000.0f;
    static constexpr uint32_t kMaxPriority = 0xFFFFF;
    static constexpr uint32_t kMaxScreenLayer = 127;

    // One track playing on one instance.
    struct TrackBinding {
        nGUI::TrackPlayback mPlayback;
        KxProperty mProperty;
        cGUIInstance* mpTarget = nullptr;
    };
    // The bound tracks of one instance track group.
    struct GroupState {
        uint32_t mBoundNum = 0;
        TrackBinding* mpFirst = nullptr;
        const rGUI::TrackGroup* mpGroup = nullptr;
    };

    uGUI();
    ~uGUI() override;

    void registerProperties(KxPropertyList* list) override;
    // The per-frame update: advances by the layout's frames of this frame.
    void move() override;
    const char* getName() override;

    // Builds everything from the layout; null only releases. A failure
    // leaves the unit without a layout.
    virtual void setResource(rGUI* layout);
    virtual bool setResourceIfMatching(rGUI* layout, uint64_t stamp, bool force);
    virtual bool acceptResource(rGUI*) { return false; }
    virtual void play(bool on);

    // Notification hooks; none acts in the base.
    virtual void onObjectEvent(uint32_t instanceId, uint32_t animationId, uint32_t argument);
    virtual void onEvent(uint32_t flowItemId, uint32_t eventNumber);
    virtual void onHookEvent(uint32_t, uint32_t, uint32_t) {}
    virtual void onInstanceTyped(cGUIInstance*, uint32_t) {}
    virtual void onObjectTyped(cGUIObject*, uint32_t) {}
    virtual void onInstanceCharTyped(cGUIInstance*, uint32_t) {}
    virtual void onObjectCharTyped(cGUIObject*, uint32_t) {}
    virtual void onInstanceTypingState(cGUIInstance*, uint32_t, uint32_t) {}
    virtual void onObjectTypingState(cGUIObject*, uint32_t, uint32_t) {}

    virtual void releaseResource();
    virtual void* allocWork(uint32_t size);
    virtual void freeWork(void* block);

    // ---- Flow program ----
    virtual void onFlowChange(const rGUI::FlowItem*, const rGUI::FlowItem*) {}
    virtual void onFlowEnd() {}
    virtual bool jumpTo(const rGUI::FlowItem* item, bool notify);
    virtual const rGUI::FlowItem* getCurrentFlowItem() const { return mpCurrentFlow; }
    virtual bool runGoto(const rGUI::FlowItem& item);
    virtual bool runReturn(const rGUI::FlowItem& item);
    virtual void initInstances(cGUIInstance* instance);
    virtual bool runTrackGroup(const rGUI::FlowItem& item);
    virtual void runAction(const rGUI::Action& action);
    virtual void applyTracks(GroupState& state, bool first);
    virtual bool isTrackGroupEnd(const GroupState& state);
    virtual bool runBranchList(const rGUI::FlowItem&) { return false; }
    virtual bool runChoiceList(const rGUI::FlowItem& item);
    virtual bool runCall(const rGUI::FlowItem& item);
    virtual bool checkChoice(const rGUI::ChoiceEntry& entry);

    // The frame clock and one run of the flow program's step loop.
    void advanceFrame(float frames);
    // Whether the current track group has played its length (and, with
    // instances, every running animation instance ended).
    bool isSequenceEnd(bool withInstances);

    // ---- Drawing ----
    // A mouse ray: origin and unit direction.
    struct PickRay {
        KxVector3 origin;
        KxVector3 direction;
    };
    // Places the layout on the list's viewport and draws the instance tree.
    void draw(cDraw* list) override;
    // Screen rectangle, anchors, scales and the matrix walk; nothing
    // without a root.
    void prepareDraw(const KxRect& viewport);
    void calcAnchors(const KxRect& rect);
    void calcScales(float baseWidth, float baseHeight, float screenWidth, float screenHeight);
    // Sets the transform-changed bit on the instance and its subtree.
    static void markTransformChanged(cGUIInstance* instance);
    virtual void draw2D(nGUI::Draw& context);
    virtual void draw3D(nGUI::Draw& context);
    // The ray through a point of a viewport of the camera system.
    static PickRay getPickRay(float x, float y, uint32_t view);
    // The same ray from a viewport rectangle, projection and camera matrix.
    static PickRay makePickRay(float x, float y, const KxRect& viewport, const KxMatrix44& projection,
                               const KxMatrix44& camera);
    // The pick ray in the unit's local space.
    PickRay getLocalPickRay(float x, float y, uint32_t view) const;
    static PickRay toLocal(const PickRay& ray, const KxMatrix44& world);
    const KxRect& getLastScreenRect() const { return mLastScreenRect; }

    // ---- Lookups and run-time instances ----
    cGUIInstance* getInstance(uint32_t id) const;
    // An unlinked instance of an instance class; null for another class.
    cGUIInstance* createInstance(const KxDTI& type);
    void addInstance(cGUIInstance* instance);
    cGUIInstance* cloneInstance(cGUIInstance* source);
    void deleteInstance(cGUIInstance* instance);
    cGUIVariable* getVariable(uint32_t id) const;
    cGUIVariable* findVariable(const char* name) const;
    const rGUI::FlowItem* findLayoutEntry(uint32_t id) const;

    // ---- State ----
    rGUI* getResource() const { return mpResource; }
    cGUIInstRoot* getRoot() const { return mpRoot; }
    KxArray& getVariableList() { return mVariables; }
    uint32_t getStateFlags() const { return mStateFlags; }
    void setStateFlag(uint32_t bit, bool on) { mStateFlags = on ? (mStateFlags | bit) : (mStateFlags & ~bit); }
    bool isPlaying() const { return (mStateFlags & STATE_PLAY) != 0; }
    bool getUseViewInstance() const { return (mStateFlags & STATE_USE_VIEW_INSTANCE) != 0; }
    float getFrameRate() const { return mFrameRate; }
    float getFrame() const { return mFrame; }
    float getPreviousFrame() const { return mPreviousFrame; }
    void setFrameClock(float frame, float previous)
    {
        mFrame = frame;
        mPreviousFrame = previous;
    }
    float getFlowTime() const { return mFlowTime; }
    float getPreviousFlowTime() const { return mPreviousFlowTime; }
    uint32_t getCallDepth() const { return mCallDepth; }
    uint32_t getPriority() const { return mPriority; }
    void setPriority(uint32_t priority);
    uint32_t getScreenLayer() const { return mScreenLayer; }
    void setScreenLayer(uint32_t layer) { mScreenLayer = layer > kMaxScreenLayer ? kMaxScreenLayer : layer; }
    uint32_t getNextInstanceId() const { return mNextInstanceId; }
    const GroupState* getGroupState(uint32_t index) const
    {
        return index < mGroupStateNum ? &mpGroupStates[index] : nullptr;
    }
    const KxMatrix44& getUnitWorldMatrix() const { return mWorldMatrix; }

    // The pair of a resolution-adjust mode; modes 11-15, which name no
    // pair, read mode 1's (no scaling).
    nGUI::ScreenScale getScreenScale(uint32_t mode) const { return mScreenScale[mode < kScreenScaleNum ? mode : 1]; }
    void setScreenScale(uint32_t mode, nGUI::ScreenScale scale)
    {
        if (mode < kScreenScaleNum)
            mScreenScale[mode] = scale;
    }
    // Anchor points 0-9; (0, 0) past them.
    nGUI::ScreenScale getAnchor(uint32_t index) const
    {
        return index < kAnchorNum ? mAnchor[index] : nGUI::ScreenScale{0.0f, 0.0f};
    }
    void setAnchor(uint32_t index, nGUI::ScreenScale point)
    {
        if (index < kAnchorNum)
            mAnchor[index] = point;
    }

protected:
    // The instance records as one tree under a new root; false when a
    // record names no instance class, a creation fails or the links do not
    // form one tree from the top instance.
    bool buildInstances();
    bool buildVariables();
    bool bindTrackGroups();
    void runSteps();
    bool runItem(const rGUI::FlowItem& item);
    // Every running animation instance below has ended.
    bool instancesEnded(cGUIInstance* instance, bool treeTest) const;
    const rGUI::FlowItem* flowItemAt(int32_t index) const;

    rGUI* mpResource = nullptr;
    cGUIInstRoot* mpRoot = nullptr;
    cGUIInstance** mppInstances = nullptr;
    uint32_t mInstanceNum = 0;
    GroupState* mpGroupStates = nullptr;
    uint32_t mGroupStateNum = 0;
    TrackBinding* mpBindings = nullptr;
    TrackBinding* mpEventTracks = nullptr;
    uint32_t mEventTrackNum = 0;
    float mFrameRate = 60.0f;
    float mFrame = 0.0f;
    float mPreviousFrame = 0.0f;
    float mFlowTime = 0.0f;
    float mPreviousFlowTime = -1.0f;
    const rGUI::FlowItem* mpCurrentFlow = nullptr;
    uint32_t mCallDepth = 0;
    const rGUI::FlowItem* mCallStack[kCallDepth] = {};
    uint32_t mStateFlags = 0;
    uint32_t mPriority = 0;
    uint32_t mScreenLayer = 0;
    uint8_t mStencilRef = 0;
    uint32_t mNextInstanceId = 1;
    uint32_t mLayoutWordA = 1;
    uint32_t mLayoutWordB = 1;
    int32_t mRememberedValue = 0;
    nGUI::ScreenScale mAnchor[kAnchorNum] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                             {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    nGUI::ScreenScale mScreenScale[kScreenScaleNum];
    KxRect mLastScreenRect;
    KxArray mVariables;

private:
    template <uint32_t Bit>
    bool getStateBit() const
    {
        return (mStateFlags & Bit) != 0;
    }
    template <uint32_t Bit>
    void setStateBit(bool on)
    {
        setStateFlag(Bit, on);
    }
    rGUI* getResourceValue() const { return mpResource; }
    void setResourceValue(rGUI* layout) { setResource(layout); }
    bool getPlayValue() const { return isPlaying(); }
    void setPlayValue(bool on) { play(on); }
    uint32_t getPriorityValue() const { return mPriority; }
    uint32_t getScreenLayerValue() const { return mScreenLayer; }
    uint8_t getStencilRef() const { return mStencilRef; }
    void setStencilRef(uint8_t ref) { mStencilRef = ref; }
};
