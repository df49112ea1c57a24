#include "engine/ai/system/ai_enum.h"

#include <cstring>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nAI::EnumObject, "nAI::EnumObject", KxObject, 0, 0, KxDTIFor<nAI::EnumObject>)
KX_DTI_DEFINE_RECORD(nAI::EnumProp, "nAI::EnumProp", KxObject, 0, 0, KxDTIFor<nAI::EnumProp>)
KX_DTI_DEFINE_RECORD(nAI::LocalPropertyList, "nAI::LocalPropertyList", KxObject, 0, 0, KxDTIFor<nAI::LocalPropertyList>)
KX_DTI_DEFINE(cAIDEnum, cAIObject, 0, 0)

namespace nAI {

const EnumObject::Row* EnumObject::getTable(uint32_t* outCount)
{
    *outCount = 0;
    return nullptr;
}

int32_t EnumObject::findValue(const char* name)
{
    uint32_t count = 0;
    const Row* table = getTable(&count);
    if (!table || !name)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].name && std::strcmp(table[i].name, name) == 0)
            return table[i].value;
    return 0;
}

EnumProp& EnumProp::operator=(const EnumProp& other)
{
    if (this == &other)
        return *this;
    mValue = other.mValue;
    if (!(mName == other.mName))
        mName = other.mName;
    if (!(mEnumName == other.mEnumName))
        mEnumName = other.mEnumName;
    return *this;
}

void EnumProp::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mValue", mValue, KX_PROP_TRANSIENT));
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mEnumName", mEnumName));
}

void EnumProp::resolve()
{
    mValue = 0;
    if (mEnumName.isEmpty())
        return;
    KxDTI* type = KxDTI::findByName(mEnumName.getText(), &KxDTI::root());
    if (!type || !type->isKindOf(&EnumObject::DTI()))
        return;
    KxObject* instance = type->createInstance();
    if (!instance)
        return;
    mValue = static_cast<EnumObject*>(instance)->findValue(mName.getText());
    delete instance;
}

LocalPropertyList::~LocalPropertyList()
{
    freeArray(DTI(), mpArray);
    mpArray = nullptr;
    mNum = 0;
}

} // namespace nAI

void cAIDEnum::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mElementName", mElementName));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mId", mId));
}
