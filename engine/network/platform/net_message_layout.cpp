#include "engine/network/platform/net_message_layout.h"

#include "engine/network/platform/net_buffer.h"

namespace {

uint16_t readBe16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void writeBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

uint16_t crcOf(uint8_t* bytes, uint32_t size)
{
    KxNetBuffer view;
    view.attachFilled(bytes, size);
    return view.crc16(size);
}

// The body's running XOR: each byte XOR the previous scrambled byte.
void scrambleBody(uint8_t* bytes, uint32_t size, uint8_t seed, bool forward)
{
    KxNetBuffer view;
    view.attachFilled(bytes, size);
    if (forward)
        view.xorAccumulate(seed, KxNetMessageLayouts::kHeaderSize, size - KxNetMessageLayouts::kHeaderSize);
    else
        view.xorDifference(seed, KxNetMessageLayouts::kHeaderSize, size - KxNetMessageLayouts::kHeaderSize);
}

constexpr uint32_t kCrcOffset = 2;

} // namespace

KxNetMessageLayouts::KxNetMessageLayouts(std::span<const std::span<const Field>> kinds)
{
    mKindCount = uint32_t(kinds.size() < kMaxKinds ? kinds.size() : kMaxKinds);
    for (uint32_t i = 0; i < mKindCount; ++i) {
        Descriptor& d = mDescriptors[i];
        d.mKind = uint16_t(i + 1);
        uint32_t size = kHeaderSize;
        uint16_t hash = d.mKind;
        for (const Field& f : kinds[i]) {
            if (f.mSize & kVariableField)
                d.mVariable = 1;
            else
                size += f.mSize;
            hash = uint16_t(hash * 37u + f.mCode);
        }
        d.mSize = uint16_t(size);
        d.mHash = hash;
        mSignature = mSignature * 1369u + uint32_t(hash >> 8) * 37u + (hash & 0xFFu);
    }
}

const KxNetMessageLayouts::Descriptor* KxNetMessageLayouts::find(uint16_t kind) const
{
    if (kind == 0 || kind > mKindCount)
        return nullptr;
    return &mDescriptors[kind - 1];
}

bool KxNetMessageLayouts::begin(KxNetBuffer& buffer, uint8_t* bytes, uint32_t capacity, uint16_t kind) const
{
    const Descriptor* d = find(kind);
    if (!d || !bytes || capacity < d->mSize)
        return false;
    buffer.attach(bytes, capacity);
    return buffer.writeU16(d->mSize) && buffer.writeU16(0) && buffer.writeU16(kind) && buffer.writeU16(d->mHash);
}

uint32_t KxNetMessageLayouts::finish(KxNetBuffer& buffer) const
{
    uint8_t* bytes = const_cast<uint8_t*>(buffer.getData());
    const uint32_t length = buffer.getDataLength();
    if (!bytes || length < kHeaderSize || length > 0xFFFF)
        return 0;
    const Descriptor* d = find(readBe16(bytes + 4));
    if (!d || (d->mVariable ? length < d->mSize : length != d->mSize))
        return 0;
    writeBe16(bytes, uint16_t(length));
    scrambleBody(bytes, length, seedFor(uint16_t(length), d->mHash), true);
    writeBe16(bytes + kCrcOffset, crcOf(bytes, length));
    return length;
}

KxNetMessageLayouts::Opened KxNetMessageLayouts::open(uint8_t* bytes, uint32_t available) const
{
    Opened out;
    if (!bytes || available < kHeaderSize)
        return out;
    const uint16_t size = readBe16(bytes);
    const uint16_t crc = readBe16(bytes + kCrcOffset);
    const uint16_t kind = readBe16(bytes + 4);
    const uint16_t hash = readBe16(bytes + 6);
    if (size < kHeaderSize || size > available)
        return out;
    writeBe16(bytes + kCrcOffset, 0);
    if (crcOf(bytes, size) != crc)
        return out;
    const Descriptor* d = find(kind);
    if (!d)
        return out;
    scrambleBody(bytes, size, seedFor(size, hash), false);
    out.mKind = kind;
    out.mSize = size;
    const bool sizeOk = d->mVariable ? size >= d->mSize : size == d->mSize;
    out.mCheck = sizeOk && hash == d->mHash ? Check::Ok : Check::Skip;
    return out;
}

KxNetMessageLayouts::Opened KxNetMessageLayouts::openBlock(uint8_t* bytes, uint32_t length) const
{
    Opened out = open(bytes, length);
    if (out.mSize != length)
        out.mCheck = Check::Discard;
    return out;
}
