#include "engine/model/cns_group.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "tests/engine/model/chain_fixture.h"

using kx::test::JointTreeModel;

namespace {

// Joints numbered 30-35; 30 and 33 roots.
JointTreeModel makeModel()
{
    return JointTreeModel({255, 0, 1, 255, 3, 4}, {30, 31, 32, 33, 34, 35});
}

// Groups that log what reaches them.
struct Log {
    std::vector<uint32_t> solved;
    uint32_t unitAfterAttach = 0;
    uint32_t groupAfterAttach = 0;
    cResource* built = nullptr;
    uint32_t builds = 0;
};

class LogGroup : public uCnsGroup::cGroup {
public:
    LogGroup(uCnsGroup* owner, Log* log) : cGroup(owner), mpLog(log) {}
    void solveNode(uint32_t index, uModel::Joint&, uModel&) override { mpLog->solved.push_back(index); }
    void afterAttach() override { ++mpLog->groupAfterAttach; }

private:
    Log* mpLog;
};

class LogUnit : public uCnsGroup {
public:
    explicit LogUnit(Log* log) : mpLog(log) {}
    cGroup* createGroup(uint32_t) override { return new LogGroup(this, mpLog); }
    void afterAttach() override { ++mpLog->unitAfterAttach; }
    void buildFromResource(cResource* res) override
    {
        mpLog->built = res;
        ++mpLog->builds;
        if (res) {
            setGroupNum(1);
            setNodes(0, {31, 32});
        }
    }
    uint32_t getSourceNum() const override { return 2; }
    uModel::Joint* getSource(uint32_t i) const override { return i == 1 ? mpSource : nullptr; }

    void setNodes(uint32_t g, const std::vector<uint32_t>& numbers)
    {
        getGroupAt(g)->setNodeNum(uint32_t(numbers.size()));
        for (uint32_t i = 0; i < numbers.size(); ++i)
            getGroupAt(g)->getNode(i)->mJointNo = numbers[i];
    }

    uModel::Joint* mpSource = nullptr;

private:
    Log* mpLog;
};

} // namespace

TEST(CnsGroup, GroupsAttachTheirChildrenAndTheUnitHangsOnTheLastGroupsFirstJoint)
{
    JointTreeModel model = makeModel();
    Log log;
    LogUnit unit(&log);
    unit.setGroupNum(2);
    unit.setNodes(0, {30, 31, 32});
    unit.setNodes(1, {33, 34});
    unit.setModelAndAttach(&model);

    for (uint32_t g = 0; g < 2; ++g)
        EXPECT_TRUE(unit.getGroupAt(g)->isAttached()) << g;
    EXPECT_EQ(unit.getJoint(), &model.joint(33));
    EXPECT_EQ(log.groupAfterAttach, 2u);
    EXPECT_EQ(log.unitAfterAttach, 1u);

    // Each joint's hook reaches its group with the node's index.
    for (uint32_t no : {30u, 31u, 32u, 34u})
        model.joint(no).mpConstraint->apply(model.joint(no), model);
    EXPECT_EQ(log.solved, (std::vector<uint32_t>{0, 1, 2, 1}));

    // Sources are the unit's, whatever the child.
    unit.mpSource = &model.joint(35);
    uCnsGroup::cCnsChild* child = unit.getGroupAt(0)->getChild(2);
    EXPECT_EQ(child->getSourceNum(), 2u);
    EXPECT_EQ(child->getSource(1), &model.joint(35));

    // Children take the unit's priority + 1.
    unit.setPriority(4);
    EXPECT_EQ(child->getPriority(), 5);
    EXPECT_EQ(unit.getPriority(), 4);

    unit.detach();
    for (uint32_t no : {30u, 31u, 32u, 33u, 34u})
        EXPECT_EQ(model.joint(no).mpConstraint, nullptr) << no;
    EXPECT_FALSE(unit.getGroupAt(0)->isAttached());
}

TEST(CnsGroup, AGroupNamingAMissingJointAttachesNoChild)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> second;
    };
    const Case cases[] = {
        {"node still 255", {255}},
        {"unknown number after a good one", {33, 40}},
        {"number above 255", {33, 256 + 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JointTreeModel model = makeModel();
        Log log;
        LogUnit unit(&log);
        unit.setGroupNum(2);
        unit.setNodes(0, {30, 31});
        unit.setNodes(1, c.second);
        unit.setModelAndAttach(&model);
        EXPECT_TRUE(unit.getGroupAt(0)->isAttached());
        EXPECT_FALSE(unit.getGroupAt(1)->isAttached());
        EXPECT_EQ(model.joint(33).mpConstraint, nullptr);
        EXPECT_EQ(unit.getJoint(), &model.joint(30)) << "on the last group that attached";
        EXPECT_FALSE(unit.getGroupAt(1)->update(true));
        EXPECT_EQ(log.unitAfterAttach, 1u) << "a failed update does not notify";
    }
}

TEST(CnsGroup, InsertAndRemoveGroups)
{
    Log log;
    LogUnit unit(&log);
    EXPECT_FALSE(unit.removeGroup(0));
    EXPECT_FALSE(unit.insertGroup(1));
    ASSERT_TRUE(unit.insertGroup(0));
    uCnsGroup::cGroup* first = unit.getGroupAt(0);
    ASSERT_TRUE(unit.insertGroup(1)) << "at the count: appends";
    uCnsGroup::cGroup* last = unit.getGroupAt(1);
    EXPECT_FALSE(unit.insertGroup(3));
    ASSERT_TRUE(unit.insertGroup(1));
    EXPECT_EQ(unit.getGroupAt(0), first);
    EXPECT_EQ(unit.getGroupAt(2), last) << "moved up";
    ASSERT_TRUE(unit.removeGroup(1));
    EXPECT_EQ(unit.getGroupNum(), 2u);
    EXPECT_EQ(unit.getGroupAt(1), last) << "the gap closes";

    unit.setGroupNum(uCnsGroup::kMaxGroups);
    EXPECT_EQ(unit.getGroupAt(0), first) << "kept";
    EXPECT_FALSE(unit.insertGroup(0)) << "255 groups take no more";
    unit.setGroupNum(0);
    EXPECT_EQ(unit.getGroupNum(), 0u);
}

TEST(CnsGroup, ResizingNodesDetachesTheGroupAndRebuildsItsChildren)
{
    JointTreeModel model = makeModel();
    Log log;
    LogUnit unit(&log);
    unit.setGroupNum(1);
    unit.setNodes(0, {30, 31, 32});
    unit.setModelAndAttach(&model);
    uCnsGroup::cGroup* group = unit.getGroupAt(0);
    ASSERT_TRUE(group->isAttached());
    uCnsGroup::cNode* kept = group->getNode(0);

    // Through the group's "Nodes" property, as a tool resizes it.
    KxPropertyList list;
    group->registerProperties(&list);
    KxProperty* nodes = list.find("Nodes");
    ASSERT_NE(nodes, nullptr);
    nodes->setCount(1);
    EXPECT_EQ(group->getNodeNum(), 1u);
    EXPECT_EQ(group->getNode(0), kept);
    EXPECT_FALSE(group->isAttached());
    EXPECT_EQ(model.joint(31).mpConstraint, nullptr);
    EXPECT_EQ(model.joint(32).mpConstraint, nullptr);
    EXPECT_EQ(model.joint(30).mpConstraint->getChain(), &unit) << "only the unit itself stays";
    EXPECT_EQ(group->getChild(0)->getGroup(), group);
    EXPECT_EQ(group->getChild(0)->getModel(), nullptr) << "a new child";

    nodes->setCount(2);
    EXPECT_EQ(group->getNode(1)->mJointNo, 255u);
    // "Update" attaches again; the new node still names no joint.
    list.find("Update")->callEvent();
    EXPECT_FALSE(group->isAttached());
    group->getNode(1)->mJointNo = 35;
    list.find("Update")->callEvent();
    EXPECT_TRUE(group->isAttached());
    EXPECT_EQ(model.joint(35).mpConstraint->getChain(), group->getChild(1));
}

TEST(CnsGroup, AResourceIsBuiltOnTheNextMoveAndReleased)
{
    JointTreeModel model = makeModel();
    Log log;
    LogUnit unit(&log);
    unit.setModelAndAttach(&model);
    cResource* res = new cResource;
    unit.setResource(res);
    EXPECT_EQ(res->getRefCount(), 2);
    EXPECT_EQ(log.builds, 0u);
    unit.setStepped();
    unit.move();
    EXPECT_FALSE(unit.hasStepped()) << "every move clears it";
    EXPECT_EQ(log.built, res);
    EXPECT_EQ(res->getRefCount(), 1);
    EXPECT_EQ(unit.getResource(), nullptr);
    EXPECT_TRUE(unit.getGroupAt(0)->isAttached()) << "attached after the build";
    EXPECT_EQ(unit.getJoint(), &model.joint(31));
    unit.setResource(nullptr);
    EXPECT_EQ(log.builds, 2u) << "null builds at once";
    EXPECT_EQ(log.built, nullptr);
    res->release();
}
