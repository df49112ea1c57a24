#pragma once
#include <cstdint>

#include "engine/network/platform/net_object.h"

// The errors the player should see, ranked by priority: two slots, front
// first. A shown error stays at the front until popped; among errors not
// yet shown only the most urgent survives. One instance, owned by the
// network core and published while it lives.
class KxNetServiceError : public KxNetObject {
public:
    static constexpr uint32_t kSourceCount = 16;
    // Passed as source: an anonymous poster, reported with value -1.
    static constexpr uintptr_t kAnonymousSource = 1;

    KxNetServiceError();
    ~KxNetServiceError() override;

    // The published instance, or null.
    static KxNetServiceError* get();

    void addSource(const void* source);
    void removeSource(const void* source);
    void setSourceValue(const void* source, int32_t value);

    void post(int32_t priority, const KxNetError* record, const void* source);
    // The front error's priority (marking it shown) with its record and
    // source value; 0 when empty.
    int32_t peek(KxNetError* outRecord, int32_t* outValue);
    void pop();
    bool hasError();
    void clearLast();
    void setClassMask(int32_t mask);

private:
    struct Pending {
        bool mShown = false;
        int32_t mPriority = 0;
        KxNetError mRecord;
        int32_t mValue = -1;
    };
    struct Source {
        const void* mpObject = nullptr;
        int32_t mValue = -1;
    };

    // Class bit of an error number (bits 16-23: 0x00, 0x05, 0x09), 0 for none.
    static int32_t classOf(int32_t number);

    int32_t mClassMask = -1;
    Pending mPending[2];
    Source mSources[kSourceCount];
    KxNetError mLast;
};
