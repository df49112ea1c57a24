#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/ai/system/ai_pointer_buffer.h"
#include "engine/ai/system/ai_pool.h"
#include "engine/collision/collision_param.h"
#include "engine/math/primitives.h"

// Queued sight and reach tests: a line segment or a capsule, the collision
// parameters to use and whom to answer. update runs at most
// mOperatePacketCount requests a call, oldest first, through up to four
// pluggable checks per kind. Owns its packets.
class cAIOcclusionCheck : public cAIObject {
    KX_DTI_DECLARE(cAIOcclusionCheck)

public:
    static constexpr uint32_t kPacketNum = 32;
    static constexpr uint32_t kCheckNum = 4;
    enum Kind : uint32_t { KIND_SEGMENT = 0, KIND_CAPSULE = 1 };

    // The answer: something is in the way; the check ran at all.
    struct Result {
        bool mbHit;
        bool mbDone;
    };

    // Whom to answer: function(user, result, argument) when both are set.
    class Callback : public cAIObject {
        KX_DTI_DECLARE(Callback)

    public:
        using Function = void (*)(void* user, const Result& result, uintptr_t argument);

        Callback() = default;
        Callback(void* user, Function function, uintptr_t argument)
            : mpUser(user), mpFunction(function), mArgument(argument)
        {}
        Callback& operator=(const Callback& other);
        void call(const Result& result) const;

        void* mpUser = nullptr;
        Function mpFunction = nullptr;
        uintptr_t mArgument = 0;
    };

    // The collision parameters of a request.
    class Condition : public cAIObject {
        KX_DTI_DECLARE(Condition)

    public:
        sCollision::Param mParam;
    };

    // One queued request.
    class Packet : public cAIPoolObject {
        KX_DTI_DECLARE(Packet)

    public:
        uint32_t mKind = KIND_SEGMENT;
        KxLineSegment mSegment{};
        KxCapsule mCapsule{};
        Callback mCallback;
        Condition mCondition;
    };

    // A check: true when something is in the way of the shape.
    using LineCheck = bool (*)(void* object, const KxLineSegment& segment, const Packet& packet);
    using CapsuleCheck = bool (*)(void* object, const KxCapsule& capsule, const Packet& packet);

    // The collision world's segment and capsule queries with the packet's
    // parameters; no hit without a collision system.
    static bool defaultLineCheck(void* object, const KxLineSegment& segment, const Packet& packet);
    static bool defaultCapsuleCheck(void* object, const KxCapsule& capsule, const Packet& packet);

    // Installs the default line and capsule checks.
    cAIOcclusionCheck();
    // Answers every pending request as not done.
    ~cAIOcclusionCheck() override;
    cAIOcclusionCheck(const cAIOcclusionCheck&) = delete;
    cAIOcclusionCheck& operator=(const cAIOcclusionCheck&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Queue a request; with no packet or pending slot left the callback is
    // answered at once as not done.
    virtual void requestCapsule(const KxCapsule& capsule, const Condition& condition, const Callback& callback);
    virtual void requestSegment(const KxLineSegment& segment, const Condition& condition, const Callback& callback);

    // Appended while fewer than four (the default one included) are
    // installed; ignored after.
    void addLineCheck(void* object, LineCheck function);
    void addCapsuleCheck(void* object, CapsuleCheck function);
    // Runs up to mOperatePacketCount pending requests, oldest first.
    void update();
    // Every pending request answered as not done, in order.
    void reset();

    uint32_t getPendingNum() const { return mRayOperationBuffer.getCount(); }
    uint32_t getLineCheckNum() const { return mLineCheckNum; }
    uint32_t getCapsuleCheckNum() const { return mCapsuleCheckNum; }

    uint32_t mOperatePacketCount = kPacketNum;
    uint32_t mOperatePacketIndex = 0;

private:
    template <class Check>
    struct Entry {
        void* mpObject = nullptr;
        Check mpFunction = nullptr;
    };

    Packet* takePacket(const Condition& condition, const Callback& callback);
    void queue(Packet* packet);
    void run(Packet* packet);

    uint32_t mLineCheckNum = 0;
    Entry<LineCheck> mLineChecks[kCheckNum];
    uint32_t mCapsuleCheckNum = 0;
    Entry<CapsuleCheck> mCapsuleChecks[kCheckNum];
    cAIPointerBuffer mRayOperationBuffer;
    cAIPoolObjectServer mPacketPool;
};
