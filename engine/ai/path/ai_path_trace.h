#pragma once
#include <cfloat>
#include <cstdint>
#include <functional>

#include "engine/ai/path/ai_astar.h"
#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/core/base/array.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

// The per-agent path object: finds the nodes under a start and an end
// position, searches a path-finding service's graph as its own task, turns
// the node path into trace points and hands out, frame by frame, the point
// to head for. The concrete kinds choose the service, the job chain and
// how points are built and placed. Owned by the agent that walks it; it
// registers with the dynamic path finding for its life so that it hears
// when the obstacle group it detours around changes.
class cAIPathTrace : public cAIAStar {
    KX_DTI_DECLARE(cAIPathTrace)

public:
    // One point of the result, in the service's coordinates.
    class TracePoint : public KxObject {
        KX_DTI_DECLARE(TracePoint)

    public:
        TracePoint() = default;
        ~TracePoint() override = default;

        // Way kinds: the way point's region shape; navigation kinds: null.
        void* mpArea = nullptr;
        // Navigation kinds: the result-path index of the point's cell; way
        // kinds: the first attribute word of the link to the next node.
        uint32_t mInfo = 0;
        KxVector3 mPos;
        // Way kinds: the route element the point was made for (the curve
        // pass hands it on), past the route for the end point.
        uint32_t mRouteIndex = 0;
    };

    enum TraceState : uint32_t {
        STATE_ROUTE_SET = 0x1,
        STATE_FOUND = 0x2,
        STATE_RESTRICTED = 0x4,
        STATE_SEARCHING = 0x8,
        STATE_FAILED = 0x10,
        STATE_GIVEN_UP = 0x30,
        STATE_SAME_NODE = 0x50,
        STATE_NODE_MISSING = 0x90,
        STATE_CANNOT_BEGIN = 0x110,
        STATE_AREA_FAILED = 0x210,
    };
    enum NextResult : uint32_t {
        NEXT_NONE = 0,
        NEXT_REPLAN = 1,
        NEXT_BUILDING = 2,
        NEXT_TARGET = 3,
        NEXT_ARRIVED = 4,
    };
    enum ReplanFlag : uint8_t { REPLAN_DISABLED_LINK = 0x1, REPLAN_INTERVAL = 0x2 };
    // findPointWithAttribute's flags.
    enum AttributeFlag : uint32_t {
        ATTRIBUTE_EQUAL = 0x1,
        ATTRIBUTE_ANY_BIT = 0x2,
        ATTRIBUTE_START_ONLY = 0x10,
        ATTRIBUTE_FORWARD = 0x20,
        ATTRIBUTE_BACKWARD = 0x40,
    };

    // The owner's hooks: called with the hook's object first, only when both
    // halves are set.
    using CostHookFn = void (*)(void* object, void* nodeObject, float* ioCost);
    using LinkFilterHookFn = bool (*)(void* object, void* nodeObject, void* fromObject);
    template <class Fn>
    struct Hook {
        void* mpObject = nullptr;
        Fn mpFunction = nullptr;
        bool isSet() const { return mpObject && mpFunction; }
    };

    cAIPathTrace();
    ~cAIPathTrace() override;
    cAIPathTrace(const cAIPathTrace&) = delete;
    cAIPathTrace& operator=(const cAIPathTrace&) = delete;

    void registerProperties(KxPropertyList* list) override;

    // Finds the nodes under both positions; true when both were found.
    virtual bool setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback);
    // The per-frame call; a NextResult.
    virtual uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                     bool skipReached);
    // The path-finding node object of a point; null in the base.
    virtual void* getPointNode(uint32_t pointIndex);
    // The point placed in the world (fourth component 0); the zero vector
    // without points, the last point past the end.
    virtual KxVector4* getPointPosition(KxVector4* out, uint32_t pointIndex);
    virtual void reset(bool clearNodes);
    virtual void assignCurvePointCells(uint32_t fromPoint, uint32_t toPoint, uint32_t firstNew, KxArray* points);
    // Advances past the points inside box; false when they run out.
    virtual bool skipPointsInsideBox(KxVector4* ioPosition, uint32_t* ioIndex, const KxAABB* box);
    virtual bool projectPosition(const KxVector3* position, KxVector3* out);
    virtual bool isOnMesh(const KxVector3* position);
    // The search's callbacks.
    virtual void adjustCost(void* nodeObject, float* ioCost);
    virtual bool filterLink(void* nodeObject, void* fromObject);
    virtual float estimateCost(void* goalObject, void* nodeObject);
    virtual bool areaContains(void* startObject, void* endObject, bool* inStart, bool* inEnd, void* areaObject);
    virtual void openAreaNodes(uint8_t* states, PathNode* path, uint32_t count);
    virtual bool filterLinkIndex(void* fromObject, uint32_t linkIndex);

    // Replaces the points by cubic Bezier segments of mNumberOfCurvePoint
    // samples each; segments steeper than mSlope stay straight.
    void makeCurve();
    // The point of segment [point a, point b] nearest p.
    void closestOnSegment(KxVector3* out, uint32_t a, uint32_t b, const KxVector3& p) const;

    // Runs the search to its end without building points; true unless it
    // failed.
    bool runSearchOnly();
    // The first point from the progress point whose node's attribute words
    // match; -1 for none.
    int32_t findPointWithAttribute(uint32_t value, uint32_t flags, int32_t word, uint32_t range);
    // Points the trace at a service and, for a non-negative index, the
    // service transform it places detours with.
    void setService(cAISvPathFinding* service, int32_t transformIndex);
    // The service to use: mpService, else the kind's service class.
    virtual cAISvPathFinding* getService() const;

    uint32_t getPointNum() const { return mTracePoints.getLength(); }
    TracePoint* getPoint(uint32_t i) const { return static_cast<TracePoint*>(mTracePoints.get(i)); }
    uint32_t getState() const { return mState; }
    bool isFailed() const { return (mState & STATE_FAILED) != 0; }

    // Whether a node object is a path-finding node, and exactly one.
    static bool isPathNode(const void* object);
    static bool isExactPathNode(const void* object);
    // The service's placing transform: the first of its list, or the
    // identity for an empty list; null when it uses none.
    static const KxMatrix44* placingTransform(const cAISvPathFinding* service);
    // p as a row vector times m with the homogeneous divide (w 0: 0).
    static KxVector3 transformDivide(const KxMatrix44& m, const KxVector3& p);

    uint32_t mProgressIndex = 0;
    KxArray mTracePoints;
    uint32_t mState = STATE_ROUTE_SET;
    cAIGraph::Node* mpStartNode = nullptr;
    cAIGraph::Node* mpEndNode = nullptr;
    KxVector3 mStartPos;
    KxVector3 mEndPos;
    float mTotalLength = 0.0f;
    cAISvPathFinding* mpService = nullptr;
    int32_t mTransformIndex = 0;
    Hook<CostHookFn> mCostCallback;
    Hook<LinkFilterHookFn> mLinkFilterCallback;
    uint8_t mbWidthKeep = 0;
    uint8_t mbAgentSize = 0;
    float mAgentWidth = 0.0f;
    float mAgentHeight = 0.0f;
    float mSideShift = 0.0f;
    uint16_t mCurrentNodeID = 0;
    uint16_t mPrevNodeID = 0;
    uint8_t mbKeepProgress = 1;
    uint8_t mbSearchOnly = 0;
    bool mDynamicPathEnable = false;
    uint8_t mbDetour = 0;
    // Set by the dynamic path finding when the group detoured around changed.
    uint8_t mbDetourReset = 0;
    uint8_t mbEnteredBox = 1;
    uint32_t mDetourIndex = 0;
    KxArray mDetourPoint;
    // The obstacle group entered last; -1 for none.
    int32_t mBoxIndex = -1;
    float mSearchHeightAbove = 0.0f;
    bool mEnableCurve = false;
    bool mEnableAxisY = true;
    float mWeight = 0.125f;
    uint32_t mNumberOfCurvePoint = 4;
    float mSlope = 60.0f;
    uint8_t mbReplan = 0;
    uint8_t mReplanFlags = 0;
    float mReplanTimer = 0.0f;
    float mReplanInterval = FLT_MAX;

protected:
    // Which search the trace runs, so that a chain run again from its
    // first job steps only its own search.
    enum class Search : uint8_t { None, Area, Cell };

    // Degrees to radians, as the slope limits take them.
    static constexpr float kDegree = 0.017453292f;

    // Whether v rises more steeply than the limit (the sine of its slope
    // against slopeLimit); vectors shorter than the degenerate length never.
    static bool isSteep(const KxVector3& v, float slopeLimit);
    // A new point of the class of source carrying its kind's extra data;
    // null when it cannot be had.
    virtual TracePoint* newPointLike(const TracePoint& source);
    // The point of one route element; the field trace's carries its cell.
    virtual TracePoint* newRoutePoint(uint32_t routeIndex);
    // Appends a point at the centre of each route node (nodeAt(j), j < n),
    // shifted sideways when sideShift is set, with the attribute word of
    // its link to the next node and its region shape; false (no points)
    // when a point cannot be had.
    bool appendRoutePoints(uint32_t n, const std::function<cAISvPathFinding::Node*(uint32_t)>& nodeAt, bool sideShift);
    // After the route points: the end point, the curve pass, the revisions
    // and the length; progress starts at the first route point.
    bool finishRoutePoints(uint32_t n, bool startRevision, bool endRevision);
    // The node object of route element i of the way kinds (the result path
    // here, the way-graph trace's own list), and the route's length.
    virtual void* routeNodeAt(uint32_t i) const { return getNodeObject(i, true); }
    virtual uint32_t routeLength() const { return getPathNum(); }
    // The way kinds' steps before following: runs the task, keeps the
    // progress, reports a route without points or dropped for a re-plan
    // (false, *outResult the NextResult); true when there are points.
    bool readyToFollow(uint32_t* outResult);
    // After the task ran and produced a route: skips its first point when
    // the agent had already passed that node on the previous route.
    void keepProgress();
    // The arrival loop of the way kinds over targets placed by place
    // (world), whose stored positions (placed ones with worldDistance) are
    // tested against here; with arriveInArea a point with a region is
    // reached while here lies inside it.
    uint32_t followPoints(KxVector3* outTarget, const KxVector3& here, float arriveRadius, bool skipReached,
                          bool arriveInArea, bool worldDistance,
                          const std::function<KxVector3(const TracePoint&)>& place);
    // The way kinds' ground projection: the first static-collision hit of
    // the segment from position down to its mirrored height; out is the
    // position itself without one.
    bool castOntoStaticCollision(const KxVector3* position, KxVector3* out);
    // Moves the first point onto the first segment next to the start and
    // the last route point onto the last segment next to the end.
    void reviseEnds(bool start, bool end);

    // The common search job over a service graph's nodes; allowRestricted
    // lets state 4 begin the restricted search.
    void searchJobOn(cAISvPathFinding* service, bool allowRestricted);
    // The same over nodeCount nodes of a search space that is available.
    void searchJobOver(bool available, uint32_t nodeCount, bool allowRestricted);
    // Found earlier: finish for a search-only run, else move on.
    void passFound();
    // Records a begun search of kind, or the failure to begin one.
    bool beganSearch(bool started, Search kind);
    // After a search step: move on, finish, or record a failure.
    void takeSearchResult(uint32_t result);
    // Runs the task when the state or the task status asks for it; false
    // (nothing run) when a node is missing.
    bool runIfDue();
    // The common per-frame skeleton; the kinds give the placing of targets.
    uint32_t nextPositionSkeleton(KxVector3* outTarget, const KxVector3* current, float arriveRadius, bool skipReached);
    // A point placed in the world: the service's placing transform, then its
    // world offset.
    virtual KxVector3 placeTarget(const TracePoint& point);
    // The dynamic-box step of the navigation kinds; nothing in the base.
    virtual void checkDynamicBoxes(const KxVector3& current);
    // Whether the re-plan check fires (clears the timer when it does).
    bool replanDue();
    // The graph nodes of points i and i + 1 for the re-plan check.
    virtual bool replanNodes(cAISvPathFinding* service, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond);
    // Deletes every point and frees the storage.
    void clearPoints();
    // A new point at pos with info, appended; null when it cannot be had.
    TracePoint* appendPoint(const KxVector3& pos, uint32_t info);
    // Appends a new point of any kind at pos with info; deletes it and
    // gives null when the list cannot grow (or for a null point).
    TracePoint* pushPoint(TracePoint* point, const KxVector3& pos, uint32_t info);
    void addPolylineLength();

    Search mSearch = Search::None;
    // Owned work words; reset frees them.
    uint32_t mWorkCount = 0;
    uint32_t* mpWorkBuffer = nullptr;

private:
    static void costThunk(void* user, void* nodeObject, float* ioCost);
    static bool linkFilterThunk(void* user, void* neighbourObject, void* currentObject);
    static float heuristicThunk(void* user, void* goalObject, void* neighbourObject);
    static bool linkIndexThunk(void* user, void* currentObject, uint32_t linkIndex);
    static bool areaThunk(void* user, void* firstObject, void* secondObject, bool* inFirst, bool* inSecond,
                          void* areaObject);
    static void restrictThunk(void* user, uint8_t* states, PathNode* path, uint32_t count);
    KxObject* getStartNodeObject() { return mpStartNode; }
    void setStartNodeObject(KxObject*) {}
    KxObject* getEndNodeObject() { return mpEndNode; }
    void setEndNodeObject(KxObject*) {}
};
