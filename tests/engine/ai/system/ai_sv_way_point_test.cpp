#include "engine/ai/system/ai_sv_way_point.h"

#include <gtest/gtest.h>

#include "tests/engine/ai/navdata/expand_way_point_builder.h"

namespace {

using kx::test::ewy::fillNodes;

// An expansion resource of three records over a network whose nodes carry
// the attribute words of the cases.
rAIWayPointExpand* makeExpand(std::initializer_list<kx::test::ewy::NodeDesc> nodes)
{
    auto* resource = new rAIWayPointExpand;
    auto* way = new rAIWayPointExpand::WayPoint;
    fillNodes(*way, nodes);
    resource->mpWayPoint.set(way);
    resource->mExpandInfoList.resize(3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* info = new rAIWayPointExpand::ExpandInfo;
        info->mNodeAttribute = 100 + i;
        resource->mExpandInfoList.set(i, info);
    }
    return resource;
}

TEST(AISvWayPoint, NodeRecordsTakeTheExpansionRecordTheNodeNames)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool withResource;
        int32_t expectedRecord; // index, -1 for none
        uint32_t firstWordAfter;
    };
    const Case cases[] = {
        {"one word is never looked up", {0x00000001}, true, -1, 0x00000001},
        {"upper half ignored", {0x00050003, 0}, true, 2, 0x00050003},
        {"first record", {0x00000001, 0}, true, 0, 0x00000001},
        {"number 0 clears the word", {0xABCD0000, 4}, true, -1, 0},
        {"number past the list", {0x00000004, 0}, true, -1, 0x00000004},
        {"no resource clears the word", {0x00000002, 0}, false, -1, 0},
        {"no words", {}, true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rAIWayPointExpand* resource = makeExpand({{7, {1, 2, 3}, c.words}});
        cAISvWayPointExpand service;
        if (c.withResource)
            service.setWayPointExpand(resource);
        rAIWayPoint::Node* node = static_cast<rAIWayPoint::Node*>(resource->getWayPoint()->getNode(0));
        cAISvWayPoint::NodeRecord record;
        record.mZero = 99;
        service.getNodeRecord(&record, node);
        EXPECT_EQ(record.mNodeNumber, 7u);
        EXPECT_EQ(record.mPos.x, 1.0f);
        EXPECT_EQ(record.mPos.z, 3.0f);
        EXPECT_EQ(record.mPos.w, 0.0f);
        EXPECT_EQ(record.mZero, 0u);
        EXPECT_EQ(record.mNumberOfAttribute, c.words.size());
        EXPECT_EQ(record.mpAttribute, c.words.empty() ? nullptr : node->mpAttribute);
        EXPECT_EQ(record.mpExpandInfo, c.expectedRecord < 0 ? nullptr : resource->getExpandInfo(c.expectedRecord));
        if (!c.words.empty()) {
            EXPECT_EQ(node->mpAttribute[0], c.firstWordAfter);
        }
        resource->release();
    }
}

TEST(AISvWayPoint, PlainServiceGivesNoExpansionRecord)
{
    rAIWayPointExpand* resource = makeExpand({{3, {0, 0, 0}, {0x00000001, 0}}});
    cAISvWayPoint service;
    cAISvWayPoint::NodeRecord record;
    service.getNodeRecord(&record, static_cast<rAIWayPoint::Node*>(resource->getWayPoint()->getNode(0)));
    EXPECT_EQ(record.mpExpandInfo, nullptr);
    EXPECT_EQ(record.mpAttribute[0], 1u);
    resource->release();
}

TEST(AISvWayPoint, ReplacingTheResourceReleasesTheOldOneOnce)
{
    rAIWayPointExpand* first = makeExpand({{0, {}, {}}});
    rAIWayPointExpand* second = makeExpand({{0, {}, {}}});
    first->addRef();
    second->addRef();
    {
        cAISvWayPointExpand service;
        service.setWayPointExpand(first);
        EXPECT_EQ(first->getRefCount(), 3);
        EXPECT_EQ(service.mpWayPoint, first->getWayPoint());
        EXPECT_EQ(service.mIsBorrowedWayPoint, 1u);
        service.setWayPointExpand(second);
        EXPECT_EQ(first->getRefCount(), 2);
        // Its network was borrowed: no reference of its own was given up.
        EXPECT_EQ(first->getWayPoint()->getRefCount(), 1);
        EXPECT_EQ(service.mpWayPoint, second->getWayPoint());
        EXPECT_EQ(second->getRefCount(), 3);
        service.setWayPointExpand(nullptr);
        EXPECT_EQ(service.mpWayPoint, nullptr);
        EXPECT_EQ(second->getRefCount(), 2);
        service.setWayPointExpand(second);
    }
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_EQ(second->getWayPoint()->getRefCount(), 1);
    for (rAIWayPointExpand* r : {first, second}) {
        r->release();
        r->release();
    }
}

TEST(AISvWayPoint, WorldOffsetAccumulatesOrJumpsToTheOrigin)
{
    const KxVector3 zero{};
    const KxVector3 delta{1, 2, 3};
    const KxVector3 origin{10, 0, -5};
    cAISvWayPoint service;
    service.moveWorldOffset(&delta, &zero);
    service.moveWorldOffset(&delta, &zero);
    EXPECT_EQ(service.mWorldOffset.x, 2.0f);
    EXPECT_EQ(service.mWorldOffset.z, 6.0f);
    service.moveWorldOffset(&delta, &origin);
    EXPECT_EQ(service.mWorldOffset.x, 10.0f);
    EXPECT_EQ(service.mWorldOffset.y, 0.0f);
    EXPECT_EQ(service.mWorldOffset.z, -5.0f);
}

} // namespace
