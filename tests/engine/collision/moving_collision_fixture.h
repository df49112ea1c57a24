#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "engine/collision/node.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/geometry/geom_sphere.h"

// Shared by the node list, collider and concurrency tests: nodes of spheres
// and an owner that logs every event it hears.

// A node of one sphere (its own group), box up to date.
inline std::unique_ptr<sCollision::Node> sphereNode(float x, float y, float z, float r)
{
    KxGeomSphere sphere({x, y, z}, r);
    auto node = std::make_unique<sCollision::Node>(&sphere, 0xFFFFFFFF, 0, nullptr);
    node->updateBounds();
    return node;
}

// Logs events (active tests' callbacks and passive nodes' contact
// callbacks); safe to call from several threads.
class EventLog : public KxObject {
public:
    struct Entry {
        uint32_t event;
        sCollision::Node* node;
        sCollision::Node* other;
        const KxContactInfo* contact;
        float depth;
        uint32_t userValue;
        uint32_t index;
        uint32_t otherIndex;

        bool operator<(const Entry& o) const
        {
            return std::tie(event, node, other, userValue, index, otherIndex) <
                   std::tie(o.event, o.node, o.other, o.userValue, o.index, o.otherIndex);
        }
        bool operator==(const Entry& o) const
        {
            return std::tie(event, node, other, userValue, index, otherIndex) ==
                   std::tie(o.event, o.node, o.other, o.userValue, o.index, o.otherIndex);
        }
    };

    void onEvent(uint32_t event, sCollision::Node* node, sCollision::Node* other, KxContactInfo* contact,
                 uint32_t userValue, uint32_t reserved, uint32_t index, uint32_t otherIndex, uint32_t reserved2)
    {
        EXPECT_EQ(reserved, 0u);
        EXPECT_EQ(reserved2, 0u);
        std::lock_guard<std::mutex> lock(mMutex);
        entries.push_back({event, node, other, contact, contact ? contact->depth : 0.0f, userValue, index, otherIndex});
    }
    bool nodeFilter(sCollision::Node*, sCollision::Node* other, uint32_t) { return other != refusedNode; }
    bool geometryFilter(sCollision::Node*, sCollision::Node* other, uint32_t, uint32_t, uint32_t)
    {
        return other != refusedGeometryNode;
    }

    static sCollision::Node::EventFunc callback()
    {
        return static_cast<sCollision::Node::EventFunc>(&EventLog::onEvent);
    }

    // The events of one kind, in order.
    std::vector<Entry> of(uint32_t event) const
    {
        std::vector<Entry> out;
        for (const Entry& e : entries)
            if (e.event == event)
                out.push_back(e);
        return out;
    }

    std::vector<Entry> entries;
    sCollision::Node* refusedNode = nullptr;
    sCollision::Node* refusedGeometryNode = nullptr;

private:
    std::mutex mMutex;
};
