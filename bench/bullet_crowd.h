#pragma once
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "tests/engine/collision/world_crowd.h"

// A collision world's crowd as Bullet objects: one btBvhTriangleMeshShape
// per skinned mesh (posed triangles in the world) and one btSphereShape per
// geometry unit. A mesh object's user index is its mesh number, a
// sphere's -1; normals[k] holds mesh k's face normals by triangle index.
struct BulletCrowd {
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::vector<btVector3>> normals;

    void add(btCollisionWorld& world, const world_crowd::Crowd& crowd)
    {
        const uDynamicSbc* current = nullptr;
        for (size_t i = 0; i < crowd.triangles.size(); ++i) {
            if (crowd.triangleMesh[i] != current) {
                current = crowd.triangleMesh[i];
                meshes.push_back(std::make_unique<btTriangleMesh>());
                normals.emplace_back();
            }
            const KxTriangle& t = crowd.triangles[i];
            meshes.back()->addTriangle(btVector3(t.p0.x, t.p0.y, t.p0.z), btVector3(t.p1.x, t.p1.y, t.p1.z),
                                       btVector3(t.p2.x, t.p2.y, t.p2.z));
            const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0);
            normals.back().emplace_back(n.x, n.y, n.z);
        }
        for (size_t k = 0; k < meshes.size(); ++k) {
            shapes.push_back(std::make_unique<btBvhTriangleMeshShape>(meshes[k].get(), true));
            addObject(world, int(k), btVector3(0, 0, 0));
        }
        for (const KxSphere& s : crowd.spheres) {
            shapes.push_back(std::make_unique<btSphereShape>(s.r));
            addObject(world, -1, btVector3(s.x, s.y, s.z));
        }
        world.updateAabbs();
    }

private:
    void addObject(btCollisionWorld& world, int index, const btVector3& at)
    {
        objects.push_back(std::make_unique<btCollisionObject>());
        btCollisionObject& object = *objects.back();
        object.setCollisionShape(shapes.back().get());
        object.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        object.setUserIndex(index);
        world.addCollisionObject(&object);
    }
};
