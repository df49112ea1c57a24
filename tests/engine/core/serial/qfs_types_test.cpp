#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/serial/qfs.h"
#include "tests/engine/core/serial/qfs_test_classes.h"
#include "tests/engine/core/serial/qfs_test_files.h"

namespace {

using namespace qfs_test;

class QfsTypes : public ::testing::Test {
protected:
    void TearDown() override { freeTracked(); }
};

// Consecutive floats over a plain record, fourth floats included.
template <class T>
void fillFloats(T& value, float first)
{
    static_assert(sizeof(T) % 4 == 0);
    float f[sizeof(T) / 4];
    for (size_t i = 0; i < sizeof(T) / 4; ++i)
        f[i] = first + float(i);
    std::memcpy(static_cast<void*>(&value), f, sizeof(T));
}

All* makeAll()
{
    auto* a = new All;
    a->mBool = 5;
    a->mU8 = 200;
    a->mS8 = -100;
    a->mU16 = 60000;
    a->mS16 = -30000;
    a->mU32 = 4000000000u;
    a->mS32 = -2000000000;
    a->mU64 = 0x0102030405060708ull;
    a->mS64 = -0x0102030405060708ll;
    a->mF32 = 1.25f;
    a->mF64 = -2.5e100;
    a->mString = "text";
    a->mColor = {1, 2, 3, 4};
    a->mPoint = {-1, 2};
    a->mSize = {3, 4};
    a->mRect = {5, 6, 7, 8};
    fillFloats(a->mMatrix, 10.0f);
    fillFloats(a->mVector3, 30.0f);
    fillFloats(a->mVector4, 40.0f);
    fillFloats(a->mQuaternion, 50.0f);
    a->mTime = 1700000000;
    fillFloats(a->mFloat2, 60.0f);
    fillFloats(a->mFloat3, 70.0f);
    fillFloats(a->mFloat4, 80.0f);
    fillFloats(a->mEase, 90.0f);
    fillFloats(a->mLine, 100.0f);
    fillFloats(a->mSegment, 110.0f);
    fillFloats(a->mRay, 120.0f);
    fillFloats(a->mPlane, 130.0f);
    fillFloats(a->mSphere, 140.0f);
    fillFloats(a->mCapsule, 150.0f);
    fillFloats(a->mAabb, 170.0f);
    fillFloats(a->mObb, 180.0f);
    fillFloats(a->mCylinder, 200.0f);
    fillFloats(a->mTriangle, 220.0f);
    fillFloats(a->mCone, 240.0f);
    fillFloats(a->mTorus, 250.0f);
    fillFloats(a->mEllipsoid, 260.0f);
    a->mRange = KxRange(3, 9);
    fillFloats(a->mRangeF, 270.0f);
    a->mRangeU16 = {10, 20};
    fillFloats(a->mHermite, 280.0f);
    fillFloats(a->mSegment4, 300.0f);
    fillFloats(a->mAabb4, 330.0f);
    a->mOscillator.set(KxOscillator::TRIANGLE, 1.0f, 2.0f, 3.0f);
    a->mOscillator.mEnvTime = 4.0f;
    a->mVariable = 0xFEDCBA9876543210ull;
    fillFloats(a->mVector2, 360.0f);
    fillFloats(a->mMatrix33, 370.0f);
    fillFloats(a->mRectXZ, 390.0f);
    fillFloats(a->mRect3d, 400.0f);
    fillFloats(a->mRect3dCollision, 410.0f);
    a->mPlaneXZ.d = 450.0f;
    fillFloats(a->mRayY, 460.0f);
    fillFloats(a->mPointF, 470.0f);
    fillFloats(a->mSizeF, 480.0f);
    fillFloats(a->mRectF, 490.0f);
    for (int32_t i = 0; i < 4; ++i)
        a->mArray[i] = 500 + i;
    a->mTexts[0] = "first";
    a->mTexts[1] = "second";
    a->mPart.mA = 510;
    a->mParts[1].mB = 511.5f;
    auto* node = new Node;
    node->mValue = 520;
    a->mpNode = node;
    a->mpResource = test_resource::lookUp("rTexture", "tex/b");
    a->mLevel = 530;
    a->mLabel = "label";
    a->mDirection = KxVector3(1.0f, 2.0f, 3.0f);
    fillFloats(a->mTransform, 540.0f);
    a->mWave.set(KxOscillator::SQUARE, 5.0f, 6.0f, 7.0f);
    a->mItemCount = 3;
    a->mItems[2] = 550.5f;
    a->mChildCount = 2;
    a->mChildren[1] = new Empty;
    a->mTransient = 560;
    a->mNoBinary = 570;
    // Property values that point at the root's own members.
    KxPropertyList list;
    a->registerProperties(&list);
    a->mProperty = *list.find("mS32");
    a->mPropertyList.addProperty(*list.find("mU8"));
    a->mPropertyList.addProperty(*list.find("mString"));
    return a;
}

TEST_F(QfsTypes, EveryStoredTypeReadsBackToTheSameFile)
{
    All* original = makeAll();
    const Bytes first = saveBytes(original);
    ASSERT_FALSE(first.empty());
    auto* loaded = new All;
    const LoadResult result = loadBytes(first, loaded);
    ASSERT_EQ(result.root, loaded);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(saveBytes(loaded), first);

    EXPECT_EQ(loaded->mBool, 1) << "a bool is stored as 1 or 0";
    EXPECT_EQ(loaded->mS64, original->mS64);
    EXPECT_EQ(loaded->mF64, -2.5e100);
    EXPECT_STREQ(loaded->mString.getText(), "text");
    EXPECT_EQ(loaded->mVector3.w, 0.0f) << "a stored vector3 keeps 0 in its fourth float";
    EXPECT_EQ(loaded->mCapsule.p1.w, 0.0f);
    EXPECT_EQ(loaded->mCapsule.r, original->mCapsule.r);
    EXPECT_EQ(loaded->mObb.extent.x, original->mObb.extent.x);
    EXPECT_EQ(std::memcmp(&loaded->mOscillator, &original->mOscillator, sizeof(KxOscillator)), 0);
    EXPECT_EQ(loaded->mRectXZ.height, original->mRectXZ.height);
    EXPECT_EQ(loaded->mHermite.y[7], original->mHermite.y[7]);
    EXPECT_EQ(loaded->mMatrix33.v[9], original->mMatrix33.v[9]) << "translation y of the 2D transform";
    EXPECT_EQ(loaded->mArray[3], 503);
    EXPECT_STREQ(loaded->mTexts[1].getText(), "second");
    EXPECT_EQ(loaded->mParts[1].mB, 511.5f);
    ASSERT_NE(loaded->mpNode, nullptr);
    EXPECT_EQ(static_cast<Node*>(loaded->mpNode)->mValue, 520);
    EXPECT_EQ(loaded->mpResource, original->mpResource);
    EXPECT_EQ(loaded->mLevel, 530);
    EXPECT_STREQ(loaded->mLabel.getText(), "label");
    EXPECT_EQ(loaded->mDirection.z, 3.0f);
    EXPECT_EQ(loaded->mWave.mWaveform, KxOscillator::SQUARE);
    EXPECT_EQ(loaded->mItemCount, 3u) << "the accessor array is resized first";
    EXPECT_EQ(loaded->mItems[2], 550.5f);
    ASSERT_EQ(loaded->mChildCount, 2u);
    EXPECT_EQ(loaded->mChildren[0], nullptr);
    ASSERT_NE(loaded->mChildren[1], nullptr);
    EXPECT_EQ(loaded->mChildren[1]->getDTI(), &Empty::DTI());
    EXPECT_EQ(loaded->mTransient, 0);
    EXPECT_EQ(loaded->mNoBinary, 0);

    // Property values point at the loaded root's own members.
    EXPECT_EQ(loaded->mProperty.mpOwner, loaded);
    EXPECT_EQ(loaded->mProperty.mpValue, &loaded->mS32);
    ASSERT_EQ(loaded->mPropertyList.getCount(), 2u);
    EXPECT_EQ(loaded->mPropertyList.getAt(1)->mpValue, &loaded->mString);
}

// One oscillator, so that its element can be found in the file.
class Wave : public Tracked {
    KX_DTI_DECLARE(Wave)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_OSCILLATOR>(this, "mWave", mWave));
    }
    KxOscillator mWave;
};
QFS_TEST_RECORD(Wave, Tracked, 0, KxDTIFor<Wave>)

uint32_t u32At(const Bytes& bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST_F(QfsTypes, AnOscillatorIs48FileBytesWithAnEmptyStepWord)
{
    auto* wave = new Wave;
    wave->mWave.set(KxOscillator::RANDOM, 1.0f, 2.0f, 3.0f);
    const Bytes bytes = saveBytes(wave);
    // Header, block (offset, definition of one property, "mWave" padded to
    // 8), tag, size, count and one element.
    ASSERT_EQ(bytes.size(), 24u + 44 + 12 + 48);
    EXPECT_EQ(u32At(bytes, 24 + 16), KxProperty::TYPE_OSCILLATOR | KxProperty::getTypeSize(KxProperty::TYPE_OSCILLATOR)
                                                                       << 16)
        << "the definition records the table's element size";
    EXPECT_EQ(u32At(bytes, 72), 56u);
    EXPECT_EQ(u32At(bytes, 80), uint32_t(KxOscillator::RANDOM));
    EXPECT_EQ(std::memcmp(bytes.data() + 80, &wave->mWave, sizeof(KxOscillator)), 0);
    EXPECT_EQ(u32At(bytes, 124), 0u);

    auto* loaded = new Wave;
    ASSERT_EQ(loadBytes(bytes, loaded).root, loaded);
    EXPECT_EQ(std::memcmp(&loaded->mWave, &wave->mWave, sizeof(KxOscillator)), 0);
}

} // namespace
