// Configuration items: sApp::Item and the application's item table.
#include "engine/framework/app_item.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/io/registry.h"
#include "engine/core/io/registry_profile.h"
#include "engine/core/property/property_list.h"
#include "platform/process.h"

KX_DTI_DEFINE_RECORD(sApp::Item, "sApp::Item", KxObject, 0, 0, KxDTI)

namespace {

struct GroupRow {
    const char* name;
    uint16_t bit;
};

// The order of loading, saving and menu building.
constexpr GroupRow kGroups[sApp::kGroupCount] = {
    {"GAME", sApp::GROUP_GAME}, {"GRAPHICS", sApp::GROUP_GRAPHICS}, {"DISPLAY", sApp::GROUP_DISPLAY},
    {"ETC", sApp::GROUP_ETC},   {"DEVELOP", sApp::GROUP_DEVELOP},   {"SOUNDS", sApp::GROUP_SOUNDS},
    {"CPU", sApp::GROUP_CPU},   {"JOYPAD", sApp::GROUP_JOYPAD},
};

bool equalNoCase(const char* a, const char* b)
{
    return a && b && KxRegistryProfile::equalNames(a, b);
}

// A decimal integer with optional sign at the start of the text, clamped to
// 32 bits; 0 when there is none.
int32_t leadingInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

} // namespace

// ---- sApp::Item ----

sApp::Item::Item(uint8_t kind, uint16_t group, const KxProperty& description, EnableFn enable)
    : mGroup(group), mKind(kind), mProperty(description), mpEnable(enable)
{
    // The description is a copy: it belongs to no list.
    mProperty.mpPrev = nullptr;
    mProperty.mpNext = nullptr;
    mProperty.mIndex = 0;
}

const char* sApp::Item::getEnumName() const
{
    const int32_t value = getIntValue();
    for (const EnumValue* row = mpTable; row && row->name; ++row)
        if (row->value == value)
            return row->name;
    return "Unknown";
}

void sApp::Item::getValueText(char (&buffer)[kValueTextSize]) const
{
    switch (mKind) {
        case KIND_ENUM:
            std::snprintf(buffer, kValueTextSize, "%s", getEnumName());
            return;
        case KIND_REAL:
            std::snprintf(buffer, kValueTextSize, "%f", static_cast<double>(getRealValue()));
            return;
        case KIND_INT:
            std::snprintf(buffer, kValueTextSize, "%d", getIntValue());
            return;
        case KIND_SWITCH:
            std::snprintf(buffer, kValueTextSize, "%s", getSwitchValue() ? "ON" : "OFF");
            return;
        default:
            buffer[0] = '\0';
            return;
    }
}

void sApp::Item::setValueText(const char* text)
{
    if (!text)
        return;
    switch (mKind) {
        case KIND_ENUM:
            for (const EnumValue* row = mpTable; row && row->name; ++row) {
                if (equalNoCase(row->name, text)) {
                    setIntValue(row->value);
                    return;
                }
            }
            return;
        case KIND_REAL:
            setRealValue(static_cast<float>(std::strtod(text, nullptr)));
            return;
        case KIND_INT:
            setIntValue(leadingInt(text));
            return;
        case KIND_SWITCH:
            if (equalNoCase(text, "ON") || equalNoCase(text, "TRUE"))
                setSwitchValue(true);
            else if (equalNoCase(text, "OFF") || equalNoCase(text, "FALSE"))
                setSwitchValue(false);
            else
                setSwitchValue(leadingInt(text) != 0);
            return;
        default:
            return;
    }
}

bool sApp::Item::isValidValue(int32_t value) const
{
    if (mpEnable && !mpEnable(mProperty.mpOwner))
        return false;
    switch (mKind) {
        case KIND_INT:
            return mIntMin <= value && value <= mIntMax;
        case KIND_ENUM: {
            bool listed = false;
            for (const EnumValue* row = mpTable; row && row->name && !listed; ++row)
                listed = row->value == value;
            if (!listed)
                return false;
            if (!mpAllowedMask)
                return true;
            // A value outside the mask's 32 bits can never be allowed by it.
            return value >= 0 && value < 32 && (mpAllowedMask(mProperty.mpOwner) >> value) & 1;
        }
        default:
            return true;
    }
}

void sApp::Item::setIntValue(int32_t value)
{
    if ((mKind == KIND_INT || mKind == KIND_ENUM) && isValidValue(value))
        mProperty.setAsInt(value);
}

void sApp::Item::setRealValue(float value)
{
    if (mKind != KIND_REAL || mProperty.mType != KxProperty::TYPE_F32)
        return;
    if (mpEnable && !mpEnable(mProperty.mpOwner))
        return;
    // Written so that a NaN fails.
    if (mRealMin <= value && value <= mRealMax)
        mProperty.setF32(value);
}

void sApp::Item::setSwitchValue(bool on)
{
    if (mKind != KIND_SWITCH)
        return;
    if (mpEnable && !mpEnable(mProperty.mpOwner))
        return;
    mProperty.setAsInt(on ? 1 : 0);
}

void sApp::Item::selectRow(uint32_t row)
{
    setIntValue(mpTable[row].value);
}

void sApp::Item::registerProperties(KxPropertyList* list)
{
    const char* name = getName();
    switch (mKind) {
        case KIND_SWITCH:
            list->addProperty(
                KxProperty::accessor<KxProperty::TYPE_BOOL, &Item::getSwitchValue, &Item::setSwitchValue>(this, name));
            return;
        case KIND_REAL:
            list->addProperty(
                KxProperty::accessor<KxProperty::TYPE_F32, &Item::getRealValue, &Item::setRealValue>(this, name));
            return;
        default:
            list->addProperty(
                KxProperty::accessor<KxProperty::TYPE_S32, &Item::getIntValue, &Item::setIntValue>(this, name));
            return;
    }
}

void sApp::Item::createMenuProperty(KxPropertyList* menu)
{
    if (mKind != KIND_ENUM) {
        registerProperties(menu);
        return;
    }
    menu->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CSTRING, &Item::getEnumName>(this, getName(), KX_PROP_READONLY));
    uint32_t row = 0;
    for (const EnumValue* entry = mpTable; entry && entry->name; ++entry, ++row)
        menu->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT32, entry->name,
                                                KxProperty::eventFunction<&Item::selectRow>(), row));
}

// ---- The application's item table ----

const char* sApp::getGroupName(uint32_t n)
{
    return n < kGroupCount ? kGroups[n].name : nullptr;
}

uint16_t sApp::getGroupBit(uint32_t n)
{
    return n < kGroupCount ? kGroups[n].bit : 0;
}

sApp::Item* sApp::addItem(uint8_t kind, uint16_t group, const KxProperty& description, EnableFn enable)
{
    if (mItemCount >= kMaxItems)
        return nullptr;
    Item* item = new Item(kind, group, description, enable);
    if (!item)
        return nullptr;
    mpItems[mItemCount++] = item;
    return item;
}

bool sApp::addSwitchItem(uint16_t group, const KxProperty& description, EnableFn enable)
{
    return addItem(Item::KIND_SWITCH, group, description, enable) != nullptr;
}

bool sApp::addEnumItem(uint16_t group, const KxProperty& description, const EnumValue* table, MaskFn allowedMask,
                       EnableFn enable)
{
    Item* item = addItem(Item::KIND_ENUM, group, description, enable);
    if (!item)
        return false;
    item->mpTable = table;
    item->mpAllowedMask = allowedMask;
    return true;
}

bool sApp::addRealItem(uint16_t group, const KxProperty& description, float minimum, float maximum, EnableFn enable)
{
    Item* item = addItem(Item::KIND_REAL, group, description, enable);
    if (!item)
        return false;
    item->mRealMin = minimum;
    item->mRealMax = maximum;
    return true;
}

bool sApp::addIntItem(uint16_t group, const KxProperty& description, int32_t minimum, int32_t maximum, EnableFn enable)
{
    Item* item = addItem(Item::KIND_INT, group, description, enable);
    if (!item)
        return false;
    item->mIntMin = minimum;
    item->mIntMax = maximum;
    return true;
}

int32_t sApp::findItem(const char* name, uint16_t groups) const
{
    for (uint32_t i = 0; i < mItemCount; ++i)
        if ((mpItems[i]->mGroup & groups) != 0 && equalNoCase(mpItems[i]->getName(), name))
            return static_cast<int32_t>(i);
    return -1;
}

void sApp::loadConfig(uint16_t groups)
{
    KxRegistry& registry = KxRegistry::getInstance();
    for (const GroupRow& group : kGroups) {
        if ((groups & group.bit) == 0)
            continue;
        for (uint32_t i = 0; i < mItemCount; ++i) {
            Item* item = mpItems[i];
            if ((item->mGroup & group.bit) == 0)
                continue;
            char text[Item::kValueTextSize];
            item->getValueText(text);
            item->setValueText(registry.getString(group.name, item->getName(), text).getText());
        }
    }
}

bool sApp::saveConfig()
{
    KxRegistry& registry = KxRegistry::getInstance();
    bool saved = true;
    for (const GroupRow& group : kGroups) {
        for (uint32_t i = 0; i < mItemCount && saved; ++i) {
            Item* item = mpItems[i];
            if ((item->mGroup & group.bit) == 0)
                continue;
            char text[Item::kValueTextSize];
            item->getValueText(text);
            saved = registry.setString(group.name, item->getName(), text);
        }
    }
    if (!saved)
        reportSettingsNotSaved();
    return saved;
}

void sApp::reportSettingsNotSaved()
{
    if (!mbSaveFailureReported) {
        mbSaveFailureReported = true;
        char path[KxFile::kMaxPath * 3];
        KxFile::toSystemPath(KxRegistry::getInstance().getPath(), path);
        char line[sizeof(path) + 96];
        std::snprintf(line, sizeof(line), "The settings could not be saved to \"%s\"; the file keeps what it held.\n",
                      path);
        platform::writeError(line);
    }
}

void sApp::deleteItems()
{
    for (uint32_t i = 0; i < mItemCount; ++i) {
        delete mpItems[i];
        mpItems[i] = nullptr;
    }
    mItemCount = 0;
}

void sApp::setGroupText(uint16_t groups, const char* text)
{
    for (uint32_t n = 0; n < kGroupCount; ++n)
        if (groups & kGroups[n].bit)
            std::snprintf(mGroupTexts[n], kGroupTextSize, "%s", text ? text : "");
}

const char* sApp::getGroupText(uint32_t groupIndex) const
{
    return groupIndex < kGroupCount ? mGroupTexts[groupIndex] : "";
}

void sApp::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    for (const GroupRow& group : kGroups)
        for (uint32_t i = 0; i < mItemCount; ++i)
            if (mpItems[i]->mGroup & group.bit)
                mpItems[i]->registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, "mLanguage", mLanguage));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_BOOL, &sApp::getBackgroundMove, &sApp::setBackgroundMove>(
        this, "mBackgroundMove"));
}

void sApp::createMenuProperty(KxPropertyList* menu)
{
    for (const GroupRow& group : kGroups)
        for (uint32_t i = 0; i < mItemCount; ++i)
            if (mpItems[i]->mGroup & group.bit)
                mpItems[i]->createMenuProperty(menu);
}
