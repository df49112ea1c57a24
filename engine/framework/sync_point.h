#pragma once
#include <cstdint>

#include "engine/framework/job_list.h"
#include "engine/framework/system.h"

// Rings of deferred calls, one per numbered point of the frame: 0 in the
// main system's frame timer, 1-3 in the unit system's move passes, 4 in its
// draw and 5 at the renderer's frame start. When the frame reaches a point
// (cSyncPointScope), the calls queued for it run in order, a member call
// only while its object is still valid. The game's main system creates the
// one instance and sets mpInstance; the rings have no lock of their own and
// run on the thread that reaches the point.
class sSyncPoint : public cSystem {
    KX_DTI_DECLARE(sSyncPoint)

public:
    static constexpr int32_t kPointCount = 6;

    // The call of one entry; object is null for a plain function.
    using Call = void (*)(KxObject* object, uintptr_t argument);

    // One point's ring: its part of the pool and the two positions.
    class syncPointElement : public KxObject {
        KX_DTI_DECLARE(syncPointElement)

    public:
        void registerProperties(KxPropertyList* list) override;

        struct Entry {
            KxObject* mpObject;
            Call mpCall;
            uintptr_t mArgument;
        };

        Entry* mpPool = nullptr;
        uint32_t mCallbackWPtr = 0;
        uint32_t mCallbackRPtr = 0;
    };

    sSyncPoint();
    ~sSyncPoint() override;

    void registerProperties(KxPropertyList* list) override;

    // Takes the largest power of two of entries that fits in bytes, split
    // evenly between the points, all empty. False for 0 bytes or when the
    // memory cannot be had (the system then holds no pool).
    bool createPool(uint32_t bytes);
    // Runs point's queued calls, oldest first, and empties its ring. A
    // point outside 0-5 does nothing.
    void run(int32_t point);

    // Queue object->Fn(argument) or Fn(argument) at point. False when the
    // point is out of range or its ring is full.
    template <auto Fn, class C, class A>
    bool queue(int32_t point, C* object, A argument)
    {
        using Info = kx_property_detail::MemberFn<decltype(Fn)>;
        static_assert(std::is_base_of_v<KxObject, C> && std::is_base_of_v<typename Info::Class, C> && Info::kArity == 1,
                      "the function is a member of the object's class taking one argument");
        return queueCall(point, static_cast<typename Info::Class*>(object), &memberCall<Fn, typename Info::Class>,
                         nJobWord::toWord(argument));
    }
    template <auto Fn, class A>
    bool queue(int32_t point, A argument)
    {
        return queueCall(point, nullptr, &plainCall<Fn>, nJobWord::toWord(argument));
    }

    // The point running now, -1 before the first.
    int32_t getCurrentPoint() const { return mCurrentPoint; }
    uint32_t getPoolSize() const { return mPoolSize; }
    uint32_t getEntriesPerPoint() const { return mEntriesPerPoint; }

    static sSyncPoint* mpInstance;

private:
    // Keyed by the class too (see kx_property_detail::OwnerOf).
    template <auto Fn, class Owner>
    static void memberCall(KxObject* object, uintptr_t argument)
    {
        using Info = kx_property_detail::MemberFn<decltype(Fn)>;
        (static_cast<typename Info::Class*>(object)->*Fn)(nJobWord::fromWord<typename Info::template Arg<0>>(argument));
    }
    template <auto Fn>
    static void plainCall(KxObject*, uintptr_t argument)
    {
        Fn(nJobWord::fromWord<typename nJobWord::PlainFn<decltype(Fn)>::Arg>(argument));
    }

    bool queueCall(int32_t point, KxObject* object, Call call, uintptr_t argument);
    void releasePool();

    int32_t mCurrentPoint = -1;
    syncPointElement mCallbackInfo[kPointCount];
    uint32_t mPoolSize = 0;
    uint32_t mEntriesPerPoint = 0;
    syncPointElement::Entry* mpPool = nullptr;
};

// Marks a sync point in a scope: runs the point when the sync-point system
// exists. Its end does nothing.
class cSyncPointScope {
public:
    explicit cSyncPointScope(int32_t point);
};
