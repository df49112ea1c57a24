#include "engine/ai/fsm/ai_fsm_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/fsm/ai_sv_user_process.h"
#include "engine/ai/system/ai_enum.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/base/array.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/ai/fsm/fsm_builder.h"
#include "tests/engine/core/serial/qfs_test_files.h"

using namespace fsm_test;

// A parameter with a number and an enumeration value of its own.
class cTestFsmParam : public cAICopiableParameter {
    KX_DTI_DECLARE(cTestFsmParam)

public:
    void registerProperties(KxPropertyList* list) override
    {
        cAICopiableParameter::registerProperties(list);
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mCount", mCount));
        list->addProperty(KxProperty::member<KxProperty::TYPE_CLASS>(this, "mMode", mMode));
    }

    int32_t mCount = 0;
    nAI::EnumProp mMode;
};

class cTestFsmMode : public nAI::EnumObject {
    KX_DTI_DECLARE(cTestFsmMode)

public:
    const Row* getTable(uint32_t* outCount) override
    {
        static const Row kRows[] = {{"Idle", 4}, {"Chase", 7}};
        *outCount = 2;
        return kRows;
    }
};

KX_DTI_DEFINE(cTestFsmParam, cAICopiableParameter, 0, 0)
KX_DTI_DEFINE(cTestFsmMode, nAI::EnumObject, 0, 0)

namespace {

int noop(KxObject*, cAICopiableParameter*, KxObject*)
{
    return 0;
}

// The registry the scripts resolve against: "Full" has all six kinds,
// "Two" only update and exit, "Plain" is not a script container.
class FsmResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* service = mAI.findService<cAISvUserProcess>();
        auto* full = new cAIFSMProcessContainer("Full", nullptr, &noop, &noop, &noop, nullptr);
        for (const char* kind : {"statuschange", "export", "import"})
            full->addProcess(new cAIUserProcessCallback(kind, nullptr, &noop, nullptr));
        service->registerContainer(full);
        service->registerContainer(new cAIFSMProcessContainer("Two", nullptr, &noop, nullptr, &noop, nullptr));
        auto* plain = new cAIUserProcessContainer;
        plain->mName = "Plain";
        plain->addProcess(new cAIUserProcessCallback("update", nullptr, &noop, nullptr));
        service->registerContainer(plain);
        mFull = service->findContainer("Full");
        mTwo = service->findContainer("Two");
    }

    // A two-level script whose processes name each container.
    static rAIFSM* makeScript()
    {
        auto* script = new rAIFSM;
        cAIFSMNode* leaf = node(11, 8, {}, {"Full", "Two"});
        leaf->mColorType = 3;
        cAIFSMNode* first = node(1, 5, {{2, 1}}, {"Full", "Two", "Plain", "Missing"}, cluster(11, {leaf}, 1));
        auto* param = new cTestFsmParam;
        param->mCount = 12;
        param->mMode.mEnumName = "cTestFsmMode";
        param->mMode.mName = "Chase";
        first->getProcess(0)->mpParameter.set(param);
        script->mpRootCluster.set(cluster(1, {first, node(2, 9, {})}));
        script->mFSMAttribute = 2;
        script->mOwnerObjectName = "uOrder";
        return script;
    }

    static void expectResolved(const cAIFSMNodeProcess* p, const cAIUserProcessContainer* c,
                               std::vector<const char*> kinds)
    {
        const cAIUserProcess* got[6] = {p->mpUpdateProcess,       p->mpStateProcess,  p->mpExitProcess,
                                        p->mpStatusChangeProcess, p->mpExportProcess, p->mpImportProcess};
        const char* names[6] = {"update", "state", "exit", "statuschange", "export", "import"};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(names[i]);
            bool wanted = false;
            for (const char* k : kinds)
                wanted = wanted || std::string(k) == names[i];
            EXPECT_EQ(got[i], wanted ? c->findProcess(names[i]) : nullptr);
        }
    }

    sAI mAI;
    cAIUserProcessContainer* mFull = nullptr;
    cAIUserProcessContainer* mTwo = nullptr;
};

TEST_F(FsmResourceTest, ResolvesTheSixKindsWithinTheCategoryAndEnumerationParameters)
{
    rAIFSM* script = makeScript();
    script->resolve();
    cAIFSMNode* first = script->mpRootCluster->getNode(0);
    expectResolved(first->getProcess(0), mFull, {"update", "state", "exit", "statuschange", "export", "import"});
    expectResolved(first->getProcess(1), mTwo, {"update", "exit"});
    expectResolved(first->getProcess(2), mFull, {}); // not a script container
    expectResolved(first->getProcess(3), mFull, {}); // not registered
    auto* param = static_cast<cTestFsmParam*>(first->getProcess(0)->mpParameter.get());
    EXPECT_EQ(param->mMode.mValue, 7);
    cAIFSMNode* leaf = first->mpSubCluster->getNode(0);
    expectResolved(leaf->getProcess(1), mTwo, {"update", "exit"});
    script->release();
}

TEST_F(FsmResourceTest, ClustersDepthSettingsAndNames)
{
    rAIFSM* script = makeScript();
    KxArray clusters;
    EXPECT_EQ(script->collectClusters(&clusters), 2u);
    ASSERT_EQ(clusters.getLength(), 2u);
    EXPECT_EQ(clusters.get(0), script->mpRootCluster.get());
    EXPECT_EQ(clusters.get(1), script->mpRootCluster->getNode(0)->mpSubCluster.get());
    EXPECT_EQ(script->mpRootCluster->countNodeSetting(8), 1u);
    EXPECT_EQ(script->mpRootCluster->countNodeSetting(4 | 8), 2u);
    EXPECT_EQ(script->mpRootCluster->countNodeSetting(2), 0u);
    EXPECT_EQ(script->mpRootCluster->findNode(2), script->mpRootCluster->getNode(1));
    EXPECT_EQ(script->mpRootCluster->findNode(3), nullptr);
    EXPECT_EQ(script->mpRootCluster->getNode(2), nullptr);

    // Depth 1 without sub-clusters, 3 for a chain of two below the root;
    // pre-order visits a node's sub-cluster before the next node's.
    rAIFSM flat;
    flat.mpRootCluster.set(cluster(1, {node(1, 1, {}), node(2, 1, {})}));
    EXPECT_EQ(flat.collectClusters(nullptr), 1u);
    rAIFSM deep;
    cAIFSMCluster* c21 = cluster(21, {node(21, 1, {})});
    cAIFSMCluster* c11 = cluster(11, {node(11, 1, {}, {}, c21)});
    cAIFSMCluster* c31 = cluster(31, {node(31, 1, {})});
    deep.mpRootCluster.set(cluster(1, {node(1, 1, {}, {}, c11), node(2, 1, {}, {}, c31)}));
    KxArray order;
    EXPECT_EQ(deep.collectClusters(&order), 3u);
    ASSERT_EQ(order.getLength(), 4u);
    EXPECT_EQ(order.get(1), c11);
    EXPECT_EQ(order.get(2), c21);
    EXPECT_EQ(order.get(3), c31);
    rAIFSM empty;
    EXPECT_EQ(empty.collectClusters(nullptr), 0u);

    script->setPath("stage\\st01\\order.fsm");
    EXPECT_STREQ(script->getFileName(), "order.fsm");
    script->setPath("plain");
    EXPECT_STREQ(script->getFileName(), "plain");
    EXPECT_FALSE(script->save(nullptr));
    EXPECT_STREQ(script->getExtension(), "fsm");
    EXPECT_EQ(script->getAttr(), 18u);
    script->release();
}

TEST_F(FsmResourceTest, CopiesAreDeepAndSkipTheEditorColourAndOwnerId)
{
    rAIFSM* script = makeScript();
    cAIFSMCluster* root = script->mpRootCluster.get();
    root->mId = 5;
    root->mOwnerNodeUniqueId = 77;
    cAIFSMNode* first = root->getNode(0);
    first->mColorType = 9;
    first->mUserAttribute = 3;
    first->mUIPos = 4;
    fromAll(first, 6);

    cAIFSMCluster copy;
    ASSERT_TRUE(copy.copyFrom(*root));
    EXPECT_EQ(copy.mId, 5u);
    EXPECT_EQ(copy.mOwnerNodeUniqueId, 0u);
    EXPECT_EQ(copy.mInitialStateId, 1u);
    ASSERT_EQ(copy.getNodeNum(), 2u);
    cAIFSMNode* node1 = copy.getNode(0);
    ASSERT_NE(node1, first);
    EXPECT_EQ(node1->mSetting, 5u);
    EXPECT_EQ(node1->mColorType, 0u);
    EXPECT_EQ(node1->mUserAttribute, 3u);
    EXPECT_EQ(node1->mUIPos, 4u);
    EXPECT_TRUE(node1->mExistConditionTrainsitionFromAll);
    EXPECT_EQ(node1->mConditionTrainsitionFromAllId, 6u);
    ASSERT_EQ(node1->getLinkNum(), 1u);
    EXPECT_EQ(node1->getLink(0)->mConditionId, 1u);
    ASSERT_TRUE(node1->mpSubCluster);
    EXPECT_NE(node1->mpSubCluster.get(), first->mpSubCluster.get());
    EXPECT_EQ(node1->mpSubCluster->getNode(0)->mId, 11u);
    ASSERT_EQ(node1->getProcessNum(), 4u);
    const cAIFSMNodeProcess* process = node1->getProcess(0);
    EXPECT_STREQ(process->mContainerName.getText(), "Full");
    EXPECT_EQ(process->mpUpdateProcess, nullptr); // resolved pointers stay behind
    auto* param = static_cast<cTestFsmParam*>(process->mpParameter.get());
    ASSERT_NE(param, nullptr);
    EXPECT_NE(param, first->getProcess(0)->mpParameter.get());
    EXPECT_EQ(param->getDTI(), &cTestFsmParam::DTI());
    EXPECT_EQ(param->mCount, 12);
    EXPECT_STREQ(param->mMode.mName.getText(), "Chase");
    EXPECT_EQ(node1->getProcess(1)->mpParameter.get(), nullptr);
    script->release();
}

TEST_F(FsmResourceTest, LoadsScriptsAndListsWrittenByTheObjectWriter)
{
    rAIFSM* source = makeScript();
    const qfs_test::Bytes bytes = qfs_test::saveBytes(source, rAIFSM::kFormat);
    ASSERT_FALSE(bytes.empty());
    rAIFSM loaded;
    qfs_test::ByteStream stream(bytes);
    ASSERT_TRUE(loaded.load(stream.stream()));
    EXPECT_STREQ(loaded.mOwnerObjectName.getText(), "uOrder");
    EXPECT_EQ(loaded.mFSMAttribute, 2u);
    ASSERT_TRUE(loaded.mpRootCluster);
    cAIFSMNode* first = loaded.mpRootCluster->getNode(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mSetting, 5u);
    expectResolved(first->getProcess(0), mFull, {"update", "state", "exit", "statuschange", "export", "import"});
    EXPECT_EQ(static_cast<cTestFsmParam*>(first->getProcess(0)->mpParameter.get())->mMode.mValue, 7);
    EXPECT_EQ(first->mpSubCluster->getNode(0)->mColorType, 3u);
    rAIFSMList wrongFormat;
    qfs_test::ByteStream wrongStream(bytes);
    EXPECT_FALSE(wrongFormat.load(wrongStream.stream()));

    // A list of three scripts resolves all of them.
    rAIFSMList list;
    list.infos().resize(3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* info = new rAIFSMList::Info;
        info->mName = i == 0 ? "a" : i == 1 ? "b" : "c";
        info->mAttribute = i;
        info->mpFSM.set(makeScript());
        list.infos().set(i, info);
    }
    const qfs_test::Bytes listBytes = qfs_test::saveBytes(&list, rAIFSMList::kFormat);
    rAIFSMList loadedList;
    qfs_test::ByteStream listStream(listBytes);
    ASSERT_TRUE(loadedList.load(listStream.stream()));
    ASSERT_EQ(loadedList.getInfoNum(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const rAIFSMList::Info* info = loadedList.getInfo(i);
        EXPECT_EQ(info->mAttribute, i);
        ASSERT_TRUE(info->mpFSM);
        expectResolved(info->mpFSM->mpRootCluster->getNode(0)->getProcess(1), mTwo, {"update", "exit"});
    }
    EXPECT_FALSE(loadedList.save(nullptr));
    EXPECT_STREQ(loadedList.getExtension(), "fsl");
    source->release();
}

TEST_F(FsmResourceTest, AScriptReachingAnObjectTwiceIsRefused)
{
    struct Case {
        const char* name;
        void (*share)(rAIFSM& script);
        void (*unshare)(rAIFSM& script);
    };
    const Case cases[] = {
        {"one link in two nodes",
         [](rAIFSM& s) {
             cAIFSMCluster* root = s.mpRootCluster.get();
             root->getNode(1)->links().resize(1);
             root->getNode(1)->links().set(0, root->getNode(0)->getLink(0));
         },
         [](rAIFSM& s) { s.mpRootCluster->getNode(1)->links().take(0); }},
        {"a node that is its own sub-cluster's node",
         [](rAIFSM& s) {
             cAIFSMCluster* sub = s.mpRootCluster->getNode(0)->mpSubCluster.get();
             sub->nodes().resize(1);
             sub->nodes().set(0, s.mpRootCluster->getNode(0));
         },
         [](rAIFSM& s) { s.mpRootCluster->getNode(0)->mpSubCluster->nodes().take(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rAIFSM* script = makeScript();
        c.share(*script);
        const qfs_test::Bytes bytes = qfs_test::saveBytes(script, rAIFSM::kFormat);
        c.unshare(*script);
        script->release();
        ASSERT_FALSE(bytes.empty());
        rAIFSM refused;
        qfs_test::ByteStream stream(bytes);
        EXPECT_FALSE(refused.load(stream.stream()));
        EXPECT_FALSE(refused.mpRootCluster);
    }
}

} // namespace
