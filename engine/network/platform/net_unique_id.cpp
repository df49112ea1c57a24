#include "engine/network/platform/net_unique_id.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_byte_order.h"
#include "platform/online/online.h"

KX_DTI_DEFINE(KxNetUniqueId, KxNetObject, 0, 0)

namespace {

bool validKind(uint8_t kind)
{
    return kind >= 1 && kind <= KxNetUniqueId::KIND_MAX;
}

void storeU32(uint8_t* p, uint32_t v)
{
    v = swapBytes32(v);
    std::memcpy(p, &v, 4);
}

uint32_t loadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swapBytes32(v);
}

} // namespace

KxNetUniqueId::KxNetUniqueId()
{
    mpBuffer = mData;
    mBufferSize = kSize;
}

KxNetUniqueId::KxNetUniqueId(const KxNetUniqueId& other) : KxNetUniqueId()
{
    assign(other);
}

KxNetUniqueId& KxNetUniqueId::operator=(const KxNetUniqueId& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

void KxNetUniqueId::registerProperties(KxPropertyList* list)
{
    KxNetBuffer::registerProperties(list);
    list->addProperty(KxProperty::initMember(this, KxProperty::TYPE_U8, "mData", mData, 0, kSize));
}

void KxNetUniqueId::assign(const KxNetUniqueId& other)
{
    if (!validKind(other.mData[0]))
        return;
    std::memcpy(mData, other.mData, kSize);
    mDataLength = other.mDataLength;
}

void KxNetUniqueId::reset()
{
    std::memset(mData, 0, kSize);
    mDataLength = 0;
}

void KxNetUniqueId::setRaw(const uint8_t* raw)
{
    std::memcpy(mData, raw, kSize);
    mDataLength = kSize;
}

void KxNetUniqueId::set(uint8_t kind, const void* bytes, uint32_t n)
{
    if (!bytes || n == 0 || n > kIdBytes)
        return;
    std::memset(mData, 0, kSize);
    mData[0] = kind;
    if (kind == KIND_WORDS) {
        if (n == 16) {
            uint32_t w[4];
            std::memcpy(w, bytes, 16);
            storeU32(mData + kIdOffset, w[1]);
            storeU32(mData + kIdOffset + 4, w[0]);
            storeU32(mData + kIdOffset + 8, w[2]);
            storeU32(mData + kIdOffset + 12, w[3]);
        }
    } else {
        std::memcpy(mData + kIdOffset, bytes, n);
    }
    mDataLength = kSize;
}

void KxNetUniqueId::words(uint32_t out[4]) const
{
    out[1] = loadU32(mData + kIdOffset);
    out[0] = loadU32(mData + kIdOffset + 4);
    out[2] = loadU32(mData + kIdOffset + 8);
    out[3] = loadU32(mData + kIdOffset + 12);
}

void KxNetUniqueId::get(void* out, uint32_t n) const
{
    if (!out || n > kIdBytes)
        return;
    if (mData[0] == KIND_WORDS) {
        if (n == 16) {
            uint32_t w[4];
            words(w);
            std::memcpy(out, w, 16);
        }
        return;
    }
    std::memcpy(out, mData + kIdOffset, n);
}

bool KxNetUniqueId::isValid() const
{
    return validKind(mData[0]);
}

bool KxNetUniqueId::equals(const KxNetUniqueId* other) const
{
    if (!other || !isValid() || !other->isValid() || mData[0] != other->mData[0])
        return false;
    switch (mData[0]) {
        case KIND_LAN:
        case 2:
        case 8:
        case KIND_PLATFORM_USER:
        case KIND_WIDE:
            return std::memcmp(mData, other->mData, kSize) == 0;
        case KIND_WORDS: {
            uint32_t a[4], b[4];
            words(a);
            other->words(b);
            if (a[2] == b[2] && a[2] != 0)
                return true;
            if (a[2] == 0 && b[2] == 0 && a[0] == b[0] && a[1] == b[1] && (a[0] != 0 || a[1] != 0))
                return true;
            return a[3] == b[3] && a[3] != 0;
        }
        default:
            return false;
    }
}

uint64_t KxNetUniqueId::getU64() const
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < 8; ++i)
        v = v << 8 | mData[kIdOffset + i];
    return v;
}

void KxNetUniqueId::setPlatformUser(uint64_t user)
{
    uint8_t bytes[8];
    for (uint32_t i = 0; i < 8; ++i)
        bytes[i] = uint8_t(user >> (56 - 8 * i));
    set(KIND_PLATFORM_USER, bytes, sizeof(bytes));
}

void KxNetUniqueId::toText(char* out, uint32_t size) const
{
    if (!out || size == 0)
        return;
    char text[kIdBytes + 1] = {};
    const uint8_t kind = mData[0];
    if (kind == KIND_STRING || kind == KIND_STRING_2) {
        const char* chars = reinterpret_cast<const char*>(mData + kIdOffset);
        std::memcpy(text, chars, strnlen(chars, 16));
    } else if (kind == KIND_WORDS) {
        uint32_t w[4];
        words(w);
        std::snprintf(text, sizeof(text), "%08X%08X%08X%08X", w[1], w[0], w[2], w[3]);
    } else {
        std::snprintf(text, sizeof(text), "%016" PRIX64, getU64());
    }
    std::snprintf(out, size, "%s", text);
}

bool KxNetUniqueId::isPlatformFriend(const KxNetUniqueId* id)
{
    if (!id || id->getKind() == KIND_WORDS)
        return false;
    platform::online::Friends* friends = platform::online::client(0).friends();
    return friends && friends->getRelationship(id->getU64()) == platform::online::kRelationshipFriend;
}
