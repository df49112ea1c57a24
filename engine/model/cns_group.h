#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/constraint.h"

class cResource;

// A constraint unit that drives many joints of one model: it holds groups
// of nodes that name joints by number, and each node's proxy constraint
// (a child) hangs on that joint and hands the joint back to its group, so
// a derived group can solve its nodes together. The unit itself hangs on
// the first node's joint of its last attached group. The unit owns its
// groups; a group owns its nodes and children.
class uCnsGroup : public uConstraint {
    KX_DTI_DECLARE(uCnsGroup)

public:
    static constexpr uint32_t kMaxGroups = 255;

    class cGroup;

    // One node: the joint it drives, by number (255: none yet).
    class cNode : public KxObject {
        KX_DTI_DECLARE(cNode)

    public:
        void registerProperties(KxPropertyList* list) override;

        uint32_t mJointNo = 255;
    };

    // The proxy constraint of one node, made in its group's block: its
    // update and dependency queries go to the group with the node's index.
    class cCnsChild : public uConstraint {
        KX_DTI_DECLARE(cCnsChild)

    public:
        void update(uModel::Joint& joint, uModel& model) override;
        uint32_t getSourceNum() const override;
        uModel::Joint* getSource(uint32_t i) const override;

        cGroup* getGroup() const { return mpGroup; }
        uint32_t getIndex() const { return mIndex; }

    private:
        friend class cGroup;
        cGroup* mpGroup = nullptr;
        uint32_t mIndex = 0;
    };

    // One group of nodes and their children. Attached when every child sits
    // on its node's joint.
    class cGroup : public KxObject {
        KX_DTI_DECLARE(cGroup)

    public:
        explicit cGroup(uCnsGroup* owner = nullptr) : mpOwner(owner) {}
        ~cGroup() override;

        void registerProperties(KxPropertyList* list) override;

        // Every child's priority.
        virtual void setChildPriority(int32_t priority);
        // Attaches every child to its node's joint; on any failure the
        // group is removed and false returned. With notify, the owner's
        // after-attach hook runs after a success.
        virtual bool update(bool notify);
        // Detaches every child; with notify, runs the owner's after-attach
        // hook.
        virtual void remove(bool notify);
        // The work of node index on its joint; nothing here.
        virtual void solveNode(uint32_t index, uModel::Joint& joint, uModel& model);
        // The owner's own sources, whatever the node.
        virtual uint32_t getSourceNum(uint32_t index) const;
        virtual uModel::Joint* getSource(uint32_t index, uint32_t i) const;
        virtual void afterAttach() {}
        virtual void resetDependency() {}
        // A new node (joint number 255).
        virtual cNode* createNode(uint32_t i);
        virtual void nodesChanged() {}
        virtual void afterNodeHook() {}
        // Entry i of the nodes; callers keep i below the node count.
        cNode* getNode(uint32_t i) const { return mNodes[i]; }

        // The "Nodes" resize: removes the group, keeps the first nodes,
        // deletes or creates the rest, and rebuilds every child.
        void setNodeNum(uint32_t n);
        uint32_t getNodeNum() const { return mNodeNum; }
        cCnsChild* getChild(uint32_t i) const { return &mChildren[i]; }
        uCnsGroup* getOwner() const { return mpOwner; }
        bool isAttached() const { return mbAttached; }

        uint32_t mWord = 0;

    protected:
        uCnsGroup* mpOwner;

    private:
        KxObject* getNodeObject(uint32_t i) { return mNodes[i]; }
        void setNodeObject(KxObject*, uint32_t) {}
        uint32_t countNodes() { return mNodeNum; }
        void runUpdate(uint32_t argument) { update(argument != 0); }
        void runRemove(uint32_t argument) { remove(argument != 0); }

        uint32_t mNodeNum = 0;
        std::vector<cNode*> mNodes;
        std::unique_ptr<cCnsChild[]> mChildren;
        bool mbAttached = false;
    };

    uCnsGroup();
    // Deletes every group and releases the held resource.
    ~uCnsGroup() override;

    void registerProperties(KxPropertyList* list) override;
    // The constraint's move, then: clears the stepped byte; applies a held
    // resource (build, release) and attaches when groups and a model exist.
    void move() override;
    // The unit's priority, then p + 1 for every child of every group.
    void setPriority(int32_t priority) override;
    // Detaches, then attaches every group (when a model, groups and
    // canAttach allow) and hangs the unit on the first node joint of the
    // last attached group.
    bool attach() override;
    // Every group's remove, then the unit's own detach.
    void detach() override;
    // The set-model operation, then attach with a model and groups, else
    // detach.
    void setModelAndAttach(uModel* model) override;
    // The "mpResource" setter: holds the resource for the next move; null
    // runs the build with null at once.
    void setResource(KxObject* resource) override;
    cResource* getResource() const { return mpResource; }

    // Reads a set-up resource; nothing here.
    virtual void buildFromResource(cResource* resource);
    virtual void afterAttach() {}
    virtual bool canAttach() { return true; }
    virtual cGroup* createGroup(uint32_t i);
    virtual void afterChange() {}
    // A new group at i (i up to the count); false past the count or at 255
    // groups.
    virtual bool insertGroup(uint32_t i);
    // Removes and deletes group i; false when there is none.
    virtual bool removeGroup(uint32_t i);
    // Detaches and resizes the group list (keep, delete, create).
    void setGroupNum(uint32_t n);

    uint32_t getGroupNum() const { return uint32_t(mGroups.size()); }
    cGroup* getGroupAt(uint32_t i) const { return mGroups[i]; }
    bool hasStepped() const { return mbStepped; }
    void setStepped() { mbStepped = true; }

private:
    KxObject* getResourceObject();

    std::vector<cGroup*> mGroups;
    cResource* mpResource = nullptr;
    bool mbStepped = false;
};
