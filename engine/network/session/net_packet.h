#pragma once
#include <cstdint>

#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_bit_stream.h"

namespace nNetwork {

// The constants every peer must share: the 9-character text of the check
// value's key and the scrambler's multiplier and addend. Settings with
// built-in defaults.
struct DatagramKeys {
    static constexpr uint32_t kTextLength = 9;
    char mText[kTextLength] = {'K', 'x', 'N', 'e', 't', 'S', 'e', 's', 's'};
    uint16_t mMultiplier = 36969;
    uint16_t mAddend = 0x5A17;
};
const DatagramKeys& datagramKeys();
void setDatagramKeys(const DatagramKeys& keys);

// One segment's header: slot and flags, relays, data lengths, sequence,
// source and destination (a 32-bit key, or id bytes with trailing zeros
// cut) and the relay path.
struct SegmentHeader {
    static constexpr uint32_t kFixedSize = 8;
    static constexpr uint32_t kMaxIdLength = 64;
    static constexpr uint32_t kMaxRelays = 15;
    static constexpr uint32_t kMaxDataLength = 511;
    enum : uint8_t {
        FLAG_SLOT = 0x03,
        FLAG_SOURCE_ID = 0x08,
        FLAG_DESTINATION_ID = 0x10,
        FLAG_HEARING = 0x20,
        FLAG_FIRST_HIGH = 0x40,
        FLAG_SECOND_HIGH = 0x80,
    };
    struct End {
        uint32_t mKey = 0;
        uint8_t mId[kMaxIdLength] = {};
        // 0: given as the key.
        uint32_t mIdLength = 0;
        // Takes an id's bytes, trailing zeros cut; an all-zero id is key 0.
        void setId(const KxNetUniqueId& id);
        void setKey(uint32_t key)
        {
            mKey = key;
            mIdLength = 0;
        }
        bool matches(const KxNetUniqueId& id) const;
    };

    uint8_t mSlot = 0;
    bool mHearing = false;
    uint32_t mRelayCount = 0;
    uint32_t mRelaysAhead = 0;
    uint32_t mFirstLength = 0;
    uint32_t mSecondLength = 0;
    uint32_t mSequence = 0;
    End mSource;
    End mDestination;
    uint8_t mPath[kMaxRelays] = {};

    uint32_t getSize() const;
    // Sets the writer's overflow when it does not fit.
    void write(BitWriter& out) const;
    // False for a short header, a length past 64 or 15 relays' worth of
    // nonsense (relays ahead above the relay count).
    bool read(BitReader& in);
};

// One outgoing datagram built on the stack: the check word, segments back
// to back, padding to a multiple of 8 from the pad word, then the check
// value and scrambling.
class PacketWriter {
public:
    static constexpr uint32_t kStreamSize = 768;
    static constexpr uint32_t kCheckSize = 4;
    static constexpr uint32_t kPadReserve = 7;

    explicit PacketWriter(uint32_t capacity);

    // Bytes a segment may still take.
    uint32_t getRoomLeft() const;
    // Reserves room for header; false when it does not fit.
    bool beginSegment(const SegmentHeader& header);
    // Where the segment's first data part goes (after beginSegment).
    BitWriter dataWriter();
    // Writes header with its first data length now known; a segment
    // without data gives its room back. False when none was written.
    bool endSegment(SegmentHeader& header, uint32_t firstLength);
    // Appends a whole segment as it stands; false when it does not fit.
    bool appendSegment(const uint8_t* bytes, uint32_t length);
    // Pads, stores the check value and scrambles: the datagram's length.
    uint32_t finish(uint32_t padWord);
    const uint8_t* getData() const { return mStream; }
    uint32_t getSize() const { return mSize; }

private:
    uint8_t mStream[kStreamSize * 2];
    uint32_t mCapacity;
    uint32_t mSize = kCheckSize;
    uint32_t mSegmentStart = 0;
    uint32_t mHeaderSize = 0;
};

// One received datagram: opened (unscrambled and checked) in place, then
// read segment by segment.
class PacketReader {
public:
    // Unscrambles bytes and tests the check value; false (drop) for a
    // mismatch or a datagram shorter than 8 bytes.
    bool open(uint8_t* bytes, uint32_t length);
    // The next segment's header with its first data part ready to read
    // (the previous segment's data is stepped over); false when no segment
    // is left or the header or its lengths do not fit.
    bool next(SegmentHeader& header);
    // The reader of the current segment's first data part.
    BitReader data() const;

private:
    const uint8_t* mpBytes = nullptr;
    uint32_t mLength = 0;
    uint32_t mPosition = 0;
    uint32_t mDataStart = 0;
    uint32_t mFirstLength = 0;
};

// The keyed check value over a datagram's bytes from offset 4.
uint32_t datagramCheckValue(const uint8_t* bytes, uint32_t length);
// XORs bytes 2 on with the generator seeded by bytes 0 and 1.
void scrambleDatagram(uint8_t* bytes, uint32_t length);

} // namespace nNetwork
