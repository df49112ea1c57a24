#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/io/registry.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/pad.h"

KX_DTI_DEFINE_RECORD(sPad::Map, "sPad::Map", KxObject, 0, 0, KxDTIFor<sPad::Map>)

namespace {

using Map = sPad::Map;

// Slot values by their configuration names.
constexpr uint8_t B(uint8_t n)
{
    return uint8_t(Map::kButtonFirst + n);
}
constexpr uint8_t POV = Map::kHat;
constexpr uint8_t AX = Map::kAxisX, AY = Map::kAxisY, AZ = Map::kAxisZ, ARX = Map::kAxisRX, ARY = Map::kAxisRY,
                  ARZ = Map::kAxisRZ;
constexpr uint8_t neg(uint8_t v)
{
    return uint8_t(v | Map::kNegate);
}

// The 45 value names of the "JOYPAD" items.
const sApp::EnumValue kValueNames[] = {
    {"0", B(0)},     {"1", B(1)},       {"2", B(2)},       {"3", B(3)},        {"4", B(4)},     {"5", B(5)},
    {"6", B(6)},     {"7", B(7)},       {"8", B(8)},       {"9", B(9)},        {"10", B(10)},   {"11", B(11)},
    {"12", B(12)},   {"13", B(13)},     {"14", B(14)},     {"15", B(15)},      {"16", B(16)},   {"17", B(17)},
    {"18", B(18)},   {"19", B(19)},     {"20", B(20)},     {"21", B(21)},      {"22", B(22)},   {"23", B(23)},
    {"24", B(24)},   {"25", B(25)},     {"26", B(26)},     {"27", B(27)},      {"28", B(28)},   {"29", B(29)},
    {"30", B(30)},   {"31", B(31)},     {"POV", POV},      {"X", AX},          {"Y", AY},       {"Z", AZ},
    {"RX", ARX},     {"RY", ARY},       {"RZ", ARZ},       {"-POV", neg(POV)}, {"-X", neg(AX)}, {"-Y", neg(AY)},
    {"-Z", neg(AZ)}, {"-RX", neg(ARX)}, {"-RY", neg(ARY)}, {"-RZ", neg(ARZ)},  {nullptr, 0},
};

// Slot property names and "JOYPAD" keys of slots 0-19.
constexpr const char* kSlotNames[sPad::kMapSlots] = {
    "Rdown",    "Rright", "Rleft",    "Rup",      "Lleft",  "Lright", "Lup",    "Ldown",
    "Start",    "Select", "L2/LT",    "L1/LB",    "R2/RT",  "R1/RB",  "L3/LS",  "AnalogLy",
    "AnalogLx", "R3/RS",  "AnalogRy", "AnalogRx", "PAD_20", "PAD_21", "PAD_22", "PAD_23",
    "PAD_24",   "PAD_25", "PAD_26",   "PAD_27",   "PAD_28", "PAD_29", "PAD_30", "PAD_31",
};
constexpr const char* kItemKeys[20] = {
    "A",  "B",  "X",  "Y",  "LEFT",        "RIGHT",       "UP",          "DOWN",        "START",       "BACK",
    "LT", "LB", "RT", "RB", "LSTICK_PUSH", "LSTICK_VERT", "LSTICK_HORZ", "RSTICK_PUSH", "RSTICK_VERT", "RSTICK_HORZ",
};

// The hat direction of the slots that have one.
enum Direction { DIR_NONE = -1, DIR_UP, DIR_RIGHT, DIR_DOWN, DIR_LEFT };

Direction directionOf(uint32_t slot)
{
    switch (slot) {
        case Map::MAP_A:
        case Map::MAP_DOWN:
            return DIR_DOWN;
        case Map::MAP_B:
        case Map::MAP_RIGHT:
            return DIR_RIGHT;
        case Map::MAP_X:
        case Map::MAP_LEFT:
            return DIR_LEFT;
        case Map::MAP_Y:
        case Map::MAP_UP:
            return DIR_UP;
        default:
            return DIR_NONE;
    }
}

bool hatIn(int32_t h, int direction)
{
    switch (direction) {
        case DIR_UP:
            return h < 9000 || h > 27000;
        case DIR_RIGHT:
            return h >= 1 && h <= 17999;
        case DIR_DOWN:
            return h >= 9001 && h <= 26999;
        case DIR_LEFT:
            return h >= 18001 && h <= 35999;
        default:
            return false;
    }
}

int32_t negate(int32_t v)
{
    return int32_t(0u - uint32_t(v));
}

} // namespace

// ---- sPad::Map ----

Map::Map()
{
    mState.setHat(0, -1);
}

void Map::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    for (uint32_t slot = 0; slot < kMapSlots; ++slot)
        list->addProperty(P::initMember(this, P::TYPE_U8, kSlotNames[slot], &mSlot[slot]));
    list->addProperty(P::member<P::TYPE_U32>(this, "TriggerType", mTriggerType));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "PS4Pad", P::eventFunction<&Map::setPS4Pad>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "PS2Pad", P::eventFunction<&Map::setPS2Pad>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "PS2Pad2", P::eventFunction<&Map::setPS2Pad2>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "XboxPad", P::eventFunction<&Map::setXboxPad>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "X360Pad", P::eventFunction<&Map::setX360Pad>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Elecom", P::eventFunction<&Map::setElecom>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Nyko", P::eventFunction<&Map::setNyko>()));
}

int32_t Map::getAxis(uint8_t value, uint32_t component) const
{
    if ((value & ~kNegate) == kHat) {
        const int32_t h = mState.getHat(0);
        if (h < 0)
            return 0;
        const float a = float(h) * (1.0f / 36000.0f) * 3.14159265358979f * 2.0f;
        float r = 0.0f;
        switch (component) {
            case COMP_UP:
                r = std::cos(a) * 32767.0f;
                break;
            case COMP_RIGHT:
                r = std::sin(a) * 32767.0f;
                break;
            case COMP_DOWN:
                r = std::cos(a) * -32767.0f;
                break;
            default:
                r = std::sin(a) * -32767.0f;
                break;
        }
        const int32_t v = int32_t(r);
        return (value & kNegate) ? -v : v;
    }
    if (value <= 28 && value % 4 == 0)
        return mState.getAxis(value);
    if (value >= 128 && value <= 156 && value % 4 == 0)
        return negate(mState.getAxis(uint32_t(value - 128)));
    return 0;
}

bool Map::isPressed(uint32_t slot) const
{
    const uint8_t v = mSlot[slot];
    if (v >= kButtonFirst && v <= kButtonLast)
        return mState.getButton(uint32_t(v - kButtonFirst)) > 32;
    const Direction direction = directionOf(slot);
    if (direction == DIR_NONE)
        return false;
    const int32_t h = mState.getHat(0);
    if (h < 0)
        return false;
    if (v == kHat)
        return hatIn(h, direction);
    if (v == (kHat | kNegate))
        return hatIn(h, (direction + 2) % 4);
    return false;
}

void Map::applyPreset(const uint8_t (&slots)[20], uint32_t triggerType)
{
    for (uint32_t slot = 0; slot < 20; ++slot)
        mSlot[slot] = slots[slot];
    for (uint32_t slot = 20; slot < kMapSlots; ++slot)
        mSlot[slot] = B(uint8_t(slot));
    mTriggerType = triggerType;
}

// Slot order: A B X Y LEFT RIGHT UP DOWN START BACK LT LB RT RB LSTICK_PUSH
// LSTICK_VERT LSTICK_HORZ RSTICK_PUSH RSTICK_VERT RSTICK_HORZ.
void Map::setPS4Pad()
{
    applyPreset(
        {B(1), B(2), B(0), B(3), POV, POV, POV, POV, B(9), B(8), B(6), B(4), B(7), B(5), B(10), AY, AX, B(11), ARZ, AZ},
        0);
}

void Map::setPS2Pad()
{
    applyPreset({B(2), B(1), B(3), B(0), B(15), B(13), B(12), B(14), B(9), B(8),
                 B(4), B(6), B(5), B(7), B(10), AY,    AX,    B(11), AZ,   ARZ},
                0);
}

void Map::setPS2Pad2()
{
    applyPreset(
        {B(2), B(1), B(3), B(0), POV, POV, POV, POV, B(8), B(9), B(4), B(6), B(5), B(7), B(10), AY, AX, B(11), ARZ, AZ},
        0);
}

void Map::setXboxPad()
{
    applyPreset(
        {B(0), B(1), B(2), B(3), POV, POV, POV, POV, B(8), B(9), AZ, B(5), ARZ, B(4), B(6), AY, AX, B(7), ARY, ARX}, 1);
}

void Map::setX360Pad()
{
    applyPreset({B(0), B(1), B(2),    B(3), POV,  POV, POV, POV,  B(7),     B(6),
                 AZ,   B(4), neg(AZ), B(5), B(8), AY,  AX,  B(9), neg(ARY), neg(ARX)},
                1);
}

void Map::setElecom()
{
    applyPreset(
        {B(2), B(3), B(0), B(1), POV, POV, POV, POV, B(11), B(10), B(4), B(6), B(5), B(7), B(8), AY, AX, B(9), ARZ, AZ},
        0);
}

void Map::setNyko()
{
    applyPreset(
        {B(0), B(1), B(2), B(3), POV, POV, POV, POV, B(9), B(8), B(6), B(4), B(7), B(5), B(11), AY, AX, B(12), AZ, ARZ},
        0);
}

// ---- Conversions ----

void sPad::Pad::readXInput(const platform::PadState& state, int32_t elapsed)
{
    mLx = state.thumbLX;
    mLy = state.thumbLY;
    mRx = state.thumbRX;
    mRy = state.thumbRY;
    mLz = state.leftTrigger;
    mRz = state.rightTrigger;
    // The mapped pad's button bits are the low word of the engine's, the
    // triggers' bits left free.
    uint32_t on = state.buttons & 0xF3FFu;
    if (mLz > mTriggerFree)
        on |= BUTTON_L2;
    if (mRz > mTriggerFree)
        on |= BUTTON_R2;
    const int32_t d = mAnalogFree;
    if (mLy > d)
        on |= BUTTON_LSTICK_UP;
    if (mLy < -d)
        on |= BUTTON_LSTICK_DOWN;
    if (mLx < -d)
        on |= BUTTON_LSTICK_LEFT;
    if (mLx > d)
        on |= BUTTON_LSTICK_RIGHT;
    if (mRy > d)
        on |= BUTTON_RSTICK_UP;
    if (mRy < -d)
        on |= BUTTON_RSTICK_DOWN;
    if (mRx < -d)
        on |= BUTTON_RSTICK_LEFT;
    if (mRx > d)
        on |= BUTTON_RSTICK_RIGHT;
    setButtons(on, elapsed);
}

void sPad::Pad::readDirectInput(int32_t elapsed)
{
    const Map& map = mMap;
    uint32_t on = 0;
    static constexpr std::pair<uint32_t, uint32_t> kDigital[] = {
        {Map::MAP_Y, BUTTON_RUP},          {Map::MAP_B, BUTTON_RRIGHT},    {Map::MAP_A, BUTTON_RDOWN},
        {Map::MAP_X, BUTTON_RLEFT},        {Map::MAP_LB, BUTTON_L1},       {Map::MAP_RB, BUTTON_R1},
        {Map::MAP_BACK, BUTTON_SELECT},    {Map::MAP_START, BUTTON_START}, {Map::MAP_LSTICK_PUSH, BUTTON_L3},
        {Map::MAP_RSTICK_PUSH, BUTTON_R3}, {Map::MAP_UP, BUTTON_LUP},      {Map::MAP_RIGHT, BUTTON_LRIGHT},
        {Map::MAP_DOWN, BUTTON_LDOWN},     {Map::MAP_LEFT, BUTTON_LLEFT},
    };
    for (const auto& [slot, bit] : kDigital) {
        if (map.isPressed(slot))
            on |= bit;
    }

    if (map.mTriggerType == 0) {
        mLz = map.isPressed(Map::MAP_LT) ? 255 : 0;
        mRz = map.isPressed(Map::MAP_RT) ? 255 : 0;
        if (mLz)
            on |= BUTTON_L2;
        if (mRz)
            on |= BUTTON_R2;
    } else {
        mLz = uint8_t((int64_t(map.getAxis(map.mSlot[Map::MAP_LT], Map::COMP_UP)) + 32768) * 255 / 65535);
        mRz = uint8_t((int64_t(map.getAxis(map.mSlot[Map::MAP_RT], Map::COMP_UP)) + 32768) * 255 / 65535);
    }

    const int32_t lx = map.getAxis(map.mSlot[Map::MAP_LSTICK_HORZ], Map::COMP_RIGHT);
    const int32_t ly = map.getAxis(map.mSlot[Map::MAP_LSTICK_VERT], Map::COMP_DOWN);
    const int32_t rx = map.getAxis(map.mSlot[Map::MAP_RSTICK_HORZ], Map::COMP_RIGHT);
    const int32_t ry = map.getAxis(map.mSlot[Map::MAP_RSTICK_VERT], Map::COMP_DOWN);
    // Raw Y axes grow downwards; the pad's grow upwards.
    mLx = lx;
    mLy = negate(ly);
    mRx = rx;
    mRy = negate(ry);

    if (mLz > mTriggerFree)
        on |= BUTTON_L2;
    if (mRz > mTriggerFree)
        on |= BUTTON_R2;

    const int32_t p = mPressFree;
    static constexpr std::pair<uint32_t, uint32_t> kPressUp[] = {
        {Map::MAP_BACK, BUTTON_SELECT}, {Map::MAP_START, BUTTON_START},    {Map::MAP_LB, BUTTON_L1},
        {Map::MAP_RB, BUTTON_R1},       {Map::MAP_LSTICK_PUSH, BUTTON_L3}, {Map::MAP_RSTICK_PUSH, BUTTON_R3},
    };
    for (const auto& [slot, bit] : kPressUp) {
        if (map.getAxis(map.mSlot[slot], Map::COMP_UP) > p)
            on |= bit;
    }
    struct Directed {
        uint32_t slot;
        uint32_t component;
        uint32_t bit;
    };
    static constexpr Directed kFace[] = {
        {Map::MAP_Y, Map::COMP_UP, BUTTON_RUP},
        {Map::MAP_B, Map::COMP_RIGHT, BUTTON_RRIGHT},
        {Map::MAP_A, Map::COMP_DOWN, BUTTON_RDOWN},
        {Map::MAP_X, Map::COMP_LEFT, BUTTON_RLEFT},
    };
    for (const Directed& d : kFace) {
        if (map.getAxis(map.mSlot[d.slot], d.component) > p)
            on |= d.bit;
    }
    const int32_t c = mAnalogCrossFree;
    static constexpr Directed kCross[] = {
        {Map::MAP_UP, Map::COMP_UP, BUTTON_LUP},
        {Map::MAP_RIGHT, Map::COMP_RIGHT, BUTTON_LRIGHT},
        {Map::MAP_DOWN, Map::COMP_DOWN, BUTTON_LDOWN},
        {Map::MAP_LEFT, Map::COMP_LEFT, BUTTON_LLEFT},
    };
    for (const Directed& d : kCross) {
        if (map.getAxis(map.mSlot[d.slot], d.component) > c)
            on |= d.bit;
    }

    const int32_t d = mAnalogFree;
    if (lx > d)
        on |= BUTTON_LSTICK_RIGHT;
    if (lx < -d)
        on |= BUTTON_LSTICK_LEFT;
    if (ly < -d)
        on |= BUTTON_LSTICK_UP;
    if (ly > d)
        on |= BUTTON_LSTICK_DOWN;
    if (rx > d)
        on |= BUTTON_RSTICK_RIGHT;
    if (rx < -d)
        on |= BUTTON_RSTICK_LEFT;
    if (ry < -d)
        on |= BUTTON_RSTICK_UP;
    if (ry > d)
        on |= BUTTON_RSTICK_DOWN;

    for (uint32_t slot = Map::MAP_EXTRA_FIRST; slot <= Map::MAP_EXTRA_LAST; ++slot) {
        if (map.isPressed(slot))
            on |= 1u << (slot + 5);
    }
    setButtons(on, elapsed);
}

// ---- Raw controllers ----

bool sPad::attachDirectInput(Pad& pad)
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (!devices)
        return false;
    platform::JoystickInfo found[platform::InputDevices::kMaxJoysticks];
    uint32_t count = devices->enumJoysticks(true, found, platform::InputDevices::kMaxJoysticks);
    for (uint32_t i = 0; i < count; ++i)
        enumDeviceCallback(found[i], pad);
    const platform::JoystickInfo* bound = nullptr;
    for (uint32_t i = 0; i < count && pad.mKind == KIND_RAW; ++i) {
        if (std::memcmp(found[i].guid, mDevice[pad.mSocketNo].guid, 16) == 0)
            bound = &found[i];
    }
    if (pad.mKind != KIND_RAW) {
        count = devices->enumJoysticks(false, found, platform::InputDevices::kMaxJoysticks);
        for (uint32_t i = 0; i < count; ++i)
            enumDeviceCallback(found[i], pad);
        for (uint32_t i = 0; i < count && pad.mKind == KIND_RAW; ++i) {
            if (std::memcmp(found[i].guid, mDevice[pad.mSocketNo].guid, 16) == 0)
                bound = &found[i];
        }
    }
    if (pad.mKind != KIND_RAW || pad.mRno)
        return false;

    if (sApp* app = sApp::mpInstance) {
        const char* name = bound ? bound->productName : "";
        app->setGroupText(sApp::GROUP_JOYPAD, name);
        KxRegistry& registry = KxRegistry::getInstance();
        const KxString stored = registry.getString("JOYPAD", "ProductName", "");
        if (std::strcmp(stored.getText(), name) != 0) {
            registry.setString("JOYPAD", "ProductName", name);
            mbProductNameChanged = true;
        }
    }
    return true;
}

void sPad::enumDeviceCallback(const platform::JoystickInfo& info, Pad& pad)
{
    // Mapped pads never appear among the raw controllers, so the device
    // layer has already left out what the other path serves.
    for (const Device& device : mDevice) {
        if (device.handle && std::memcmp(device.guid, info.guid, 16) == 0)
            return;
    }
    if (pad.mKind == KIND_RAW || pad.mSocketNo >= kPadNum || mDevice[pad.mSocketNo].handle)
        return;
    platform::InputDevices* devices = platform::getInputDevices();
    const uint32_t handle = devices ? devices->openJoystick(info.guid) : 0;
    if (!handle)
        return;
    mDevice[pad.mSocketNo].handle = handle;
    std::memcpy(mDevice[pad.mSocketNo].guid, info.guid, 16);
    pad.mKind = KIND_RAW;
    pad.mRno = 0;
}

void sPad::releaseDevice(uint32_t slot)
{
    if (slot >= kPadNum || !mDevice[slot].handle)
        return;
    if (platform::InputDevices* devices = platform::getInputDevices())
        devices->closeJoystick(mDevice[slot].handle);
    mDevice[slot] = Device{};
}

// ---- "JOYPAD" items ----

uint8_t sPad::getMapSlot(uint32_t slot) const
{
    return slot < kMapSlots ? mPad[0].mMap.mSlot[slot] : 0;
}

void sPad::setMapSlot(uint32_t slot, uint8_t value)
{
    if (slot < kMapSlots)
        mPad[0].mMap.mSlot[slot] = value;
}

void sPad::registerItems()
{
    for (uint32_t slot = 0; slot < 20; ++slot) {
        const KxProperty description =
            KxProperty::initMember(this, KxProperty::TYPE_U8, kItemKeys[slot], &mPad[0].mMap.mSlot[slot]);
        sApp::mpInstance->addEnumItem(sApp::GROUP_JOYPAD, description, kValueNames, nullptr, nullptr);
    }
}
