#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/base/time.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/rect3d_collision.h"
#include "tests/engine/core/io/chunked_stream.h"
#include "tests/engine/core/serial/qfs_test_classes.h"

using testing::HasSubstr;
using testing::Not;

// Properties for each save and load mode rule, and a reference-only object.
class XmlModes : public KxObject {
    KX_DTI_DECLARE(XmlModes)

public:
    void registerProperties(KxPropertyList* list) override
    {
        using P = KxProperty;
        list->addProperty(P::member<P::TYPE_S32>(this, "mPlain", mPlain));
        list->addProperty(P::member<P::TYPE_S32>(this, "mConfig", mConfig, KX_PROP_CONFIG));
        list->addProperty(P::member<P::TYPE_S32>(this, "mScene", mScene, KX_PROP_CONFIG | KX_PROP_SCENE));
        list->addProperty(P::member<P::TYPE_S32>(this, "mTransient", mTransient, KX_PROP_TRANSIENT));
        list->addProperty(P::member<P::TYPE_S32>(this, "mNoBinary", mNoBinary, KX_PROP_NOBINARY));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRef", mpRef, KX_PROP_REFERENCE));
    }
    int32_t mPlain = 0;
    int32_t mConfig = 0;
    int32_t mScene = 0;
    int32_t mTransient = 0;
    int32_t mNoBinary = 0;
    KxObject* mpRef = nullptr;
};
KX_DTI_DEFINE(XmlModes, KxObject, 0, 0)

namespace {

using namespace qfs_test;

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

class QfsXml : public testing::Test {
protected:
    void SetUp() override { test_resource::registered(); }
    void TearDown() override { freeTracked(); }

    static std::string save(KxObject* root, KxQfs::Mode mode = KxQfs::Mode::SCENE,
                            KxQfs::TextFlag flag = KxQfs::TextFlag::CONVERT)
    {
        ChunkedStream stream;
        KxQfs qfs(0x10000);
        EXPECT_TRUE(qfs.saveXml(&stream, "N", root, mode, flag));
        return stream.written();
    }

    struct Loaded {
        KxObject* root;
        bool complete;
    };
    static Loaded load(const std::string& text, KxObject* root = nullptr, KxQfs::Mode mode = KxQfs::Mode::SCENE,
                       uint32_t capacity = 0x10000, KxQfs::TextFlag flag = KxQfs::TextFlag::CONVERT)
    {
        ChunkedStream stream(text);
        KxQfs qfs(capacity);
        KxObject* result = qfs.loadXml(&stream, "ignored", root, mode, flag);
        return {result, qfs.isComplete()};
    }
    template <class T>
    static T* loadAs(const std::string& text, KxQfs::Mode mode = KxQfs::Mode::SCENE)
    {
        KxObject* root = load(text, nullptr, mode).root;
        return root ? static_cast<T*>(root->castTo(&T::DTI())) : nullptr;
    }
    // A document around the children of a root of the class.
    static std::string document(const char* className, const std::string& children)
    {
        return std::string(kHeader) + "<class name=\"N\" type=\"" + className + "\">\r\n" + children + "</class>\r\n";
    }
};

TEST_F(QfsXml, OnePropertyObjectIsFourLinesAndReadsBack)
{
    auto* one = new One;
    one->mValue = 3;
    const std::string text = save(one);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                    "<class name=\"N\" type=\"One\">\r\n"
                    "\t<u32 name=\"mValue\" value=\"3\"/>\r\n"
                    "</class>\r\n");

    const Loaded loaded = load(text);
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_TRUE(loaded.complete);
    auto* back = static_cast<One*>(loaded.root->castTo(&One::DTI()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mValue, 3u);

    // Into a given root of that class.
    One given;
    EXPECT_EQ(load(text, &given).root, &given);
    EXPECT_EQ(given.mValue, 3u);
}

// A time whose calendar fields survive the text: the reader takes them as
// standard time, so a date in daylight-saving time would come back shifted.
KxTime standardTime()
{
    for (int32_t month : {1, 7}) {
        const KxTime t(2023, month, 17, 12, 34, 56);
        if (KxTime(t.getYear(), t.getMonth(), t.getDay(), t.getHour(), t.getMinute(), t.getSecond()) == t)
            return t;
    }
    return KxTime(0);
}

// Distinct values in every member of All that the XML form carries.
void fill(All& a, One* child0, One* child1, Node* node)
{
    a.mBool = 1;
    a.mU8 = 200;
    a.mS8 = -100;
    a.mU16 = 60000;
    a.mS16 = -30000;
    a.mU32 = 4000000000u;
    a.mS32 = -2000000000;
    a.mU64 = 18000000000000000000ull;
    a.mS64 = -9000000000000000000ll;
    a.mF32 = 1.5f;
    a.mF64 = -2.25;
    a.mString = "text <&> \"q\"";
    a.mColor = {1, 2, 3, 254};
    a.mPoint = {5, -6};
    a.mSize = {7, 8};
    a.mRect = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a.mMatrix.m[i][j] = float(i * 4 + j) + 0.5f;
    a.mVector3 = {1, 2, 3};
    a.mVector4 = {1, 2, 3, 4};
    a.mQuaternion = {0.5f, 0.5f, 0.5f, 0.5f};
    {
        KxPropertyList own;
        a.registerProperties(&own);
        KxProperty target = *own.findTyped(KxProperty::TYPE_S32, "mS32");
        target.mpPrev = target.mpNext = nullptr;
        a.mProperty = target;
        a.mPropertyList.addProperty(*own.findTyped(KxProperty::TYPE_U8, "mU8"));
    }
    a.mTime = standardTime().getValue();
    a.mFloat2 = {1.25f, -1.25f};
    a.mFloat3 = {1, 2, 3};
    a.mFloat4 = {4, 3, 2, 1};
    a.mEase = {0.25f, 0.75f};
    a.mLine = {{1, 2, 3}, {0, 1, 0}};
    a.mSegment = {{1, 1, 1}, {2, 2, 2}};
    a.mRay = {{0, 0, 0}, {1, 0, 0}};
    a.mPlane = {0, 1, 0, -5};
    a.mSphere = {1, 2, 3, 4};
    a.mCapsule = {{1, 2, 3}, {4, 5, 6}, 0.5f};
    a.mAabb = {{-1, -2, -3}, {1, 2, 3}};
    a.mObb.coord = a.mMatrix;
    a.mObb.extent = {1, 2, 3};
    a.mCylinder = {{6, 5, 4}, {3, 2, 1}, 1.5f};
    a.mTriangle = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 8; ++i) {
        a.mCone.v[i] = float(i + 1);
        a.mTorus.v[i] = float(i) - 3.5f;
        a.mHermite.x[i] = float(i);
        a.mHermite.y[i] = float(i * 2);
    }
    a.mEllipsoid = {{1, 2, 3}, {4, 5, 6}};
    a.mRange.start = 3;
    a.mRange.length = 4;
    a.mRangeF = {1.5f, 2.5f};
    a.mRangeU16 = {10, 20};
    for (int i = 0; i < 6; ++i) {
        a.mSegment4.v[i] = {float(i), float(i) + 0.5f, float(i) + 0.25f, float(i) - 8};
        a.mAabb4.v[i] = {float(-i), 2.0f * i, 0.125f, 1.0f};
    }
    a.mOscillator.set(1, 2.0f, 3.0f, 0.5f);
    a.mOscillator.mEnvMode = 1;
    a.mOscillator.mEnvTime = 0.25f;
    const float variable = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &variable, 4);
    a.mVariable = 2 | uint64_t(bits) << 32;
    a.mVector2 = {3, 4};
    a.mMatrix33 = {{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 1, 0}};
    a.mRectXZ = {{{-1, -1}, {-1, 5}, {3, -1}, {3, 5}}, 7};
    a.mRect3d = {{0, 1, 0, 2, 5, 6, 7, 3}};
    a.mRect3dCollision = KxRect3dCollision::build({0, 0, 1}, {1, 2, 3}, 2, 4);
    a.mPlaneXZ = {2};
    a.mRayY = {1, 2, 3, -1};
    a.mPointF = {1, 2};
    a.mSizeF = {3, 4};
    a.mRectF = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        a.mArray[i] = i * 10 + 1;
    a.mTexts[0] = "a";
    a.mTexts[1] = "b";
    a.mPart.mA = 5;
    a.mPart.mB = 0.5f;
    a.mParts[1].mA = 6;
    a.mpNode = node;
    a.mpResource = &test_resource::gTable[1];
    a.mLevel = 42;
    a.mLabel = "label";
    a.mDirection = {0, 0, 1};
    a.mTransform = {{0, 1, 0, 0, 1, 0, 0, 0, 9, 8, 1, 0}};
    a.mWave.set(2, 1.0f, 0.5f, 2.0f);
    a.mWave.setTriggerMode(true);
    a.mItemCount = 3;
    a.mItems[0] = 1.0f;
    a.mItems[1] = 2.0f;
    a.mItems[2] = 3.0f;
    a.mChildCount = 2;
    a.mChildren[0] = child0;
    a.mChildren[1] = child1;
    a.mTransient = 99;
    a.mNoBinary = 77;
}

TEST_F(QfsXml, EveryTypeRoundTripsToTheSameText)
{
    auto* all = new All;
    auto* node = new Node;
    node->mName = "node";
    fill(*all, new One, new One, node);
    const std::string text = save(all);

    All* back = loadAs<All>(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(save(back), text);

    // What the text cannot show: members outside it and rebuilt records.
    EXPECT_EQ(back->mTransient, 0) << "transient members are not written";
    EXPECT_EQ(back->mNoBinary, 77) << "unlike the binary format, the XML keeps KX_PROP_NOBINARY";
    EXPECT_EQ(back->mProperty.mpOwner, back);
    EXPECT_EQ(back->mProperty.getS32(), -2000000000);
    EXPECT_EQ(back->mpResource, &test_resource::gTable[1]);
    ASSERT_NE(back->mpNode, nullptr);
    EXPECT_STREQ(static_cast<Node*>(back->mpNode)->mName.getText(), "node");
    ASSERT_EQ(back->mChildCount, 2u);
    EXPECT_NE(back->mChildren[0], back->mChildren[1]);
    const KxPropertyValue::Rect3dCollision& r = back->mRect3dCollision;
    const KxPropertyValue::Rect3dCollision& original = all->mRect3dCollision;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.head[i].x, original.head[i].x, 1e-5f);
        EXPECT_NEAR(r.head[i].y, original.head[i].y, 1e-5f);
        EXPECT_NEAR(r.head[i].z, original.head[i].z, 1e-5f);
    }
    EXPECT_EQ(back->mWave.mTriggerMode, 1);
    EXPECT_EQ(back->mWave.mCycleDone, 1) << "switching trigger mode on restarts the oscillator";
}

TEST_F(QfsXml, ValueAttributesFollowTheirFormats)
{
    auto* all = new All;
    fill(*all, new One, new One, new Node);
    const std::string text = save(all);
    const char* expected[] = {
        "<bool name=\"mBool\" value=\"true\"/>",
        "<s8 name=\"mS8\" value=\"-100\"/>",
        "<u32 name=\"mU32\" value=\"4000000000\"/>",
        "<u64 name=\"mU64\" value=\"18000000000000000000\"/>",
        "<s64 name=\"mS64\" value=\"-9000000000000000000\"/>",
        "<f32 name=\"mF32\" value=\"1.500000\"/>",
        "<f64 name=\"mF64\" value=\"-2.250000\"/>",
        "<string name=\"mString\" value=\"text &lt;&amp;&gt; &quot;q&quot;\"/>",
        "<color name=\"mColor\" r=\"1\" g=\"2\" b=\"3\" a=\"254\"/>",
        "<size name=\"mSize\" w=\"7\" h=\"8\"/>",
        "<rect name=\"mRect\" l=\"1\" t=\"2\" r=\"3\" b=\"4\"/>",

        "<vector3 name=\"mVector3\" x=\"1.000000\" y=\"2.000000\" z=\"3.000000\"/>",
        "<range name=\"mRange\" s=\"3\" r=\"4\"/>",
        "<line name=\"mLine\" x0=\"1.00000000000000000000\" y0=\"2.00000000000000000000\" "
        "z0=\"3.00000000000000000000\" dirx=\"0.00000000000000000000\" diry=\"1.00000000000000000000\" "
        "dirz=\"0.00000000000000000000\"/>",
        "<hermitecurve name=\"mHermite\" x0=\"0.000000\" y0=\"0.000000\" x1=\"1.000000\" y1=\"2.000000\" x2=",
        "<linesegment4 name=\"mSegment4\" x00=\"0.00000000000000000000\" x01=\"0.50000000000000000000\" "
        "x02=\"0.25000000000000000000\" x03=\"-8.00000000000000000000\" y00=\"1.00000000000000000000\"",
        "<oscillator name=\"mOscillator\" type=\"1\" default_value=\"2.00000000000000000000\" "
        "amplitude=\"3.00000000000000000000\" frequency=\"0.50000000000000000000\" enable=\"true\" "
        "env_mode=\"true\" trigger_mode=\"false\" env_time=\"0.25000000000000000000\"/>",
        "<variable name=\"mVariable\" type=\"2\" value=\"1.50000000000000000000\"/>",
        "<matrix33 name=\"mMatrix33\" m00=\"1.000000\" m01=\"2.000000\" m02=\"0.000000\" m10=\"3.000000\" "
        "m11=\"4.000000\" m12=\"0.000000\" m20=\"5.000000\" m21=\"6.000000\" m22=\"1.000000\"/>",
        "<rect3d_xz name=\"mRectXZ\" centerx=\"1.00000000000000000000\" centery=\"2.00000000000000000000\" "
        "sizex=\"4.00000000000000000000\" sizey=\"6.00000000000000000000\" height=\"7.00000000000000000000\"/>",
        "<rect3d name=\"mRect3d\" normalx=\"0.00000000000000000000\" normaly=\"1.00000000000000000000\" "
        "normalz=\"0.00000000000000000000\" centerx=\"5.00000000000000000000\" centery=\"6.00000000000000000000\" "
        "centerz=\"7.00000000000000000000\" sizex=\"2.00000000000000000000\" sizey=\"3.00000000000000000000\"/>",
        "<plane_xz name=\"mPlaneXZ\" dist=\"-2.00000000000000000000\"/>",
        "<property name=\"mProperty\" classname=\"All\" classid=\"0\" ptype=\"10\" pname=\"mS32\" index=\"0\"/>",
        "<custom name=\"mpResource\" ctype=\"resource\" rtype=\"rTexture\" path=\"tex/b\"/>",
        "<array name=\"mArray\" type=\"s32\" count=\"4\">\r\n\t\t<s32 value=\"1\"/>\r\n\t\t<s32 value=\"11\"/>",
        "<array name=\"Items\" type=\"f32\" count=\"3\">",
        "<class name=\"mPart\" type=\"Part\">\r\n\t\t<s32 name=\"mA\" value=\"5\"/>",
        "<classref name=\"mpNode\" type=\"Node\">",
        "<classref name=\"mpFirst\" type=\"null\"/>",
        "<s32 name=\"mNoBinary\" value=\"77\"/>",
    };
    for (const char* e : expected)
        EXPECT_THAT(text, HasSubstr(e));
    const KxTime t = standardTime();
    EXPECT_THAT(text, HasSubstr("<time name=\"mTime\" year=\"2023\" month=\"" + std::to_string(t.getMonth()) +
                                "\" day=\"17\" hour=\"12\" minute=\"34\" second=\"56\"/>"));
    EXPECT_THAT(text, HasSubstr("<class name=\"N\" type=\"All\" id=\"0\">")) << "the root is referred to thrice";
    EXPECT_THAT(text, Not(HasSubstr("mTransient")));
}

TEST_F(QfsXml, SharedObjectIsWrittenOnceWithItsId)
{
    auto* root = new Node;
    auto* shared = new Node;
    shared->mValue = 7;
    root->mpFirst = shared;
    root->mpSecond = shared;
    const std::string text = save(root);
    EXPECT_THAT(text, HasSubstr("\t<classref name=\"mpFirst\" type=\"Node\" id=\"1\">\r\n"
                                "\t\t<s32 name=\"mValue\" value=\"7\"/>"));
    EXPECT_THAT(text, HasSubstr("\t<classref name=\"mpSecond\" type=\"Node\" id=\"1\"/>\r\n"));

    Node* back = loadAs<Node>(text);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->mpFirst, nullptr);
    EXPECT_EQ(back->mpFirst, back->mpSecond);
    EXPECT_EQ(static_cast<Node*>(back->mpFirst)->mValue, 7);
}

TEST_F(QfsXml, ReferenceOnlyObjectsAreWrittenWithoutBody)
{
    auto* root = new Node;
    auto* target = new Node;
    target->mValue = 5;
    root->mpWeak = target;
    const std::string weakOnly = save(root);
    EXPECT_THAT(weakOnly, HasSubstr("<classref name=\"mpWeak\" type=\"Node\"/>"));
    EXPECT_THAT(weakOnly, Not(HasSubstr("value=\"5\"")));

    // Reached with a body elsewhere, later in the document: one body there.
    root->mChildren[2] = target;
    const std::string both = save(root);
    EXPECT_THAT(both, HasSubstr("<classref name=\"mpWeak\" type=\"Node\" id=\"1\"/>"));
    EXPECT_THAT(both, HasSubstr("<classref type=\"Node\" id=\"1\">\r\n\t\t\t<s32 name=\"mValue\" value=\"5\"/>"));
    Node* back = loadAs<Node>(both);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mpWeak, back->mChildren[2]);
    EXPECT_EQ(static_cast<Node*>(back->mpWeak)->mValue, 5);
}

TEST_F(QfsXml, ReaderAppliesTheEdgeCasesOfTheFormat)
{
    Node root;
    root.mpFirst = new One;
    root.mChildren[0] = new Node;
    const Loaded loaded =
        load(document("Node", "<classref name=\"mpFirst\" type=\"null\"/>\r\n"
                              "<array name=\"mChildren\" type=\"classref\" count=\"3\">\r\n"
                              "<classref type=\"One\"><u32 name=\"mValue\" value=\"4\"/></classref>\r\n"
                              "<classref type=\"Node\" id=\"9\"/>\r\n"
                              "</array>\r\n"
                              "<s32 name=\"mValue\" value=\" -12x\"/>\r\n"),
             &root);
    EXPECT_EQ(loaded.root, &root);
    EXPECT_EQ(root.mpFirst, nullptr) << "type null sets the property to null";
    ASSERT_NE(root.mChildren[0], nullptr);
    EXPECT_EQ(root.mChildren[0]->getDTI(), &One::DTI()) << "an object of another class is replaced";
    EXPECT_EQ(static_cast<One*>(root.mChildren[0])->mValue, 4u);
    EXPECT_NE(root.mChildren[1], nullptr);
    EXPECT_EQ(root.mChildren[2], nullptr) << "count 3 with two children fills indices 0 and 1";
    EXPECT_EQ(root.mValue, -12) << "an integer is read up to the first other character";

    // The same object is kept when it is of the named class.
    One* kept = static_cast<One*>(root.mChildren[0]);
    load(document("Node", "<array name=\"mChildren\" type=\"classref\" count=\"1\">"
                          "<classref type=\"One\"><u32 name=\"mValue\" value=\"8\"/></classref></array>"),
         &root);
    EXPECT_EQ(root.mChildren[0], kept);
    EXPECT_EQ(kept->mValue, 8u);
}

TEST_F(QfsXml, ValuesReadAsTheFormatSays)
{
    All all;
    all.mBool = 1;
    all.mPlaneXZ = {5};
    all.mU32 = 9;
    load(document("All", "<bool name=\"mBool\" value=\"TRUE\"/>"
                         "<plane_xz name=\"mPlaneXZ\" dist=\"-2\"/>"
                         "<u32 name=\"mU32\" value=\"+12\"/>"
                         "<s16 name=\"mS16\" value=\"  -7\"/>"
                         "<f32 name=\"mF32\" value=\" 2.5e1xyz\"/>"
                         "<matrix33 name=\"mMatrix33\" m00=\"1\" m01=\"2\" m02=\"9\" m10=\"3\" m11=\"4\" m12=\"9\" "
                         "m20=\"5\" m21=\"6\" m22=\"9\"/>"
                         "<vector3 name=\"mVector3\" x=\"1\" y=\"2\"/>"
                         "<rect3d_collision name=\"mRect3dCollision\" normalx=\"0\" normaly=\"1\" normalz=\"0\" "
                         "centerx=\"0\" centery=\"0\" centerz=\"0\" sizex=\"2\" sizey=\"4\"/>"
                         "<time name=\"mTime\" year=\"-2147483648\" month=\"-2147483648\"/>"),
         &all);
    EXPECT_EQ(all.mBool, 0) << "only the exact text true is true";
    EXPECT_FLOAT_EQ(all.mPlaneXZ.d, 2.0f) << "the stored value is the negated dist";
    EXPECT_EQ(all.mU32, 0u) << "u32 is a plain run of digits";
    EXPECT_EQ(all.mS16, -7);
    EXPECT_FLOAT_EQ(all.mF32, 25.0f);
    const float m33[12] = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(all.mMatrix33.v[i], m33[i]) << i;
    EXPECT_EQ(all.mVector3.z, 0.0f) << "a missing attribute reads as 0";
    const KxVector3 corners[4] = {{-1, 0, -2}, {-1, 0, 2}, {1, 0, -2}, {1, 0, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(all.mRect3dCollision.head[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(all.mRect3dCollision.head[i].y, corners[i].y) << i;
        EXPECT_FLOAT_EQ(all.mRect3dCollision.head[i].z, corners[i].z) << i;
    }
    const KxRect3dCollision::Size size = KxRect3dCollision::getSize(all.mRect3dCollision);
    EXPECT_FLOAT_EQ(size.x, 2.0f);
    EXPECT_FLOAT_EQ(size.y, 4.0f);
}

TEST_F(QfsXml, ModesChooseWhatIsWrittenAndRead)
{
    XmlModes m;
    m.mPlain = 1;
    m.mConfig = 2;
    m.mScene = 3;
    m.mTransient = 4;
    m.mNoBinary = 5;
    struct Case {
        KxQfs::Mode mode;
        const char* names;
    };
    const Case cases[] = {
        {KxQfs::Mode::SCENE, " mPlain mScene mNoBinary mpRef "},
        {KxQfs::Mode::CONFIG, " mConfig mScene "},
        {KxQfs::Mode::ALL, " mPlain mConfig mScene mNoBinary mpRef "},
    };
    for (const Case& c : cases) {
        const std::string text = save(&m, c.mode);
        for (const char* name : {"mPlain", "mConfig", "mScene", "mTransient", "mNoBinary", "mpRef"}) {
            const bool written = text.find("name=\"" + std::string(name) + "\"") != std::string::npos;
            const bool expected = std::string(c.names).find(" " + std::string(name) + " ") != std::string::npos;
            EXPECT_EQ(written, expected) << "mode " << uint32_t(c.mode) << " " << name;
        }
    }

    // Reading applies the same rule to the properties elements name, but
    // not the transient attribute; mode 2 skips reference-only properties.
    const std::string text =
        document("XmlModes", "<s32 name=\"mPlain\" value=\"11\"/><s32 name=\"mConfig\" value=\"12\"/>"
                             "<s32 name=\"mTransient\" value=\"14\"/>"
                             "<classref name=\"mpRef\" type=\"One\"/>");
    XmlModes config;
    load(text, &config, KxQfs::Mode::CONFIG);
    EXPECT_EQ(config.mPlain, 0);
    EXPECT_EQ(config.mConfig, 12);
    EXPECT_EQ(config.mTransient, 0);
    XmlModes scene;
    load(text, &scene, KxQfs::Mode::SCENE);
    EXPECT_EQ(scene.mPlain, 11);
    EXPECT_EQ(scene.mConfig, 0);
    EXPECT_EQ(scene.mTransient, 14);
    EXPECT_NE(scene.mpRef, nullptr);
    XmlModes any;
    load(text, &any, KxQfs::Mode::ALL);
    EXPECT_EQ(any.mConfig, 12);
    EXPECT_EQ(any.mpRef, nullptr);
}

TEST_F(QfsXml, UnknownAndUncreatableThingsAreIgnored)
{
    const size_t before = Tracked::live().size();
    Node root;
    const Loaded loaded = load(
        document("Node", "<classref name=\"mpFirst\" type=\"NoSuchClass\"><s32 name=\"mValue\" value=\"1\"/></classref>"
                         "<classref name=\"mpSecond\" type=\"Uncreatable\"/>"
                         "<classref name=\"mpWeak\" type=\"Tracked\"/>"
                         "<classref name=\"mMissing\" type=\"One\"><class name=\"x\"/></classref>"
                         "<s32 name=\"mMissing\" value=\"3\"/>"
                         "<u32 name=\"mValue\" value=\"3\"/>"
                         "<s32 name=\"mValue\" value=\"5\"/>"),
        &root);
    EXPECT_EQ(loaded.root, &root);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(root.mpFirst, nullptr);
    EXPECT_EQ(root.mpSecond, nullptr);
    EXPECT_EQ(root.mpWeak, nullptr) << "a record that creates nothing";
    EXPECT_EQ(root.mValue, 5) << "the rest loads; an element of another type code names no property";
    EXPECT_EQ(Tracked::live().size(), before + 1) << "only the given root";
}

TEST_F(QfsXml, FailuresGiveNullAndFreeACreatedRoot)
{
    struct Case {
        const char* name;
        std::string text;
        bool given;
    };
    const Case cases[] = {
        {"document element other than class", std::string(kHeader) + "<object type=\"One\"/>", false},
        {"root of the wrong class", document("Node", ""), true},
        {"root class unknown", document("Nothing", ""), false},
        {"tokenizer error after the root was made", document("Node", "<s32 name=\"mValue\" value=\"&#1234;\"/>"),
         false},
    };
    for (const Case& c : cases) {
        One given;
        const size_t before = Tracked::live().size();
        const Loaded loaded = load(c.text, c.given ? &given : nullptr);
        EXPECT_EQ(loaded.root, nullptr) << c.name;
        EXPECT_FALSE(loaded.complete) << c.name;
        EXPECT_EQ(Tracked::live().size(), before) << c.name;
    }
}

TEST_F(QfsXml, TruncatedTextLoadsButIsNotComplete)
{
    auto* root = new Node;
    root->mValue = 4;
    root->mpFirst = new One;
    const std::string text = save(root);
    for (size_t cut : {text.size() - 3, text.size() / 2}) {
        const std::string truncated = text.substr(0, cut);
        Node* back = loadAs<Node>(truncated);
        ASSERT_NE(back, nullptr) << cut;
        EXPECT_EQ(back->mValue, 4) << cut;
        ChunkedStream stream(truncated);
        KxQfs qfs(0x10000);
        Node given;
        EXPECT_EQ(qfs.loadXml(&stream, "", &given, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT), &given);
        EXPECT_FALSE(qfs.isComplete()) << cut;
    }
    EXPECT_TRUE(load(text).complete);
}

TEST_F(QfsXml, IdsOutsideTheTableAndNestingPastTheLevelsAreIgnored)
{
    // A table of 4 entries: id 100 is never stored, so the second
    // reference does not find the first object.
    Node root;
    load(document("Node", "<classref name=\"mpFirst\" type=\"One\" id=\"100\"/>"
                          "<classref name=\"mpSecond\" type=\"One\" id=\"100\"/>"
                          "<classref name=\"mpWeak\" type=\"One\" id=\"-1\"/>"),
         &root, KxQfs::Mode::SCENE, 4);
    ASSERT_NE(root.mpFirst, nullptr);
    ASSERT_NE(root.mpSecond, nullptr);
    EXPECT_NE(root.mpFirst, root.mpSecond);

    // 600 nested nodes: the levels past 510 change nothing, what follows loads.
    std::string nested;
    for (int i = 0; i < 600; ++i)
        nested += "<classref name=\"mpFirst\" type=\"Node\"><s32 name=\"mValue\" value=\"" + std::to_string(i) + "\"/>";
    for (int i = 0; i < 600; ++i)
        nested += "</classref>";
    nested += "<s32 name=\"mValue\" value=\"-1\"/>";
    Node deep;
    const Loaded loaded = load(document("Node", nested), &deep);
    EXPECT_EQ(loaded.root, &deep);
    EXPECT_TRUE(loaded.complete);
    EXPECT_EQ(deep.mValue, -1);
    int depth = 0;
    const Node* last = &deep;
    for (const Node* n = &deep; n->mpFirst; n = static_cast<const Node*>(n->mpFirst)) {
        ++depth;
        last = static_cast<const Node*>(n->mpFirst);
    }
    EXPECT_EQ(depth, 509) << "level 0 is the root";
    EXPECT_EQ(last->mValue, 508);
}

TEST_F(QfsXml, AnIdOfAnotherClassIsNotTakenOver)
{
    Node root;
    load(document("Node",
                  "<classref name=\"mpFirst\" type=\"One\" id=\"1\"/>"
                  "<classref name=\"mpSecond\" type=\"Node\" id=\"1\"><s32 name=\"mValue\" value=\"3\"/></classref>"),
         &root);
    ASSERT_NE(root.mpFirst, nullptr);
    EXPECT_EQ(root.mpSecond, nullptr) << "object 1 is a One, not a Node";
}

TEST_F(QfsXml, ContentAfterTheDocumentElementIsIgnored)
{
    const size_t before = Tracked::live().size();
    Node* root = loadAs<Node>(document("Node", "<s32 name=\"mValue\" value=\"1\"/>") +
                              "<class name=\"N\" type=\"One\"><u32 name=\"mValue\" value=\"2\"/></class>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mValue, 1);
    EXPECT_EQ(Tracked::live().size(), before + 1) << "no second root";
}

TEST_F(QfsXml, PropertyReferencesReadOnlyElementsTheTargetHolds)
{
    All root;
    load(document("All", "<property name=\"mProperty\" classname=\"All\" classid=\"0\" ptype=\"10\" "
                         "pname=\"mArray\" index=\"3\"/>"),
         &root);
    EXPECT_EQ(root.mProperty.mpOwner, nullptr) << "the root has no id: object 0 is unknown";

    const std::string text = std::string(kHeader) +
                             "<class name=\"N\" type=\"All\" id=\"0\">"
                             "<property name=\"mProperty\" classname=\"All\" classid=\"0\" ptype=\"10\" "
                             "pname=\"mArray\" index=\"%\"/></class>";
    for (const char* index : {"3", "4", "-1"}) {
        All given;
        std::string t = text;
        t.replace(t.find('%'), 1, index);
        load(t, &given);
        if (std::string(index) == "3") {
            EXPECT_EQ(given.mProperty.mpOwner, &given);
            EXPECT_EQ(given.mProperty.mIndex, 3u);
            EXPECT_EQ(given.mProperty.mpPrev, nullptr);
        } else {
            EXPECT_EQ(given.mProperty.mpOwner, nullptr) << "index " << index << " is outside mArray";
        }
    }
}

TEST_F(QfsXml, ShiftJisTextsReachTheFileAsUtf8AndComeBack)
{
    auto* root = new Node;
    root->mName = "\x82\xA0\x82\xA2"; // hiragana a, i in Shift-JIS
    const std::string text = save(root);
    EXPECT_THAT(text, HasSubstr("<string name=\"mName\" value=\"\xE3\x81\x82\xE3\x81\x84\"/>"));
    Node* back = loadAs<Node>(text);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->mName.getText(), "\x82\xA0\x82\xA2");

    // Flag 1: no conversion either way.
    EXPECT_THAT(save(root, KxQfs::Mode::SCENE, KxQfs::TextFlag::RAW), HasSubstr("value=\"\x82\xA0\x82\xA2\""));
}

TEST_F(QfsXml, SaveFailsOnARefusingOrUnwritableStreamAndOnDeepTrees)
{
    auto* root = new Node;
    root->mName = std::string(5000, 'n').c_str();
    KxQfs qfs(0x10000);
    ChunkedStream refusing({}, UINT32_MAX, 1000);
    EXPECT_FALSE(qfs.saveXml(&refusing, "N", root, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT));

    class ReadOnly : public ChunkedStream {
    public:
        bool isWritable() override { return false; }
    } readOnly;
    EXPECT_FALSE(qfs.saveXml(&readOnly, "N", root, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT));
    EXPECT_TRUE(readOnly.written().empty());

    // A chain deeper than the writer's 512 elements.
    Node* n = root;
    for (int i = 0; i < 600; ++i) {
        auto* next = new Node;
        n->mpFirst = next;
        n = next;
    }
    ChunkedStream deep;
    EXPECT_FALSE(qfs.saveXml(&deep, "N", root, KxQfs::Mode::SCENE, KxQfs::TextFlag::CONVERT));
}

TEST_F(QfsXml, FilesCannotCreateForbiddenClassesOrFillAMemberWithAnotherClass)
{
    struct Case {
        const char* what;
        const char* className;
        bool loads;
    };
    const Case cases[] = {
        {"a class the member holds", "One", true},           {"an abstract class", "Abstract", false},
        {"a class never loaded", "Service", false},          {"a class below one never loaded", "SubService", false},
        {"a class the member does not hold", "Part", false},
    };
    for (const Case& c : cases) {
        const std::string member = std::string("<classref name=\"mpFirst\" type=\"") + c.className + "\"/>";
        for (bool given : {false, true}) {
            Node* root = given ? new Node : nullptr;
            const size_t before = Tracked::live().size();
            const Loaded loaded = load(document("Node", member), root);
            EXPECT_EQ(loaded.root != nullptr, c.loads) << c.what << (given ? " given root" : "");
            if (!c.loads) {
                EXPECT_EQ(Tracked::live().size(), before) << c.what;
                if (root) {
                    EXPECT_EQ(root->mpFirst, nullptr) << c.what;
                }
            }
            freeTracked();
        }
        // The same class as the document's root.
        if (std::strcmp(c.className, "Part") != 0) {
            const Loaded loaded = load(document(c.className, ""));
            EXPECT_EQ(loaded.root != nullptr, c.loads) << c.what << " as the root";
            freeTracked();
        }
    }
}

} // namespace
