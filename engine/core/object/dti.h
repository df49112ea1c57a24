#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

class KxObject;
class KxAllocator;

// The run-time type record of one class. Records are static objects built
// during static initialisation (parents always before their children, see
// KX_DTI_DEFINE); they form a tree under a nameless root and a 256-bucket
// table keyed by the low byte of the class id. Records live for the whole run.
class KxDTI {
public:
    enum : uint32_t { FLAG_ABSTRACT = 1, FLAG_HIDDEN = 2 };

    KxDTI(const char* name, KxDTI* parent, uint32_t size, uint32_t id, uint32_t flags, uint32_t allocatorIndex);
    // A value copy that denotes the same class (the same name text).
    KxDTI(const KxDTI& other);
    KxDTI& operator=(const KxDTI&) = delete;
    virtual ~KxDTI();

    // A new instance from the class's allocator, or null: null for records
    // that keep the base table (classes that cannot be created).
    virtual KxObject* createInstance() const;

    static KxDTI* findById(uint32_t id);
    // The start record when its name matches, else the first match in a
    // depth-first pre-order walk below it; null for a null name.
    static KxDTI* findByName(const char* name, KxDTI* start);
    static void sortAll();
    static void sortChildren(KxDTI* record);

    // The nameless root above KxObject's record.
    static KxDTI& root();

    const char* getName() const { return mName; }
    KxDTI* getParent() const { return mpParent; }
    KxDTI* getChild() const { return mpChild; }
    KxDTI* getNext() const { return mpNext; }
    KxDTI* getNextInBucket() const { return mpNextBucket; }
    uint32_t getID() const { return mId; }
    uint32_t getPacked() const { return mPacked; }
    uint32_t getSize() const { return (mPacked & 0x7FFFFF) << 2; }
    uint32_t getAllocatorIndex() const { return (mPacked >> 23) & 0x3F; }
    void setAllocatorIndex(uint32_t index);
    bool isAbstract() const { return (mPacked >> 29) & 1; }
    bool isHidden() const { return (mPacked >> 30) & 1; }
    // Same class: records share their name text.
    bool isSameClass(const KxDTI* other) const { return other && other->mName == mName; }
    // This class is base or derives from it.
    bool isKindOf(const KxDTI* base) const;

    // Marks a class family that no file may create (systems): the class and
    // every class below it. Set once, at static initialisation.
    void setNeverLoaded() { mbNeverLoaded = true; }
    // Whether a loader may create an instance because a file names the
    // class: not abstract and not below a class marked never loaded.
    bool isLoadable() const;

    // The allocator of the record's memory category.
    KxAllocator* getAllocator() const;

    // Class-level new and delete of registered classes.
    static void* allocInstance(const KxDTI& record, std::size_t size);
    static void freeInstance(const KxDTI& record, void* p);

private:
    struct RootTag {};
    explicit KxDTI(RootTag);

    const char* mName = nullptr;
    KxDTI* mpNext = nullptr;
    KxDTI* mpChild = nullptr;
    KxDTI* mpParent = nullptr;
    KxDTI* mpNextBucket = nullptr;
    uint32_t mPacked = 0;
    uint32_t mId = 0;
    bool mbNeverLoaded = false;
};

// The record table of a class that can be created: instances come from the
// class's allocator, aligned to 16, tagged with the class id.
template <class T>
class KxDTIFor : public KxDTI {
public:
    using KxDTI::KxDTI;

    KxObject* createInstance() const override
    {
        void* p = allocInstance(*this, getSize());
        if (!p)
            return nullptr;
        return ::new (p) T();
    }
};

// Inside a class body: the class's record, getDTI, and class-level new and
// delete through the allocator of the class's memory category. Delete on a
// virtual destructor finds the most derived class's operator, so memory goes
// back to the allocator it came from.
#define KX_DTI_DECLARE(Class)                                                                                          \
public:                                                                                                                \
    static KxDTI& DTI();                                                                                               \
    const KxDTI* getDTI() const override                                                                               \
    {                                                                                                                  \
        return &DTI();                                                                                                 \
    }                                                                                                                  \
    static void* operator new(std::size_t size) noexcept                                                               \
    {                                                                                                                  \
        return KxDTI::allocInstance(DTI(), size);                                                                      \
    }                                                                                                                  \
    static void* operator new(std::size_t, void* where) noexcept                                                       \
    {                                                                                                                  \
        return where;                                                                                                  \
    }                                                                                                                  \
    static void operator delete(void* p)                                                                               \
    {                                                                                                                  \
        KxDTI::freeInstance(DTI(), p);                                                                                 \
    }                                                                                                                  \
    static void operator delete(void*, void*) noexcept {}                                                              \
                                                                                                                       \
private:

#define KX_DTI_CONCAT2(a, b) a##b
#define KX_DTI_CONCAT(a, b) KX_DTI_CONCAT2(a, b)

// In one source file: builds the record at static initialisation. The
// parent's record is built first because the child's asks for it.
// RecordType is KxDTIFor<Class> for classes that can be created, KxDTI for
// those that cannot.
#define KX_DTI_DEFINE_RECORD(Class, NameText, Parent, Id, Flags, RecordType)                                           \
    KxDTI& Class::DTI()                                                                                                \
    {                                                                                                                  \
        static RecordType record(NameText, &Parent::DTI(), sizeof(Class), Id, Flags, 0);                               \
        return record;                                                                                                 \
    }                                                                                                                  \
    [[maybe_unused]] static const KxDTI& KX_DTI_CONCAT(kxDtiRegistration_, __LINE__) = Class::DTI();

#define KX_DTI_DEFINE(Class, Parent, Id, Flags) KX_DTI_DEFINE_RECORD(Class, #Class, Parent, Id, Flags, KxDTIFor<Class>)

#define KX_DTI_DEFINE_ABSTRACT(Class, Parent, Id, Flags) KX_DTI_DEFINE_RECORD(Class, #Class, Parent, Id, Flags, KxDTI)
