#include "engine/collision/scroll/geometry2.h"

#include <gtest/gtest.h>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/convex/hull_writer.h"

using hull_file::Bytes;
using hull_file::loadBytes;
using hull_file::saveBytes;

namespace {

// A game parameter object hung on the array or a geometry.
class Geo2Addon : public KxObject {
    KX_DTI_DECLARE(Geo2Addon)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_U16>(this, "ver", ver));
        list->addProperty(P::member<P::TYPE_U32>(this, "value", value));
    }
    uint16_t ver = 0;
    uint32_t value = 0;
};

class Geo2OtherAddon : public Geo2Addon {
    KX_DTI_DECLARE(Geo2OtherAddon)
};

KX_DTI_DEFINE(Geo2Addon, KxObject, 0, 0)
KX_DTI_DEFINE(Geo2OtherAddon, Geo2Addon, 0, 0)

Geo2Addon* makeAddon(uint32_t value)
{
    auto* addon = new Geo2Addon;
    addon->ver = 3;
    addon->value = value;
    return addon;
}

rGeometry2::cGeometry* entryAt(const rGeometry2& resource, uint32_t index)
{
    return static_cast<rGeometry2::cGeometry*>(resource.getGeometryArray()->getGeometry(index));
}

// Two geometries with an empty slot between them, add-ons on the array and
// on the first geometry, the sequence rule set, plus state files never hold.
void fillResource(rGeometry2& resource)
{
    auto* array = new rGeometry2::cGeometryArray;
    const KxGeomSphere sphere({1, 2, 3}, 0.5f);
    const KxGeomCapsule capsule({0, 0, 0}, {0, -2, 0}, 0.25f);
    array->createGeometry(&sphere, true);
    array->createGeometry(nullptr, false);
    array->createGeometry(&capsule, true);
    array->removeGeometry(1, false);
    array->setAddonObject(makeAddon(7));
    array->mFlgEnableSequence = true;
    array->mMotionListIndex = 5;
    array->mSequenceIndex = 2;
    array->mTargetSequenceBitIndex = 17;
    resource.setGeometryArray(array);

    rGeometry2::cGeometry* first = entryAt(resource, 0);
    first->mAttachMode = 2;
    first->mJointNo0 = 3;
    first->mJointNo1 = 9;
    first->Scale = false;
    first->setAddonObject(makeAddon(11));
    first->mBeforeAttachPos0 = {4, 5, 6};
    entryAt(resource, 2)->mAttachMode = 1;
}

TEST(Geometry2Resource, SaveLoadRestoresStoredStateAndSavesTheSameBytes)
{
    rGeometry2 source;
    fillResource(source);
    const Bytes bytes = saveBytes(source);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(source.mMagic, rGeometry2::kMagic);
    EXPECT_EQ(source.mVersion, rGeometry2::kVersion);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "geo2", 4));

    rGeometry2 loaded;
    ASSERT_TRUE(loadBytes(loaded, bytes));
    ASSERT_EQ(loaded.getGeometryNum(), 3u);
    const rGeometry2::cGeometryArray* array = loaded.getGeometryArray();
    EXPECT_TRUE(array->mFlgEnableSequence);
    EXPECT_EQ(array->mMotionListIndex, 5);
    EXPECT_EQ(array->mSequenceIndex, 2);
    EXPECT_EQ(array->mTargetSequenceBitIndex, 17);
    ASSERT_NE(array->getAddonObject(), nullptr);
    EXPECT_EQ(static_cast<Geo2Addon*>(array->getAddonObject())->value, 7u);

    EXPECT_EQ(array->getGeometryShape(1), nullptr) << "the empty slot stays empty";
    EXPECT_EQ(array->getGeometryAddonObject(1), nullptr);
    const rGeometry2::cGeometry* first = entryAt(loaded, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mAttachMode, 2);
    EXPECT_EQ(first->mJointNo0, 3);
    EXPECT_EQ(first->mJointNo1, 9);
    EXPECT_FALSE(first->Scale);
    ASSERT_NE(first->getAddonObject(), nullptr);
    EXPECT_EQ(static_cast<Geo2Addon*>(first->getAddonObject())->value, 11u);
    ASSERT_NE(first->Geometry, nullptr);
    const KxSphere& s = static_cast<KxGeomSphere*>(first->Geometry)->mSphere;
    EXPECT_EQ(s.y, 2.0f);
    EXPECT_EQ(s.r, 0.5f);
    // Not stored: the world shape and the sweep's start.
    EXPECT_EQ(array->getAttachGeometry(0), nullptr);
    EXPECT_EQ(first->mBeforeAttachPos0.x, 0.0f);

    const rGeometry2::cGeometry* third = entryAt(loaded, 2);
    EXPECT_EQ(third->mAttachMode, 1);
    EXPECT_EQ(third->mJointNo0, 255);
    EXPECT_TRUE(third->Scale);
    EXPECT_EQ(third->getAddonObject(), nullptr);
    EXPECT_EQ(third->Geometry->getType(), uint32_t(KxGeomType::CAPSULE));

    EXPECT_EQ(saveBytes(loaded), bytes);
}

TEST(Geometry2Resource, RefusesBadHeadersAndBrokenBodiesWithoutAnArray)
{
    rGeometry2 good;
    fillResource(good);
    const Bytes bytes = saveBytes(good);
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes wrongVersion = bytes;
    wrongVersion[4] ^= 1;
    Bytes wrongMagic = bytes;
    wrongMagic[3] = '3';
    Bytes cut(bytes.begin(), bytes.end() - 9);
    Bytes headerOnly(bytes.begin(), bytes.begin() + 8);
    Bytes brokenBody = bytes;
    brokenBody[8] ^= 0xFF;
    const Case cases[] = {{"version", wrongVersion},
                          {"magic", wrongMagic},
                          {"truncated body", cut},
                          {"header only", headerOnly},
                          {"short header", Bytes(bytes.begin(), bytes.begin() + 6)},
                          {"broken stream", brokenBody}};
    for (const Case& c : cases) {
        rGeometry2 resource;
        fillResource(resource);
        EXPECT_FALSE(loadBytes(resource, c.data)) << c.name;
        EXPECT_EQ(resource.getGeometryArray(), nullptr) << c.name << ": a failed load leaves no array";
        EXPECT_EQ(resource.getGeometryNum(), 0u) << c.name;
    }
    rGeometry2 wrong;
    EXPECT_FALSE(loadBytes(wrong, wrongVersion));
    EXPECT_EQ(wrong.mMagic, 0u) << "a refused header is not kept";
}

TEST(Geometry2Resource, RefusesFilesThatGiveAnObjectTwoOwners)
{
    // One shape under two geometries, and a geometry that is also held by a
    // node hung on the array as its add-on: each would be freed twice.
    for (const bool throughAddon : {false, true}) {
        rGeometry2 source;
        fillResource(source);
        rGeometry2::cGeometryArray* array = source.getGeometryArray();
        rGeometry2::cGeometry* first = entryAt(source, 0);
        rGeometry2::cGeometry* third = entryAt(source, 2);
        auto* holder = new rGeometry2::cGeometryArray;
        if (throughAddon) {
            holder->GeometryArray.setAutoDelete(false);
            holder->GeometryArray.push(third);
        } else {
            third->setGeometry(first->Geometry, false);
        }
        array->setAddonObject(holder);
        const Bytes bytes = saveBytes(source);
        ASSERT_GT(bytes.size(), 8u);

        rGeometry2 loaded;
        EXPECT_FALSE(loadBytes(loaded, bytes)) << (throughAddon ? "through the add-on" : "one shape");
        EXPECT_EQ(loaded.getGeometryArray(), nullptr);
        if (!throughAddon)
            third->releaseGeometry();
    }
}

TEST(Geometry2Resource, SaveWithoutArrayWritesNothing)
{
    rGeometry2 empty;
    EXPECT_EQ(empty.getAttr(), rGeometry2::kAttr);
    EXPECT_EQ(std::string(empty.getExtension()), "geo2");
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    EXPECT_FALSE(empty.save(&stream));
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(empty.getGeometryNum(), 0u);
}

TEST(Geometry2Copy, GeometryCopyBuildsWorldShapeAndTakesAddonByClass)
{
    rGeometry2::cGeometry source;
    const KxGeomSphere sphere({1, 0, 0}, 2.0f);
    source.setGeometry(&sphere, true);
    ASSERT_NE(source.getAttachGeometry(), nullptr) << "a new local shape gets its world copy";
    source.mAttachMode = 1;
    source.mJointNo0 = 4;
    source.Scale = false;
    source.setAddonObject(makeAddon(21));

    rGeometry2::cGeometry same;
    Geo2Addon* kept = makeAddon(1);
    same.setAddonObject(kept);
    same.copy(&source);
    EXPECT_EQ(same.getAddonObject(), kept) << "an add-on of the same class takes the values";
    EXPECT_EQ(kept->value, 21u);
    ASSERT_NE(same.getAttachGeometry(), nullptr);
    EXPECT_NE(same.getAttachGeometry(), source.getAttachGeometry());
    EXPECT_EQ(static_cast<KxGeomSphere*>(same.getAttachGeometry())->mSphere.r, 2.0f);
    EXPECT_EQ(same.mAttachMode, 1);
    EXPECT_EQ(same.mJointNo0, 4);
    EXPECT_FALSE(same.Scale);

    rGeometry2::cGeometry other;
    other.setAddonObject(new Geo2OtherAddon);
    other.copy(&source);
    ASSERT_NE(other.getAddonObject(), nullptr);
    EXPECT_EQ(other.getAddonObject()->getDTI(), &Geo2Addon::DTI()) << "another class is replaced by a clone";
    EXPECT_NE(other.getAddonObject(), source.getAddonObject());

    nCollision::cGeometry plain;
    other.copy(&plain);
    EXPECT_EQ(other.mAttachMode, 1) << "a plain geometry is no source";

    rGeometry2::cGeometry shapeless;
    same.copy(&shapeless);
    EXPECT_EQ(same.getAttachGeometry(), nullptr);
    EXPECT_EQ(same.getAddonObject(), nullptr);
}

TEST(Geometry2Copy, ArrayCopyTakesSequenceSettingsAndGeometries)
{
    rGeometry2 resource;
    fillResource(resource);
    rGeometry2::cGeometryArray* source = resource.getGeometryArray();
    source->mLastMotionNo = 12;
    source->mLastFrame = 30;

    rGeometry2::cGeometryArray copy;
    copy.copyFrom(source, false, true);
    EXPECT_TRUE(copy.mFlgEnableSequence);
    EXPECT_EQ(copy.mTargetSequenceBitIndex, 17);
    EXPECT_EQ(copy.mLastMotionNo, 12u);
    EXPECT_EQ(copy.mLastFrame, 30);
    ASSERT_NE(copy.getAddonObject(), nullptr);
    EXPECT_NE(copy.getAddonObject(), source->getAddonObject());
    EXPECT_EQ(copy.getGeometryNum(), 3u);
    ASSERT_NE(copy.getAttachGeometry(0), nullptr) << "copies carry world shapes";
    EXPECT_EQ(copy.getGeometry(0)->getDTI(), &rGeometry2::cGeometry::DTI());
    EXPECT_EQ(static_cast<Geo2Addon*>(copy.getGeometryAddonObject(0))->value, 11u);

    nCollision::cCollisionNode plain;
    copy.copyFrom(&plain, false, true);
    EXPECT_EQ(copy.getGeometryNum(), 3u) << "a plain node is no source";
}

} // namespace
