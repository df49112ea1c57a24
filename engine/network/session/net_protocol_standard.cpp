#include "engine/network/session/net_protocol_standard.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base/random.h"
#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session_database.h"

namespace nNetwork {

namespace {

constexpr uint32_t kMarkerSize = 4;
constexpr uint32_t kMaxWritten = 64;
constexpr uint32_t kMaxLooked = 256;
constexpr uint32_t kUnreliableMaxAge = 513;
constexpr uint64_t kAckDelayLimit = 4064;
constexpr uint32_t kAckDelayUnit = 16;
constexpr int32_t kCreditStart = 16384;
constexpr uint32_t kResendCap = 1024;
constexpr uint32_t kAssemblyBlock = 1024;
constexpr uint8_t kLastSend = 255;

uint16_t distance(uint16_t from, uint16_t to)
{
    return uint16_t(to - from);
}

uint64_t now()
{
    return KxNetClock::instance().now();
}

} // namespace

ProtocolStandard::ProtocolStandard(BlockPool* pool, uint32_t redundancy, bool system)
    : mRedundancy(redundancy), mpPool(pool)
{
    mSystem = system;
}

ProtocolStandard::~ProtocolStandard()
{
    for (int32_t r = 0; r < kRoutes; ++r)
        routeRemoved(r);
}

uint32_t ProtocolStandard::now32() const
{
    return uint32_t(now());
}

void ProtocolStandard::encode(const Descriptor& d, uint8_t out[kDescriptorSize])
{
    out[0] = d.mFlags;
    out[1] = d.mCode;
    out[2] = d.mPriority;
    out[3] = d.mSendCount;
    std::memcpy(out + 4, &d.mAgeLast, 2);
    std::memcpy(out + 6, &d.mAgeFirst, 2);
    std::memcpy(out + 8, &d.mQueueTime, 4);
}

ProtocolStandard::Descriptor ProtocolStandard::decode(const uint8_t in[kDescriptorSize])
{
    Descriptor d;
    d.mFlags = in[0];
    d.mCode = in[1];
    d.mPriority = in[2];
    d.mSendCount = in[3];
    std::memcpy(&d.mAgeLast, in + 4, 2);
    std::memcpy(&d.mAgeFirst, in + 6, 2);
    std::memcpy(&d.mQueueTime, in + 8, 4);
    return d;
}

bool ProtocolStandard::push(Queue& q, const Descriptor& d, const void* data, uint32_t length)
{
    uint8_t bytes[kDescriptorSize];
    encode(d, bytes);
    return q.pushParts(bytes, kDescriptorSize, data, length);
}

bool ProtocolStandard::entryAt(Queue& q, int32_t index, Descriptor& d, uint32_t& dataLength)
{
    const int32_t length = q.seek(index);
    if (length < int32_t(kDescriptorSize))
        return false;
    uint8_t bytes[kDescriptorSize];
    uint32_t n = kDescriptorSize;
    q.readCurrent(bytes, &n);
    d = decode(bytes);
    dataLength = uint32_t(length) - kDescriptorSize;
    return true;
}

void ProtocolStandard::storeDescriptor(Queue& q, int32_t index, const Descriptor& d)
{
    uint8_t bytes[kDescriptorSize];
    encode(d, bytes);
    if (q.seek(index) >= int32_t(kDescriptorSize))
        q.rewriteCurrent(bytes, kDescriptorSize);
}

void ProtocolStandard::popEntry(Queue& q)
{
    q.pop();
}

void ProtocolStandard::routeOpened(int32_t route)
{
    if (route < 0 || route >= kRoutes || !mpPool)
        return;
    Queue& q = mQueue[route];
    if (q.getBlockMax() == 0)
        q.attach(mpPool, 0, nullptr);
    Assembly& a = mAssembly[route];
    if (!a.mpBlock)
        a.mpBlock = static_cast<uint8_t*>(mpPool->getBlock());
}

void ProtocolStandard::routeRemoved(int32_t route)
{
    if (route < 0 || route >= kRoutes)
        return;
    Queue& q = mQueue[route];
    q.detach();
    q.mHeadSequence = q.mTailSequence = 1;
    q.mSendSequence = q.mRecvSequence = 0;
    q.mAckTime = 0;
    std::fill(std::begin(q.mQueued), std::end(q.mQueued), 0u);
    Assembly& a = mAssembly[route];
    if (a.mpBlock && mpPool)
        mpPool->putBlock(a.mpBlock);
    a.mpBlock = nullptr;
    a.mpLarge.reset();
    resetAssembly(a);
}

bool ProtocolStandard::queue(const void* data, uint32_t length, int32_t route, uint32_t flags, int32_t channel,
                             uint32_t tag)
{
    if (route < 0 || route >= kRoutes || (length && !data))
        return false;
    Queue& q = mQueue[route];
    if (q.getBlockMax() == 0)
        return false;
    if (length > kMaxMessage)
        return true;
    const uint8_t priority = uint8_t(flags & 0x0F);
    const bool reliable = (flags & SEND_RELIABLE) != 0;
    if (!reliable && q.mCredit >= int32_t(priority) * 1024 + 960)
        return true;
    const uint8_t base = uint8_t(channel & ENTRY_CHANNEL) | ((flags & SEND_MARK) ? ENTRY_MARKED : 0);
    Descriptor d;
    d.mPriority = priority;
    d.mQueueTime = now32();
    if (reliable && (flags & SEND_TAG)) {
        d.mFlags = base | ENTRY_RELIABLE | ENTRY_FIRST;
        d.mCode = CODE_BEGIN;
        const uint8_t bytes[kMarkerSize] = {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)};
        if (!push(q, d, bytes, kMarkerSize))
            return false;
        ++q.mTailSequence;
    }
    const bool pieces = length > kPiece;
    const auto* from = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    do {
        const uint32_t n = std::min(kPiece, length - done);
        d.mFlags = base | ENTRY_FIRST | (pieces ? ENTRY_PIECE : 0) | (reliable ? ENTRY_RELIABLE : 0);
        d.mCode = uint8_t(n);
        if (!push(q, d, from + done, n))
            return false;
        if (reliable)
            ++q.mTailSequence;
        else
            q.mQueued[priority] += n;
        done += n;
    } while (done < length);
    if (pieces) {
        d.mFlags = base | ENTRY_RELIABLE | ENTRY_FIRST;
        d.mCode = CODE_END;
        const uint8_t bytes[kMarkerSize] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                            uint8_t(length)};
        if (!push(q, d, bytes, kMarkerSize))
            return false;
        ++q.mTailSequence;
    }
    return true;
}

bool ProtocolStandard::write(int32_t route, BitWriter& out, uint32_t budget, Route* record)
{
    if (route < 0 || route >= kRoutes)
        return false;
    Queue& q = mQueue[route];
    if (q.getBlockMax() == 0)
        return false;
    // 1. Congestion credit from the spare budget and the queued bytes.
    q.mRoom = (budget + 9 * q.mRoom) / 10;
    int32_t credit = kCreditStart;
    uint32_t spare = q.mSpare;
    for (int32_t p = 15; p >= 0; --p) {
        const uint32_t queued = q.mQueued[p];
        if (spare < queued) {
            credit -= int32_t(uint64_t(spare) * 1024 / queued);
            break;
        }
        credit -= 1024;
        spare -= queued;
    }
    q.mCredit = credit;
    q.mCongested = credit != 0 ? q.mCongested + 1 : 0;
    // 2. Repeat level and resend time.
    uint32_t repeat = 0;
    uint32_t resend = kResendCap;
    if (record) {
        const uint32_t rtt = std::min(record->RttQ3, kResendCap);
        const uint32_t z = uint32_t(16.0f * record->SendLoss) + rtt / 256;
        const uint32_t u = std::max(z, mRedundancy);
        const bool relayed = record->mForwardNum != 0;
        if (u >= 1 && record->mUtilisation < 0.9f)
            repeat = 1;
        if (u >= 2 && record->mUtilisation < 0.7f && !relayed)
            ++repeat;
        if (u >= 3 && record->mUtilisation < 0.5f && !relayed)
            ++repeat;
        resend = rtt;
    }
    // 3. The acknowledgement's delay.
    const uint64_t t = now();
    uint8_t delay = kNoDelay;
    if (q.mAckTime > 1 && t - q.mAckTime < kAckDelayLimit)
        delay = uint8_t((t - q.mAckTime) / kAckDelayUnit);
    if (budget < kSegmentHeader)
        return false;
    // 4. Walk the entries.
    struct Chosen {
        int32_t index;
        Descriptor d;
        uint32_t length;
    };
    Chosen chosen[kMaxWritten];
    uint32_t count = 0;
    uint32_t room = budget - kSegmentHeader;
    uint32_t reliableBytes = 0;
    uint16_t sequence = q.mHeadSequence;
    uint16_t firstSequence = q.mSendSequence;
    bool haveFirst = false;
    const int32_t entries = q.getCount();
    for (int32_t i = 0; i < entries && i < int32_t(kMaxLooked) && count < kMaxWritten; ++i) {
        Descriptor d;
        uint32_t length = 0;
        if (!entryAt(q, i, d, length))
            break;
        const bool reliable = (d.mFlags & ENTRY_RELIABLE) != 0;
        const uint32_t age = now32() - d.mQueueTime;
        bool send = false;
        if (d.mPriority == kThrown) {
            send = false;
        } else if (!reliable) {
            if (d.mSendCount == 0) {
                const uint32_t chance = sharedRandom().rand() & 0x3FF;
                if ((d.mFlags & ENTRY_PIECE) ||
                    (credit < int32_t(d.mPriority) * 1024 + int32_t(chance) && age < kUnreliableMaxAge)) {
                    send = true;
                } else {
                    q.mQueued[d.mPriority] -= std::min(q.mQueued[d.mPriority], length);
                    d.mPriority = kThrown;
                    storeDescriptor(q, i, d);
                }
            }
        } else {
            send = d.mSendCount <= repeat || uint64_t(d.mAgeLast) + resend <= age;
        }
        // The receiver numbers a segment's reliable entries one after the
        // other: a reliable entry left out between two sent ones would
        // shift every later number, so the segment ends before it.
        if (!send && reliable && haveFirst)
            break;
        if (send) {
            if (length + 2 > room || distance(q.mHeadSequence, sequence) > distance(q.mHeadSequence, q.mSendSequence))
                break;
            if (!haveFirst) {
                firstSequence = sequence;
                haveFirst = true;
            }
            room -= length + 2;
            if (reliable) {
                reliableBytes += length;
                if (distance(q.mHeadSequence, uint16_t(sequence + 1)) > distance(q.mHeadSequence, q.mSendSequence))
                    q.mSendSequence = uint16_t(sequence + 1);
            } else {
                q.mQueued[d.mPriority] -= std::min(q.mQueued[d.mPriority], length);
                if (distance(q.mHeadSequence, sequence) > distance(q.mHeadSequence, q.mSendSequence))
                    q.mSendSequence = sequence;
            }
            d.mAgeLast = uint16_t(std::min(age, 65535u));
            const Descriptor sentAs = d;
            if (d.mSendCount == 0) {
                d.mSendCount = 1;
                d.mAgeFirst = d.mAgeLast;
            } else if (d.mSendCount == kLastSend) {
                d.mPriority = kThrown;
            } else {
                d.mFlags &= uint8_t(~ENTRY_FIRST);
                ++d.mSendCount;
            }
            storeDescriptor(q, i, d);
            chosen[count++] = {i, sentAs, length};
        }
        if (reliable)
            ++sequence;
    }
    // 5. The spare budget.
    q.mSpare = (15 * q.mSpare + (budget > reliableBytes ? budget - reliableBytes : 0)) / 16;
    // 6. The segment.
    if (count == 0 && q.mAckTime == 0)
        return false;
    out.writeU16(firstSequence);
    out.writeU16(q.mRecvSequence);
    out.writeU8(delay);
    out.writeU8(uint8_t(count));
    uint8_t bytes[kDescriptorSize + kPiece];
    for (uint32_t c = 0; c < count; ++c) {
        const Chosen& e = chosen[c];
        q.seek(e.index);
        uint32_t n = kDescriptorSize + std::min(e.length, kPiece);
        q.readCurrent(bytes, &n);
        out.writeU8(e.d.mFlags);
        out.writeU8(e.d.mCode);
        out.writeBytes(bytes + kDescriptorSize, n - kDescriptorSize);
    }
    q.mAckTime = 0;
    return !out.isOverflow();
}

void ProtocolStandard::resetAssembly(Assembly& a)
{
    a.mAbandoned = false;
    a.mStarted = false;
    a.mKey = 0;
    a.mLength = 0;
    a.mHasTag = false;
    a.mTag = 0;
}

bool ProtocolStandard::append(Assembly& a, const uint8_t* data, uint32_t length)
{
    if (a.mAbandoned || !a.mpBlock)
        return false;
    if (a.mLength + length > kMaxMessage) {
        a.mAbandoned = true;
        return false;
    }
    if (a.mLength + length > kAssemblyBlock && !a.mpLarge) {
        a.mpLarge.reset(new (std::nothrow) uint8_t[kMaxMessage]);
        if (!a.mpLarge) {
            a.mAbandoned = true;
            return false;
        }
        std::memcpy(a.mpLarge.get(), a.mpBlock, a.mLength);
    }
    std::memcpy((a.mpLarge ? a.mpLarge.get() : a.mpBlock) + a.mLength, data, length);
    a.mLength += length;
    return true;
}

void ProtocolStandard::read(int32_t route, BitReader& in)
{
    if (route < 0 || route >= kRoutes)
        return;
    Queue& q = mQueue[route];
    Assembly& a = mAssembly[route];
    const uint16_t first = in.readU16();
    const uint16_t ack = in.readU16();
    const uint8_t delay = in.readU8();
    const uint8_t count = in.readU8();
    if (in.isError())
        return;
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    Route* record = db ? &db->getRoute(route) : nullptr;
    // Acknowledgement.
    const uint16_t g = distance(q.mHeadSequence, ack);
    if (g < distance(q.mHeadSequence, q.mTailSequence) && q.getCount() > 0) {
        if (delay != kNoDelay || g >= distance(q.mHeadSequence, q.mSendSequence))
            q.mSendSequence = q.mTailSequence;
        Descriptor d;
        uint32_t length = 0;
        while (entryAt(q, 0, d, length)) {
            const bool reliable = (d.mFlags & ENTRY_RELIABLE) != 0;
            const uint16_t sequence = q.mHeadSequence;
            if (!reliable && d.mSendCount == 0 && d.mPriority < kThrown)
                q.mQueued[d.mPriority] -= std::min(q.mQueued[d.mPriority], length);
            popEntry(q);
            if (!reliable)
                continue;
            ++q.mHeadSequence;
            if (sequence == ack) {
                if (delay != kNoDelay && record) {
                    const int64_t sample =
                        int64_t(now32() - (d.mQueueTime + d.mAgeFirst)) - int64_t(kAckDelayUnit) * delay;
                    if (sample > 0)
                        record->addRttSample(uint32_t(sample));
                }
                break;
            }
        }
    }
    // Entries.
    uint16_t sequence = first;
    uint8_t bytes[kPiece];
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t flags = in.readU8();
        const uint8_t code = in.readU8();
        const uint32_t length = code <= kPiece ? code : (code >= CODE_END ? kMarkerSize : 0xFFFFFFFF);
        if (in.isError() || length == 0xFFFFFFFF || !in.readBytes(bytes, length))
            return;
        const bool reliable = (flags & ENTRY_RELIABLE) != 0;
        if (reliable && q.mAckTime == 0)
            q.mAckTime = 1;
        if (uint16_t(q.mRecvSequence + 1) == sequence) {
            bool complete = false;
            if (code == CODE_BEGIN) {
                a.mHasTag = true;
                a.mTag = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
            } else if (code == CODE_END) {
                const uint32_t total =
                    uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
                if (a.mAbandoned || !a.mStarted || total != a.mLength) {
                    const bool hadTag = a.mHasTag;
                    const uint32_t tag = a.mTag;
                    resetAssembly(a);
                    a.mHasTag = hadTag;
                    a.mTag = tag;
                } else {
                    complete = true;
                }
            } else {
                // Unreliable pieces are keyed by the position they came at.
                if (!reliable && a.mStarted && a.mKey != sequence) {
                    const bool hadTag = a.mHasTag;
                    const uint32_t tag = a.mTag;
                    resetAssembly(a);
                    a.mHasTag = hadTag;
                    a.mTag = tag;
                }
                if (!a.mStarted) {
                    a.mStarted = true;
                    a.mKey = sequence;
                }
                append(a, bytes, length);
                complete = !(flags & ENTRY_PIECE) && !a.mAbandoned;
            }
            if (complete) {
                if (a.mHasTag && db && record && record->mMemberIndex >= 0)
                    db->getMember(record->mMemberIndex).mTag = a.mTag;
                deliver(flags & ENTRY_CHANNEL, route, a.mpLarge ? a.mpLarge.get() : a.mpBlock, a.mLength);
                resetAssembly(a);
            }
            if (reliable) {
                q.mAckTime = (flags & ENTRY_FIRST) ? std::max<uint64_t>(now(), 2) : 1;
                ++q.mRecvSequence;
            }
        }
        if (reliable)
            ++sequence;
    }
}

void ProtocolStandard::step()
{
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    for (int32_t r = 0; r < kRoutes; ++r) {
        Queue& q = mQueue[r];
        if (q.getBlockMax() == 0)
            continue;
        Descriptor d;
        uint32_t length = 0;
        while (entryAt(q, 0, d, length)) {
            const bool reliable = (d.mFlags & ENTRY_RELIABLE) != 0;
            const bool gone = !reliable && (d.mSendCount != 0 || d.mPriority == kThrown);
            const bool lastSent = reliable && d.mPriority == kThrown;
            if (!gone && !lastSent)
                break;
            popEntry(q);
            if (lastSent)
                ++q.mHeadSequence;
        }
        if (db && entryAt(q, 0, d, length))
            db->getRoute(r).offerQueueDelay(now32() - d.mQueueTime);
    }
}

} // namespace nNetwork
