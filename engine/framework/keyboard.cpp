#include "engine/framework/keyboard.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/input_edges.h"
#include "engine/framework/main_system.h"
#include "platform/input/input_devices.h"

KX_DTI_DEFINE(sKeyboard, cSystem, 0, 0)

sKeyboard* sKeyboard::mpInstance = nullptr;
std::mutex sKeyboard::msInstanceLock;

namespace {

// Scan code to virtual key (Japanese layout).
struct KeyPair {
    uint8_t scanCode;
    uint8_t virtualKey;
};
constexpr KeyPair kKeyPairs[] = {
    {0x01, 0x1B}, {0x02, 0x31}, {0x03, 0x32}, {0x04, 0x33}, {0x05, 0x34}, {0x06, 0x35}, {0x07, 0x36}, {0x08, 0x37},
    {0x09, 0x38}, {0x0A, 0x39}, {0x0B, 0x30}, {0x0C, 0xBD}, {0x0E, 0x08}, {0x0F, 0x09}, {0x10, 0x51}, {0x11, 0x57},
    {0x12, 0x45}, {0x13, 0x52}, {0x14, 0x54}, {0x15, 0x59}, {0x16, 0x55}, {0x17, 0x49}, {0x18, 0x4F}, {0x19, 0x50},
    {0x1A, 0xDB}, {0x1B, 0xDD}, {0x1C, 0x0D}, {0x1D, 0xA2}, {0x1E, 0x41}, {0x1F, 0x53}, {0x20, 0x44}, {0x21, 0x46},
    {0x22, 0x47}, {0x23, 0x48}, {0x24, 0x4A}, {0x25, 0x4B}, {0x26, 0x4C}, {0x27, 0xBB}, {0x2A, 0xA0}, {0x2B, 0xE2},
    {0x2C, 0x5A}, {0x2D, 0x58}, {0x2E, 0x43}, {0x2F, 0x56}, {0x30, 0x42}, {0x31, 0x4E}, {0x32, 0x4D}, {0x33, 0xBC},
    {0x34, 0xBE}, {0x35, 0xBF}, {0x36, 0xA1}, {0x37, 0x6A}, {0x38, 0xA4}, {0x39, 0x20}, {0x3A, 0x14}, {0x3B, 0x70},
    {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78},
    {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91}, {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x4A, 0x6D}, {0x4B, 0x64},
    {0x4C, 0x65}, {0x4D, 0x66}, {0x4E, 0x6B}, {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x52, 0x60}, {0x53, 0x6E},
    {0x56, 0xE2}, {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x65, 0x7D}, {0x66, 0x7E}, {0x70, 0x15}, {0x79, 0x1C},
    {0x7B, 0x1D}, {0x7D, 0xDC}, {0x90, 0xDE}, {0x91, 0xC0}, {0x92, 0xBA}, {0x9C, 0x0D}, {0x9D, 0xA3}, {0xB3, 0xBC},
    {0xB5, 0x6F}, {0xB7, 0x2C}, {0xB8, 0xA5}, {0xC5, 0x13}, {0xC7, 0x24}, {0xC8, 0x26}, {0xC9, 0x21}, {0xCB, 0x25},
    {0xCD, 0x27}, {0xCF, 0x23}, {0xD0, 0x28}, {0xD1, 0x22}, {0xD2, 0x2D}, {0xD3, 0x2E}, {0xDB, 0x5B}, {0xDC, 0x5C},
    {0xDD, 0x5D}, {0xDF, 0x5F},
};
static_assert(std::size(kKeyPairs) == 114);

// The virtual keys of the mouse buttons, read from the asynchronous state
// beside the device's keys: left, right, middle, x1, x2.
constexpr uint8_t kMouseKeys[] = {0x01, 0x02, 0x04, 0x05, 0x06};

// Held now, or pressed since the previous query.
constexpr uint16_t kAsyncDown = 0x8001;

void setKey(uint32_t (&set)[sKeyboard::kWords], uint32_t key)
{
    set[key >> 5] |= 1u << (key & 31);
}

bool hasKey(const uint32_t (&set)[sKeyboard::kWords], uint32_t key)
{
    return (set[key >> 5] >> (key & 31)) & 1;
}

} // namespace

sKeyboard::sKeyboard()
{
    for (const KeyPair& pair : kKeyPairs)
        mTable[pair.scanCode] = pair.virtualKey;
    mbShortcutKeysAllowed.store(true, std::memory_order_release);
    setShortcutKeysAllowed(false);
    std::lock_guard<std::mutex> guard(msInstanceLock);
    mpInstance = this;
}

sKeyboard::~sKeyboard()
{
    setShortcutKeysAllowed(true);
    std::lock_guard<std::mutex> guard(msInstanceLock);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sKeyboard::setShortcutKeysAllowedOfInstance(bool allow)
{
    std::lock_guard<std::mutex> guard(msInstanceLock);
    if (mpInstance)
        mpInstance->setShortcutKeysAllowed(allow);
}

void sKeyboard::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mRepeatStartTime", mRepeatStartTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRepeatTime", mRepeatTime));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sKeyboard::getPrintScreen, &sKeyboard::setPrintScreen>(this, "PrintScreen"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sKeyboard::getActiveValue, &sKeyboard::setActiveValue>(this, "mActive"));
}

void sKeyboard::setShortcutKeysAllowed(bool allow)
{
    mbShortcutKeysAllowed.store(allow, std::memory_order_release);
}

uint64_t sKeyboard::getTime()
{
    return sMain::mpInstance ? sMain::mpInstance->getTimer() : 0;
}

void sKeyboard::move()
{
    for (uint32_t w = 0; w < kWords; ++w) {
        mOld[w] = mOn[w];
        mOn[w] = 0;
    }
    const bool appActive = !sApp::mpInstance || sApp::mpInstance->isActive();
    if (appActive && isInputEnabled())
        readKeys(mOn);
    nInputEdges::update(mOn, mOld, mTrg, mRel, mChg, mRep, kWords);
    nInputEdges::repeat(mOn, mRep, mStamps, kKeyNum, getTime(), mRepeatStartTime, mRepeatTime);
}

void sKeyboard::readKeys(uint32_t (&set)[kWords])
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (!devices)
        return;
    if (devices->hasKeyboard()) {
        if (devices->pollKeyboard() != platform::DeviceResult::Ok) {
            // Bounded: a device that stays lost gives an empty frame.
            if (platform::acquireBounded([&] { return devices->acquireKeyboard(); }) != platform::DeviceResult::Ok)
                return;
        }
        uint8_t state[kKeyNum] = {};
        if (devices->readKeyboard(state) != platform::DeviceResult::Ok)
            return;
        for (uint32_t code = 0; code < kKeyNum; ++code) {
            if (state[code] && mTable[code])
                setKey(set, mTable[code]);
        }
        for (uint8_t key : kMouseKeys) {
            if (devices->getAsyncKeyState(key) & kAsyncDown)
                setKey(set, key);
        }
    } else {
        for (uint32_t key = 0; key < kKeyNum; ++key) {
            if (devices->getAsyncKeyState(key) & kAsyncDown)
                setKey(set, key);
        }
    }
    // The generic modifiers follow their sided keys.
    constexpr struct {
        uint8_t generic, leftKey, rightKey;
    } kModifiers[] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};
    for (const auto& m : kModifiers) {
        if (hasKey(set, m.leftKey) || hasKey(set, m.rightKey))
            setKey(set, m.generic);
    }
}
