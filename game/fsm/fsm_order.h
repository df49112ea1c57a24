#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// The scenario orders' base. So far a least form: the order manager's 1024
// local flags, which flag arguments of the order type address. Main thread
// only.
class cFSMOrder : public KxObject {
    KX_DTI_DECLARE(cFSMOrder)

public:
    static constexpr uint32_t kFlagCount = 1024;

    cFSMOrder() = default;
    ~cFSMOrder() override = default;

    // A bit of 1024 or more tests false and is never changed.
    static bool checkFlag(uint32_t bit);
    static void setFlag(uint32_t bit, bool value);
    static void clearFlags();
};
