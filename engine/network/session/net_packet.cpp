#include "engine/network/session/net_packet.h"

#include <cstring>
#include <mutex>
#include <span>

#include "engine/core/object/crc32.h"

namespace nNetwork {

namespace {

constexpr uint32_t kKeySize = 64;
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;
constexpr uint32_t kOuterZeros = 16;
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
constexpr uint32_t kAlignment = 8;
constexpr uint32_t kMinimumDatagram = 8;
constexpr uint32_t kScrambleStart = 2;

uint32_t crcWithPad(uint8_t pad, const DatagramKeys& keys)
{
    uint8_t key[kKeySize] = {};
    std::memcpy(key, keys.mText, DatagramKeys::kTextLength);
    for (uint8_t& b : key)
        b ^= pad;
    return calcCrc32(std::span<const uint8_t>(key, kKeySize), kCrcStart);
}

// The keys with the CRC register after each padded key, worked out once
// per setting.
struct Keyed {
    DatagramKeys mKeys;
    uint32_t mInner = crcWithPad(kInnerPad, DatagramKeys{});
    uint32_t mOuter = crcWithPad(kOuterPad, DatagramKeys{});
};

// Guards the shared keys (settings may change while nothing runs).
std::mutex gKeyLock;
Keyed gKeyed;

} // namespace

const DatagramKeys& datagramKeys()
{
    return gKeyed.mKeys;
}

void setDatagramKeys(const DatagramKeys& keys)
{
    std::lock_guard<std::mutex> hold(gKeyLock);
    gKeyed.mKeys = keys;
    gKeyed.mInner = crcWithPad(kInnerPad, keys);
    gKeyed.mOuter = crcWithPad(kOuterPad, keys);
}

uint32_t datagramCheckValue(const uint8_t* bytes, uint32_t length)
{
    const DatagramKeys& keys = datagramKeys();
    const uint32_t body = length > PacketWriter::kCheckSize ? length - PacketWriter::kCheckSize : 0;
    const uint32_t inner =
        calcCrc32(std::span<const uint8_t>(bytes + PacketWriter::kCheckSize, body), crcWithPad(kInnerPad, keys));
    uint8_t tail[4 + kOuterZeros] = {uint8_t(inner), uint8_t(inner >> 8), uint8_t(inner >> 16), uint8_t(inner >> 24)};
    return calcCrc32(std::span<const uint8_t>(tail, sizeof(tail)), crcWithPad(kOuterPad, keys));
}

void scrambleDatagram(uint8_t* bytes, uint32_t length)
{
    if (length <= kScrambleStart)
        return;
    const DatagramKeys& keys = datagramKeys();
    uint32_t state = uint32_t(bytes[0] | bytes[1] << 8) * keys.mMultiplier + keys.mAddend;
    for (uint32_t i = kScrambleStart; i < length; ++i) {
        state = (state & 0xFFFF) * keys.mMultiplier + (state >> 16);
        bytes[i] ^= uint8_t(state);
    }
}

// ---- segment header --------------------------------------------------

void SegmentHeader::End::setId(const KxNetUniqueId& id)
{
    const uint8_t* raw = id.getRaw();
    uint32_t n = kMaxIdLength;
    while (n > 0 && raw[n - 1] == 0)
        --n;
    if (n == 0) {
        setKey(0);
        return;
    }
    std::memset(mId, 0, sizeof(mId));
    std::memcpy(mId, raw, n);
    mIdLength = n;
    mKey = 0;
}

bool SegmentHeader::End::matches(const KxNetUniqueId& id) const
{
    uint8_t padded[kMaxIdLength] = {};
    std::memcpy(padded, mId, mIdLength);
    return mIdLength != 0 && std::memcmp(padded, id.getRaw(), kMaxIdLength) == 0;
}

uint32_t SegmentHeader::getSize() const
{
    const uint32_t source = mSource.mIdLength ? 1 + mSource.mIdLength : 4;
    const uint32_t destination = mDestination.mIdLength ? 1 + mDestination.mIdLength : 4;
    return kFixedSize + source + destination + mRelayCount;
}

void SegmentHeader::write(BitWriter& out) const
{
    uint8_t flags = uint8_t(mSlot & FLAG_SLOT);
    flags |= mSource.mIdLength ? FLAG_SOURCE_ID : 0;
    flags |= mDestination.mIdLength ? FLAG_DESTINATION_ID : 0;
    flags |= mHearing ? FLAG_HEARING : 0;
    flags |= mFirstLength >= 256 ? FLAG_FIRST_HIGH : 0;
    flags |= mSecondLength >= 256 ? FLAG_SECOND_HIGH : 0;
    out.writeU8(flags);
    out.writeU8(uint8_t((mRelayCount & 0x0F) << 4 | (mRelaysAhead & 0x0F)));
    out.writeU8(uint8_t(mFirstLength));
    out.writeU8(uint8_t(mSecondLength));
    out.writeU32(mSequence);
    for (const End* end : {&mSource, &mDestination}) {
        if (end->mIdLength) {
            out.writeU8(uint8_t(end->mIdLength));
            out.writeBytes(end->mId, end->mIdLength);
        } else {
            out.writeU32(end->mKey);
        }
    }
    out.writeBytes(mPath, mRelayCount);
}

bool SegmentHeader::read(BitReader& in)
{
    const uint8_t flags = in.readU8();
    const uint8_t relays = in.readU8();
    mSlot = flags & FLAG_SLOT;
    mHearing = (flags & FLAG_HEARING) != 0;
    mRelayCount = relays >> 4;
    mRelaysAhead = relays & 0x0F;
    mFirstLength = in.readU8() + ((flags & FLAG_FIRST_HIGH) ? 256u : 0u);
    mSecondLength = in.readU8() + ((flags & FLAG_SECOND_HIGH) ? 256u : 0u);
    mSequence = in.readU32();
    const uint8_t idFlags[2] = {FLAG_SOURCE_ID, FLAG_DESTINATION_ID};
    End* ends[2] = {&mSource, &mDestination};
    for (int32_t i = 0; i < 2; ++i) {
        End& end = *ends[i];
        end = End{};
        if (flags & idFlags[i]) {
            end.mIdLength = in.readU8();
            if (end.mIdLength == 0 || end.mIdLength > kMaxIdLength)
                return false;
            in.readBytes(end.mId, end.mIdLength);
        } else {
            end.mKey = in.readU32();
        }
    }
    in.readBytes(mPath, mRelayCount);
    return !in.isError() && mRelaysAhead <= mRelayCount;
}

// ---- writer ----------------------------------------------------------

PacketWriter::PacketWriter(uint32_t capacity) : mCapacity(capacity < kStreamSize ? capacity : kStreamSize)
{
    std::memset(mStream, 0, kCheckSize);
}

uint32_t PacketWriter::getRoomLeft() const
{
    return mCapacity > mSize + kPadReserve ? mCapacity - mSize - kPadReserve : 0;
}

bool PacketWriter::beginSegment(const SegmentHeader& header)
{
    const uint32_t size = header.getSize();
    if (size > getRoomLeft())
        return false;
    mSegmentStart = mSize;
    mHeaderSize = size;
    mSize += size;
    return true;
}

BitWriter PacketWriter::dataWriter()
{
    const uint32_t room = getRoomLeft();
    return BitWriter(mStream + mSize, room < SegmentHeader::kMaxDataLength ? room : SegmentHeader::kMaxDataLength);
}

bool PacketWriter::endSegment(SegmentHeader& header, uint32_t firstLength)
{
    if (firstLength == 0 || firstLength > SegmentHeader::kMaxDataLength || firstLength > getRoomLeft()) {
        mSize = mSegmentStart;
        return false;
    }
    header.mFirstLength = firstLength;
    header.mSecondLength = 0;
    BitWriter out(mStream + mSegmentStart, mHeaderSize);
    header.write(out);
    mSize += firstLength;
    return !out.isOverflow();
}

bool PacketWriter::appendSegment(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length > getRoomLeft())
        return false;
    std::memcpy(mStream + mSize, bytes, length);
    mSize += length;
    return true;
}

uint32_t PacketWriter::finish(uint32_t padWord)
{
    for (uint32_t i = 0; mSize % kAlignment != 0; ++i)
        mStream[mSize++] = uint8_t(padWord >> (8 * (i % 4)));
    const uint32_t check = datagramCheckValue(mStream, mSize);
    mStream[0] = uint8_t(check >> 24);
    mStream[1] = uint8_t(check >> 16);
    mStream[2] = uint8_t(check >> 8);
    mStream[3] = uint8_t(check);
    scrambleDatagram(mStream, mSize);
    return mSize;
}

// ---- reader ----------------------------------------------------------

bool PacketReader::open(uint8_t* bytes, uint32_t length)
{
    mpBytes = nullptr;
    if (!bytes || length < kMinimumDatagram)
        return false;
    scrambleDatagram(bytes, length);
    const uint32_t stored = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (stored != datagramCheckValue(bytes, length))
        return false;
    mpBytes = bytes;
    mLength = length;
    mPosition = PacketWriter::kCheckSize;
    mFirstLength = 0;
    mDataStart = mPosition;
    return true;
}

bool PacketReader::next(SegmentHeader& header)
{
    if (!mpBytes || mLength - mPosition <= PacketWriter::kPadReserve)
        return false;
    BitReader in(mpBytes + mPosition, mLength - mPosition);
    if (!header.read(in))
        return false;
    const uint32_t start = mPosition + in.getPosition();
    // The second data part, which nothing here writes, follows the first.
    if (uint64_t(header.mFirstLength) + header.mSecondLength > mLength - start)
        return false;
    mDataStart = start;
    mFirstLength = header.mFirstLength;
    mPosition = start + header.mFirstLength + header.mSecondLength;
    return true;
}

BitReader PacketReader::data() const
{
    return BitReader(mpBytes ? mpBytes + mDataStart : nullptr, mpBytes ? mFirstLength : 0);
}

} // namespace nNetwork
