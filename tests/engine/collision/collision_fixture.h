#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/framework/resource_system.h"

// A collision system with a resource system beside it, so that resource
// references count as in the game.
class CollisionWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        mResources = std::make_unique<sResource>();
        mSystem = std::make_unique<sCollision>();
    }
    void TearDown() override
    {
        mSystem.reset();
        mResources.reset();
    }

    // A resource held by the test (reference count 1).
    rCollision* newResource()
    {
        auto* r = new rCollision;
        r->mAABBMax = {1, 1, 1};
        return r;
    }

    std::unique_ptr<sResource> mResources;
    std::unique_ptr<sCollision> mSystem;
};
