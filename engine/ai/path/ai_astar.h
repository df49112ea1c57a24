#pragma once
#include <cstdint>

#include "engine/ai/path/ai_graph.h"

// An incremental A* over a search graph's nodes (or its areas), run as the
// single job of its task: every call expands exactly one node, so the
// task's budget decides how much of a search runs in one frame. Usually a
// path trace borrows a service graph's node count and searches that
// graph's nodes. The open list is a sorted array with binary insertion
// (equal keys first in, first out; an improved entry keeps its place), so
// the order of expansion is fixed by the data.
class cAIAStar : public cAIGraph {
    KX_DTI_DECLARE(cAIAStar)

public:
    enum Result : uint32_t { RESULT_FOUND = 2, RESULT_SEARCHING = 8, RESULT_NO_PATH = 16, RESULT_GIVEN_UP = 48 };
    enum Mode : uint32_t { MODE_ALL = 1, MODE_RESTRICTED = 4 };
    enum State : uint8_t { STATE_UNVISITED = 0, STATE_OPEN = 1, STATE_CLOSED = 2 };

    // One search record per node (or area).
    struct Record {
        Record* mpParent;
        uint32_t* mpLinkData;
        Node* mpNode;
        float mCost;
        float mEstimate;
        uint32_t mKey;
    };

    // One element of a result path; the array is built whole, then filled.
    class PathNode : public KxObject {
    public:
        uint8_t mFlag = 0;
        Node* mpNode = nullptr;
        uint32_t* mpLinkData = nullptr;
    };

    // Callbacks: a pair is used only when its user object is set.
    using CostFn = void (*)(void* user, void* nodeObject, float* ioCost);
    using LinkFilterFn = bool (*)(void* user, void* neighbourObject, void* currentObject);
    using HeuristicFn = float (*)(void* user, void* goalObject, void* neighbourObject);
    using LinkIndexFilterFn = bool (*)(void* user, void* currentObject, uint32_t linkIndex);
    using AreaSelectorFn = bool (*)(void* user, void* firstObject, void* secondObject, bool* inFirst, bool* inSecond,
                                    void* areaObject);
    using RestrictFn = void (*)(void* user, uint8_t* states, PathNode* path, uint32_t count);

    template <class Fn>
    struct Callback {
        void* mpUser = nullptr;
        Fn mpFunction = nullptr;
        bool isSet() const { return mpUser && mpFunction; }
    };

    cAIAStar() = default;
    ~cAIAStar() override;

    void registerProperties(KxPropertyList* list) override;
    // The search job.
    void addJobs(cAITaskJobPrimList* list) override;

    // Begins a node search: not reversed from second to first, reversed
    // from first to second. False when a required node is missing, its
    // index (mIndexBase + mID) lies outside the arrays, or the arrays
    // cannot be had.
    bool startSearch(Node* first, Node* second, uint32_t mode, bool reverse);
    // Begins a search over the areas holding the two nodes, chosen by
    // descending from root with the area selector.
    bool startAreaSearch(Node* first, Node* second, Area* root);
    // Expands one node; the Result, also kept in mSearchResult.
    uint32_t searchStep();
    // One step; a found path or no path ends the task.
    void searchJob();

    // The node of path element i (walking from the goal back to the
    // start), or its object; null past the path.
    void* getNodeObject(uint32_t i, bool object) const;
    uint32_t getPathNum() const { return mPathNum; }
    const PathNode* getPath() const { return mpPath; }
    float getPathCost() const { return mPathCost; }
    // Discards the result path.
    void clearPath();
    // The state of the node (or area) at a search index; unvisited when
    // no search runs.
    uint8_t getState(uint32_t index) const;

    // The (g + h) x 100 sort key, saturated into 32 bits.
    static uint32_t makeKey(float cost);

    float mSecurityCost = 200.0f;
    Callback<CostFn> mCostCallback;
    Callback<LinkFilterFn> mLinkFilter;
    Callback<HeuristicFn> mHeuristic;
    Callback<LinkIndexFilterFn> mLinkIndexFilter;
    Callback<AreaSelectorFn> mAreaSelector;
    Callback<RestrictFn> mRestrictInit;

protected:
    // Frees the search records, states and open list.
    void releaseSearch();
    // Replaces the result path with count elements of the given nodes and
    // no link data; false (no path) when it cannot be had.
    bool setPath(cAIGraph::Node* const* nodes, uint32_t count);
    // What the link filter and the cost callback receive for a node: its
    // object.
    virtual void* hookObject(Node* node) const { return node->mpObject; }

private:
    // Search index of a node: mIndexBase + mID in a node search, mID in an
    // area search; mSearchNum when out of range.
    uint32_t indexOf(const Node* node) const;
    bool allocSearch(uint32_t count);
    // Drops the old path and opens the start record towards goal.
    void open(Node* start, Node* goal);
    void insertOpen(Record* record);
    bool buildPath(Record* goal);
    // Chooses the areas of the two nodes below mpAreaRoot.
    bool selectAreas(Node* first, Node* second, Area** outFirst, Area** outSecond);

    PathNode* mpPath = nullptr;
    uint32_t mPathNum = 0;
    Area* mpAreaRoot = nullptr;
    Node* mpGoal = nullptr;
    Record* mpRecord = nullptr;
    uint8_t* mpState = nullptr;
    float mPathCost = 0.0f;
    Record** mpOpen = nullptr;
    uint32_t mOpenCapacity = 0;
    uint32_t mOpenCount = 0;
    // Entries of the search arrays, and whether they index areas.
    uint32_t mSearchNum = 0;
    bool mbAreaSearch = false;
};
