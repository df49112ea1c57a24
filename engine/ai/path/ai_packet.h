#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"
#include "engine/core/base/string.h"
#include "engine/core/property/property.h"

// A reflected data holder made only from data (through its type record):
// a name and one property descriptor, chained to its neighbours.
class cAIPacket : public cAIObject {
    KX_DTI_DECLARE(cAIPacket)

public:
    cAIPacket() : mName("none") {}
    ~cAIPacket() override = default;

    void registerProperties(KxPropertyList* list) override;

    cAIPacket* mpNextPacket = nullptr;
    cAIPacket* mpPrevPacket = nullptr;
    KxString mName;
    KxProperty mProperty;
};

// Up to 32 packets, the first mNumberOfPacket of them meaningful.
class cAIPacketList : public cAIObject {
    KX_DTI_DECLARE(cAIPacketList)

public:
    static constexpr uint32_t kCapacity = 32;

    void registerProperties(KxPropertyList* list) override;

    uint32_t mNumberOfPacket = 0;
    cAIPacket* mpList[kCapacity] = {};
};

// A chain of packets from head to tail through their next links; deletes
// them at its end when it owns them, else only unlinks them.
class cAIPacketQueue : public cAIObject {
    KX_DTI_DECLARE(cAIPacketQueue)

public:
    cAIPacketQueue() = default;
    ~cAIPacketQueue() override;
    cAIPacketQueue(const cAIPacketQueue&) = delete;
    cAIPacketQueue& operator=(const cAIPacketQueue&) = delete;

    cAIPacket* mpHead = nullptr;
    cAIPacket* mpTail = nullptr;
    uint8_t mbOwnPacket = 0;
};
