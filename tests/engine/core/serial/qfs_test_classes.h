#pragma once
// Classes for the object-format tests and the QFS fuzz target: a
// one-property class with a fixed id, a node for object graphs, a derived
// node, an uncreatable class, an abstract class, a class family no file
// may create, a class whose members change between a save
// and a load, and a class with a member of every stored type. Heap objects
// of the tracked classes register themselves, so that whatever a load
// created can be freed afterwards (freeTracked); they are only ever made on
// the heap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/core/property/test_resource_type.h"

// Records defined in the header: inline, so that every file that includes it
// shares one record per class.
#define QFS_TEST_RECORD(Class, Parent, Id, RecordType)                                                                 \
    inline KxDTI& Class::DTI()                                                                                         \
    {                                                                                                                  \
        static RecordType record(#Class, &Parent::DTI(), sizeof(Class), Id, 0, 0);                                     \
        return record;                                                                                                 \
    }                                                                                                                  \
    inline const KxDTI& kQfsTestRecord##Class = Class::DTI();

namespace qfs_test {

using P = KxProperty;

class Tracked : public KxObject {
    KX_DTI_DECLARE(Tracked)

public:
    Tracked() { live().push_back(this); }
    ~Tracked() override
    {
        // Most often the last one: freeTracked deletes from the back.
        std::vector<Tracked*>& all = live();
        const auto found = std::find(all.rbegin(), all.rend(), this);
        if (found != all.rend())
            all.erase(std::next(found).base());
    }

    static std::vector<Tracked*>& live()
    {
        static std::vector<Tracked*> objects;
        return objects;
    }
};
QFS_TEST_RECORD(Tracked, KxObject, 0, KxDTI)

// Deletes every tracked object still alive.
inline void freeTracked()
{
    while (!Tracked::live().empty())
        delete Tracked::live().back();
}

// One stored property; the id is fixed so that files can be spelled out.
class One : public Tracked {
    KX_DTI_DECLARE(One)

public:
    static constexpr uint32_t kId = 0x12345678;
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_U32>(this, "mValue", mValue));
    }
    uint32_t mValue = 0;
};
QFS_TEST_RECORD(One, Tracked, One::kId, KxDTIFor<One>)

// An untracked object embedded in others.
class Part : public KxObject {
    KX_DTI_DECLARE(Part)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mA", mA));
        list->addProperty(P::member<P::TYPE_F32>(this, "mB", mB));
    }
    int32_t mA = 0;
    float mB = 0.0f;
};
QFS_TEST_RECORD(Part, KxObject, 0, KxDTIFor<Part>)

class Node : public Tracked {
    KX_DTI_DECLARE(Node)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mValue", mValue));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpFirst", mpFirst));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpSecond", mpSecond));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpWeak", mpWeak, KX_PROP_REFERENCE));
        list->addProperty(P::member<P::TYPE_CLASS>(this, "mPart", mPart));
        list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mChildren", mChildren));
    }
    int32_t mValue = 0;
    KxString mName;
    Tracked* mpFirst = nullptr;
    Tracked* mpSecond = nullptr;
    Tracked* mpWeak = nullptr;
    Part mPart;
    Tracked* mChildren[3] = {};
};
QFS_TEST_RECORD(Node, Tracked, 0, KxDTIFor<Node>)

class Derived : public Node {
    KX_DTI_DECLARE(Derived)

public:
    void registerProperties(KxPropertyList* list) override
    {
        Node::registerProperties(list);
        list->addProperty(P::member<P::TYPE_F32>(this, "mExtra", mExtra));
    }
    float mExtra = 0.0f;
};
QFS_TEST_RECORD(Derived, Node, 0, KxDTIFor<Derived>)

// A class whose record creates no object.
class Uncreatable : public Tracked {
    KX_DTI_DECLARE(Uncreatable)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mValue", mValue));
    }
    int32_t mValue = 0;
};
QFS_TEST_RECORD(Uncreatable, Tracked, 0, KxDTI)

// An abstract class: no file may create one.
class Abstract : public Tracked {
    KX_DTI_DECLARE(Abstract)
};
inline KxDTI& Abstract::DTI()
{
    static KxDTI record("Abstract", &Tracked::DTI(), sizeof(Abstract), 0, KxDTI::FLAG_ABSTRACT, 0);
    return record;
}
inline const KxDTI& kQfsTestRecordAbstract = Abstract::DTI();

// A class family marked never loaded, as systems are: creatable by code,
// never by a file.
class Service : public Tracked {
    KX_DTI_DECLARE(Service)
};
inline KxDTI& Service::DTI()
{
    static KxDTIFor<Service> record("Service", &Tracked::DTI(), sizeof(Service), 0, 0, 0);
    static const bool marked = (record.setNeverLoaded(), true);
    (void)marked;
    return record;
}
inline const KxDTI& kQfsTestRecordService = Service::DTI();

class SubService : public Service {
    KX_DTI_DECLARE(SubService)
};
QFS_TEST_RECORD(SubService, Service, 0, KxDTIFor<SubService>)

// Its members as an older or newer state of the class would register them:
// layout 0 has mKeep, mLost (u16) and mTail; layout 1 drops mLost; layout 2
// has mLost as u32; layout 3 adds mGained after mKeep.
class Evolving : public Tracked {
    KX_DTI_DECLARE(Evolving)

public:
    static inline int sLayout = 0;
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mKeep", mKeep));
        if (sLayout == 3)
            list->addProperty(P::member<P::TYPE_S32>(this, "mGained", mGained));
        if (sLayout == 0 || sLayout == 3)
            list->addProperty(P::member<P::TYPE_U16>(this, "mLost", mLost16));
        if (sLayout == 2)
            list->addProperty(P::member<P::TYPE_U32>(this, "mLost", mLost32));
        list->addProperty(P::member<P::TYPE_STRING>(this, "mTail", mTail));
    }
    int32_t mKeep = 0;
    int32_t mGained = 0;
    uint16_t mLost16 = 0;
    uint32_t mLost32 = 0;
    KxString mTail;
};
QFS_TEST_RECORD(Evolving, Tracked, 0, KxDTIFor<Evolving>)

// Stored properties by mode: mConfig only in configuration saves,
// mScene in both, mPlain and mSceneOnly in scene saves.
class Modes : public Tracked {
    KX_DTI_DECLARE(Modes)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mPlain", mPlain));
        list->addProperty(P::member<P::TYPE_S32>(this, "mConfig", mConfig, KX_PROP_CONFIG));
        list->addProperty(P::member<P::TYPE_S32>(this, "mScene", mScene, KX_PROP_CONFIG | KX_PROP_SCENE));
        list->addProperty(P::member<P::TYPE_S32>(this, "mSceneOnly", mSceneOnly, KX_PROP_SCENE));
    }
    int32_t mPlain = 0;
    int32_t mConfig = 0;
    int32_t mScene = 0;
    int32_t mSceneOnly = 0;
};
QFS_TEST_RECORD(Modes, Tracked, 0, KxDTIFor<Modes>)

// No stored property: its bodies are the size word alone.
class Empty : public Tracked {
    KX_DTI_DECLARE(Empty)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, "mCache", mCache, KX_PROP_TRANSIENT));
    }
    int32_t mCache = 0;
};
QFS_TEST_RECORD(Empty, Tracked, 0, KxDTIFor<Empty>)

// A property name of its own per object: every object needs a definition
// and a pool entry of its own.
class Named : public Tracked {
    KX_DTI_DECLARE(Named)

public:
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::member<P::TYPE_S32>(this, mName, mValue));
    }
    char mName[1200] = "mValue";
    int32_t mValue = 0;
};
QFS_TEST_RECORD(Named, Tracked, 0, KxDTIFor<Named>)

// Any number of objects behind an accessor array (up to a bound a loader's
// count cannot exceed).
class Bag : public Tracked {
    KX_DTI_DECLARE(Bag)

public:
    static constexpr uint32_t kMaxItems = 100000;
    void registerProperties(KxPropertyList* list) override
    {
        list->addProperty(P::accessor<P::TYPE_CLASSREF, &Bag::getItem, &Bag::setItem, &Bag::getCount, &Bag::resize>(
            this, "Items", KX_PROP_ARRAY));
    }
    KxObject* getItem(uint32_t i) const { return i < mItems.size() ? mItems[i] : nullptr; }
    void setItem(KxObject* v, uint32_t i)
    {
        if (i < mItems.size())
            mItems[i] = v;
    }
    uint32_t getCount() const { return uint32_t(mItems.size()); }
    void resize(uint32_t n) { mItems.resize(std::min(n, kMaxItems)); }
    std::vector<KxObject*> mItems;
};
QFS_TEST_RECORD(Bag, Tracked, 0, KxDTIFor<Bag>)

struct Matrix33 {
    float v[12] = {};
};

// A member of every stored type, arrays, and values behind accessors.
class All : public Tracked {
    KX_DTI_DECLARE(All)

public:
    static constexpr uint32_t kMaxItems = 8;

    All() { test_resource::registered(); }

    void registerProperties(KxPropertyList* list) override
    {
        add<P::TYPE_BOOL>(list, "mBool", mBool);
        add<P::TYPE_U8>(list, "mU8", mU8);
        add<P::TYPE_S8>(list, "mS8", mS8);
        add<P::TYPE_U16>(list, "mU16", mU16);
        add<P::TYPE_S16>(list, "mS16", mS16);
        add<P::TYPE_U32>(list, "mU32", mU32);
        add<P::TYPE_S32>(list, "mS32", mS32);
        add<P::TYPE_U64>(list, "mU64", mU64);
        add<P::TYPE_S64>(list, "mS64", mS64);
        add<P::TYPE_F32>(list, "mF32", mF32);
        add<P::TYPE_F64>(list, "mF64", mF64);
        add<P::TYPE_STRING>(list, "mString", mString);
        add<P::TYPE_COLOR>(list, "mColor", mColor);
        add<P::TYPE_POINT>(list, "mPoint", mPoint);
        add<P::TYPE_SIZE>(list, "mSize", mSize);
        add<P::TYPE_RECT>(list, "mRect", mRect);
        add<P::TYPE_MATRIX44>(list, "mMatrix", mMatrix);
        add<P::TYPE_VECTOR3>(list, "mVector3", mVector3);
        add<P::TYPE_VECTOR4>(list, "mVector4", mVector4);
        add<P::TYPE_QUATERNION>(list, "mQuaternion", mQuaternion);
        add<P::TYPE_PROPERTY>(list, "mProperty", mProperty);
        // Its entries are its elements.
        list->addProperty(P::initMember(this, P::TYPE_PROPERTYLIST, "mPropertyList", &mPropertyList, KX_PROP_ARRAY,
                                        mPropertyList.getCount()));
        add<P::TYPE_TIME>(list, "mTime", mTime);
        add<P::TYPE_FLOAT2>(list, "mFloat2", mFloat2);
        add<P::TYPE_FLOAT3>(list, "mFloat3", mFloat3);
        add<P::TYPE_FLOAT4>(list, "mFloat4", mFloat4);
        add<P::TYPE_EASECURVE>(list, "mEase", mEase);
        add<P::TYPE_LINE>(list, "mLine", mLine);
        add<P::TYPE_LINESEGMENT>(list, "mSegment", mSegment);
        add<P::TYPE_RAY>(list, "mRay", mRay);
        add<P::TYPE_PLANE>(list, "mPlane", mPlane);
        add<P::TYPE_SPHERE>(list, "mSphere", mSphere);
        add<P::TYPE_CAPSULE>(list, "mCapsule", mCapsule);
        add<P::TYPE_AABB>(list, "mAabb", mAabb);
        add<P::TYPE_OBB>(list, "mObb", mObb);
        add<P::TYPE_CYLINDER>(list, "mCylinder", mCylinder);
        add<P::TYPE_TRIANGLE>(list, "mTriangle", mTriangle);
        add<P::TYPE_CONE>(list, "mCone", mCone);
        add<P::TYPE_TORUS>(list, "mTorus", mTorus);
        add<P::TYPE_ELLPSOID>(list, "mEllipsoid", mEllipsoid);
        add<P::TYPE_RANGE>(list, "mRange", mRange);
        add<P::TYPE_RANGEF>(list, "mRangeF", mRangeF);
        add<P::TYPE_RANGEU16>(list, "mRangeU16", mRangeU16);
        add<P::TYPE_HERMITECURVE>(list, "mHermite", mHermite);
        add<P::TYPE_LINESEGMENT4>(list, "mSegment4", mSegment4);
        add<P::TYPE_AABB4>(list, "mAabb4", mAabb4);
        add<P::TYPE_OSCILLATOR>(list, "mOscillator", mOscillator);
        add<P::TYPE_VARIABLE>(list, "mVariable", mVariable);
        add<P::TYPE_VECTOR2>(list, "mVector2", mVector2);
        add<P::TYPE_MATRIX33>(list, "mMatrix33", mMatrix33);
        add<P::TYPE_RECT3D_XZ>(list, "mRectXZ", mRectXZ);
        add<P::TYPE_RECT3D>(list, "mRect3d", mRect3d);
        add<P::TYPE_RECT3D_COLLISION>(list, "mRect3dCollision", mRect3dCollision);
        add<P::TYPE_PLANE_XZ>(list, "mPlaneXZ", mPlaneXZ);
        add<P::TYPE_RAY_Y>(list, "mRayY", mRayY);
        add<P::TYPE_POINTF>(list, "mPointF", mPointF);
        add<P::TYPE_SIZEF>(list, "mSizeF", mSizeF);
        add<P::TYPE_RECTF>(list, "mRectF", mRectF);
        add<P::TYPE_S32>(list, "mArray", mArray);
        add<P::TYPE_STRING>(list, "mTexts", mTexts);
        add<P::TYPE_CLASS>(list, "mPart", mPart);
        add<P::TYPE_CLASS>(list, "mParts", mParts);
        add<P::TYPE_CLASSREF>(list, "mpNode", mpNode);
        list->addProperty(KxProperty(this, "mpResource", "resource", &mpResource, 0, 0));
        list->addProperty(P::accessor<P::TYPE_S32, &All::getLevel, &All::setLevel>(this, "Level"));
        list->addProperty(P::accessor<P::TYPE_CSTRING, &All::getLabel, &All::setLabel>(this, "Label"));
        list->addProperty(P::accessor<P::TYPE_VECTOR3, &All::getDirection, &All::setDirection>(this, "Direction"));
        list->addProperty(P::accessor<P::TYPE_MATRIX33, &All::getTransform, &All::setTransform>(this, "Transform"));
        list->addProperty(P::accessor<P::TYPE_OSCILLATOR, &All::getWave, &All::setWave>(this, "Wave"));
        list->addProperty(P::accessor<P::TYPE_F32, &All::getItem, &All::setItem, &All::getItemCount, &All::resizeItems>(
            this, "Items", KX_PROP_ARRAY));
        list->addProperty(
            P::accessor<P::TYPE_CLASSREF, &All::getChild, &All::setChild, &All::getChildCount, &All::resizeChildren>(
                this, "Children", KX_PROP_ARRAY));
        list->addProperty(P::member<P::TYPE_S32>(this, "mTransient", mTransient, KX_PROP_TRANSIENT));
        list->addProperty(P::member<P::TYPE_S32>(this, "mNoBinary", mNoBinary, KX_PROP_NOBINARY));
    }

    int32_t getLevel() const { return mLevel; }
    void setLevel(int32_t v) { mLevel = v; }
    const char* getLabel() const { return mLabel.getText(); }
    void setLabel(const char* v) { mLabel = v; }
    KxVector3 getDirection() const { return mDirection; }
    void setDirection(const KxVector3& v) { mDirection = v; }
    Matrix33 getTransform() const { return mTransform; }
    void setTransform(const Matrix33& v) { mTransform = v; }
    KxOscillator getWave() const { return mWave; }
    void setWave(const KxOscillator& v) { mWave = v; }
    float getItem(uint32_t i) const { return i < mItemCount ? mItems[i] : 0.0f; }
    void setItem(float v, uint32_t i)
    {
        if (i < mItemCount)
            mItems[i] = v;
    }
    uint32_t getItemCount() const { return mItemCount; }
    // Capped, as a fixed store would be.
    void resizeItems(uint32_t n) { mItemCount = std::min(n, kMaxItems); }
    KxObject* getChild(uint32_t i) const { return i < mChildCount ? mChildren[i] : nullptr; }
    void setChild(KxObject* v, uint32_t i)
    {
        if (i < mChildCount)
            mChildren[i] = v;
    }
    uint32_t getChildCount() const { return mChildCount; }
    void resizeChildren(uint32_t n) { mChildCount = std::min(n, kMaxItems); }

    uint8_t mBool = 0;
    uint8_t mU8 = 0;
    int8_t mS8 = 0;
    uint16_t mU16 = 0;
    int16_t mS16 = 0;
    uint32_t mU32 = 0;
    int32_t mS32 = 0;
    uint64_t mU64 = 0;
    int64_t mS64 = 0;
    float mF32 = 0.0f;
    double mF64 = 0.0;
    KxString mString;
    KxColor mColor;
    KxPropertyValue::Point mPoint;
    KxPropertyValue::Point mSize;
    KxRect mRect{};
    KxMatrix44 mMatrix;
    KxVector3 mVector3;
    KxVector4 mVector4;
    KxVector4 mQuaternion;
    KxProperty mProperty;
    KxPropertyList mPropertyList;
    int64_t mTime = 0;
    KxPropertyValue::Float2 mFloat2;
    KxPropertyValue::Float3 mFloat3;
    KxVector4 mFloat4;
    KxPropertyValue::Float2 mEase;
    KxLine mLine;
    KxLineSegment mSegment;
    KxRay mRay;
    KxVector4 mPlane;
    KxSphere mSphere{};
    KxCapsule mCapsule{};
    KxAABB mAabb;
    KxOBB mObb;
    KxCapsule mCylinder{};
    KxTriangle mTriangle;
    KxPropertyValue::Float8 mCone;
    KxPropertyValue::Float8 mTorus;
    KxAABB mEllipsoid;
    KxRange mRange;
    KxPropertyValue::RangeF mRangeF;
    KxPropertyValue::RangeU16 mRangeU16;
    KxHermiteCurve mHermite{};
    KxPropertyValue::Segment4 mSegment4;
    KxPropertyValue::Segment4 mAabb4;
    KxOscillator mOscillator;
    uint64_t mVariable = 0;
    KxPropertyValue::Float2 mVector2;
    Matrix33 mMatrix33;
    KxRectXZ mRectXZ{};
    KxPropertyValue::Float8 mRect3d;
    KxPropertyValue::Rect3dCollision mRect3dCollision;
    KxPlaneXZ mPlaneXZ{};
    KxRayY mRayY{};
    KxPropertyValue::RangeF mPointF;
    KxPropertyValue::RangeF mSizeF;
    KxVector4 mRectF;
    int32_t mArray[4] = {};
    KxString mTexts[2];
    Part mPart;
    Part mParts[2];
    Tracked* mpNode = nullptr;
    KxObject* mpResource = nullptr;
    int32_t mLevel = 0;
    KxString mLabel;
    KxVector3 mDirection;
    Matrix33 mTransform;
    KxOscillator mWave;
    float mItems[kMaxItems] = {};
    uint32_t mItemCount = 0;
    KxObject* mChildren[kMaxItems] = {};
    uint32_t mChildCount = 0;
    int32_t mTransient = 0;
    int32_t mNoBinary = 0;

private:
    template <uint16_t Type, class T>
    void add(KxPropertyList* list, const char* name, T& field)
    {
        list->addProperty(P::member<Type>(this, name, field));
    }
};
QFS_TEST_RECORD(All, Tracked, 0, KxDTIFor<All>)

} // namespace qfs_test
