#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/model/motion_list.h"
#include "tests/fixtures/lmt_writer.h"
#include "tests/fixtures/mod_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace kx::test {

// One joint of a test skeleton: its parent index, offset, symmetric
// partner and the rotation rows of its inverse bind matrix.
struct PoseJoint {
    uint8_t parent = 0xFF;
    std::array<float, 3> offset{};
    uint8_t symmetry = 0xFF;
    std::array<float, 9> bindRows{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Joint i is numbered 10 + i (i for skeletons too large for that); its
// local matrix translates by its offset.
inline ModDesc poseSkeleton(const std::vector<PoseJoint>& joints)
{
    ModDesc d;
    const uint32_t first = joints.size() + 10 <= 256 ? 10 : 0;
    for (uint32_t i = 0; i < joints.size(); ++i) {
        const PoseJoint& p = joints[i];
        ModJointDesc j;
        j.number = uint8_t(first + i);
        j.parent = p.parent;
        j.symmetry = p.symmetry;
        j.offset = p.offset;
        j.local = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.offset[0], p.offset[1], p.offset[2], 1};
        const auto& r = p.bindRows;
        j.inverseBind = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1};
        d.joints.push_back(j);
        d.jointNumbers[first + i] = uint8_t(i);
    }
    return d;
}

// A chain of n joints, each one unit above its parent.
inline ModDesc poseChain(uint32_t n)
{
    std::vector<PoseJoint> joints(n);
    for (uint32_t i = 1; i < n; ++i)
        joints[i] = {uint8_t(i - 1), {0, 1, 0}};
    return poseSkeleton(joints);
}

// A constant track (format 2) of one value.
inline LmtTrack constantTrack(uint8_t kind, uint8_t jointNo, std::array<float, 4> value, float weight = 1.0f,
                              uint8_t jointType = 2)
{
    LmtTrack t;
    t.format = 2;
    t.kind = kind;
    t.jointNo = jointNo;
    t.constant = value;
    t.weight = weight;
    t.jointType = jointType;
    return t;
}

// A track of keys: three floats (format 3) or a rotation of four 14-bit
// components (format 6), blended linearly between them.
inline LmtTrack keyedTrack(uint8_t kind, uint8_t jointNo, std::vector<LmtKey> keys, float weight = 1.0f,
                           uint8_t format = 3)
{
    LmtTrack t;
    t.format = format;
    t.kind = kind;
    t.jointNo = jointNo;
    t.keys = std::move(keys);
    t.weight = weight;
    return t;
}

struct ResourceRelease {
    void operator()(cResource* r) const { r->release(); }
};

// Model resources and motion lists built by the test, over a render system.
class PoseFixture : public RenderFixture {
protected:
    rModel* model(const ModDesc& desc)
    {
        auto* m = new rModel;
        std::vector<uint8_t> bytes = writeMod(desc).bytes;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        EXPECT_TRUE(m->load(&stream));
        mResources.emplace_back(m);
        return m;
    }
    rMotionList* motions(const std::vector<LmtMotion>& list)
    {
        LmtWriter writer;
        for (const LmtMotion& m : list)
            writer.add(m);
        rMotionList* r = loadMotionList(writer.build());
        EXPECT_NE(r, nullptr);
        mResources.emplace_back(r);
        return r;
    }

    // Models are declared after the resources they hold, so they go first.
    std::vector<std::unique_ptr<cResource, ResourceRelease>> mResources;
};

} // namespace kx::test
