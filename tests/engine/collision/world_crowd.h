#pragma once
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/dynamic_body_fixture.h"
#include "tests/engine/collision/scroll/dsc_writer.h"

// The moving things of a crowded world: skinned meshes of random triangles,
// each posed by its own owner's joint, and geometry units holding one
// sphere each, spread over a box and registered in the collision system.
// Their world-space triangles and spheres are kept for brute-force answers
// and other engines. The crowd must go before the system.
namespace world_crowd {

struct Crowd {
    std::vector<std::unique_ptr<dynamic_body_fixture::Owner>> owners;
    std::vector<std::unique_ptr<uDynamicSbc>> skins;
    std::vector<std::unique_ptr<uScrollCollisionGeometry>> units;
    // Posed skinned triangles in the world, and which mesh holds each.
    std::vector<KxTriangle> triangles;
    std::vector<const uDynamicSbc*> triangleMesh;
    std::vector<KxSphere> spheres;

    Crowd(sCollision& system, const KxAABB& box, uint32_t seed, uint32_t meshes, uint32_t perMesh, uint32_t unitNum)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(box.minpos.x, box.maxpos.x), y(box.minpos.y, box.maxpos.y),
            z(box.minpos.z, box.maxpos.z), corner(-3.0f, 3.0f), yaw(-3.0f, 3.0f), radius(0.5f, 2.5f);
        for (uint32_t m = 0; m < meshes; ++m) {
            std::vector<KxTriangle> local;
            while (local.size() < perMesh) {
                const KxVector3 c(corner(rng) * 2.0f, corner(rng) * 2.0f, corner(rng) * 2.0f);
                const KxTriangle t{c + KxVector3(corner(rng), corner(rng), corner(rng)),
                                   c + KxVector3(corner(rng), corner(rng), corner(rng)),
                                   c + KxVector3(corner(rng), corner(rng), corner(rng))};
                // Well-shaped ones: skinned slivers are never hit.
                if ((t.p1 - t.p0).cross(t.p2 - t.p0).lengthSq() > 1.0f)
                    local.push_back(t);
            }
            KxMatrix44 pose;
            pose.setEulerTranslation({0.0f, yaw(rng), 0.0f}, {x(rng), y(rng), z(rng)});
            owners.push_back(std::make_unique<dynamic_body_fixture::Owner>(1));
            owners.back()->model.mJoints[0].mWmat = pose;
            skins.push_back(std::make_unique<uDynamicSbc>());
            uDynamicSbc& skin = *skins.back();
            rDynamicSbc* data = dsc_file::load(dsc_file::loose(local));
            skin.setOwner(&owners.back()->model, data);
            if (data)
                data->release();
            skin.setState(cUnit::STATE_ACTIVE);
            skin.setMove(true);
            for (const KxTriangle& t : local) {
                triangles.push_back({pose.transformPoint(t.p0), pose.transformPoint(t.p1), pose.transformPoint(t.p2)});
                triangleMesh.push_back(&skin);
            }
        }
        system.getDynamicRegistry().update();
        const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
        for (uint32_t u = 0; u < unitNum; ++u) {
            spheres.push_back({x(rng), y(rng), z(rng), radius(rng)});
            const KxSphere& s = spheres.back();
            units.push_back(std::make_unique<uScrollCollisionGeometry>());
            uScrollCollisionGeometry& unit = *units.back();
            const KxGeomSphere shape(s.getPos(), s.r);
            unit.setGeometryNum(0);
            unit.addGeometry(&shape, record);
            unit.setScrType(1);
            unit.setState(cUnit::STATE_ACTIVE);
            unit.setMove(true);
            unit.init();
        }
        system.move();
    }
};

} // namespace world_crowd
