#include "engine/ai/path/ai_packet.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIPacket, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIPacketList, cAIObject, 0, 0)
KX_DTI_DEFINE(cAIPacketQueue, cAIObject, 0, 0)

void cAIPacket::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(mProperty);
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpNextPacket", mpNextPacket, KX_PROP_TRANSIENT));
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpPrevPacket", mpPrevPacket, KX_PROP_TRANSIENT));
}

void cAIPacketList::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mNumberOfPacket", mNumberOfPacket));
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpList", mpList));
}

cAIPacketQueue::~cAIPacketQueue()
{
    for (cAIPacket* packet = mpHead; packet;) {
        cAIPacket* next = packet->mpNextPacket;
        if (mbOwnPacket) {
            delete packet;
        } else {
            packet->mpNextPacket = nullptr;
            packet->mpPrevPacket = nullptr;
        }
        packet = next;
    }
    mpHead = mpTail = nullptr;
}
