#include "engine/network/session/net_protocol_broadcast.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session_database.h"

namespace nNetwork {

namespace {

constexpr uint64_t kSecondMs = 1000;

uint64_t now()
{
    return KxNetClock::instance().now();
}

} // namespace

ProtocolBroadcast::ProtocolBroadcast()
{
    mConnectionless = true;
}

ProtocolBroadcast::~ProtocolBroadcast() = default;

uint32_t ProtocolBroadcast::ownKey() const
{
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    return db ? db->mSelfKey : 0;
}

bool ProtocolBroadcast::hasPiece(const Peer& p, uint32_t piece)
{
    if (piece < p.mBase)
        return true;
    const uint32_t bit = piece - p.mBase;
    return bit < kWindow && (p.mBitmap[bit / 8] >> (bit % 8)) & 1;
}

void ProtocolBroadcast::setPiece(Peer& p, uint32_t piece)
{
    const uint32_t bit = piece - p.mBase;
    p.mBitmap[bit / 8] |= uint8_t(1u << (bit % 8));
}

bool ProtocolBroadcast::hasAll(const Peer& p) const
{
    for (uint32_t piece = p.mBase; piece < pieceCount(); ++piece)
        if (!hasPiece(p, piece))
            return false;
    return true;
}

void ProtocolBroadcast::endReceiving()
{
    mpIncoming.reset();
    mState = IDLE;
    mSenderKey = 0;
    mSenderRoute = -1;
    mSenderMember = -1;
    mReceived = 0;
}

void ProtocolBroadcast::resetAll()
{
    endReceiving();
    mpLarge.reset();
    mSmallPending = false;
    mProgress = 0;
    mTotal = 0;
    for (Peer& p : mPeers)
        p = Peer{};
    mOwn = mCombined = Peer{};
}

bool ProtocolBroadcast::queue(const void* data, uint32_t length, int32_t, uint32_t flags, int32_t channel, uint32_t)
{
    if (mpLarge || length > kMaxTotal || (length && !data))
        return true;
    if (flags & SEND_LARGE) {
        mpLarge.reset(new (std::nothrow) uint8_t[length ? length : 1]);
        if (!mpLarge)
            return false;
        std::memcpy(mpLarge.get(), data, length);
        mTotal = length;
        mLargeChannel = uint8_t(channel);
        ++mTransfer;
        return true;
    }
    if (length > kPiece)
        return true;
    mChannel = uint8_t(channel);
    mSmallLength = length;
    std::memcpy(mSmall, data, length);
    mSmallPending = true;
    return true;
}

bool ProtocolBroadcast::write(int32_t, BitWriter& out, uint32_t budget, Route*)
{
    const uint64_t second = now() / kSecondMs;
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    switch (mState) {
        case IDLE: {
            if (!mSmallPending && second == mLastSecond)
                return false;
            const uint32_t length = mSmallPending ? mSmallLength : 0;
            if (budget < kRecordHeader + length)
                return false;
            out.writeU8(IDLE);
            out.writeU8(mChannel);
            out.writeU16(0);
            out.writeU32(length);
            out.writeU32(0);
            out.writeBytes(mSmall, length);
            mSmallPending = false;
            mLastSecond = second;
            return true;
        }
        case RECEIVING: {
            if (second == mLastSecond || budget < kRecordHeader + kBitmapBytes || !db || mSenderRoute < 0 ||
                db->getRoute(mSenderRoute).mPeerKey != mSenderKey)
                return false;
            out.writeU8(RECEIVING);
            out.writeU8(mIncomingChannel);
            out.writeU16(uint16_t(mOwn.mBase));
            out.writeU32(mReceived);
            out.writeU32(mSenderKey);
            out.writeBytes(mOwn.mBitmap, kBitmapBytes);
            mLastSecond = second;
            return true;
        }
        default: {
            while (mNextPiece < pieceCount() && hasPiece(mCombined, mNextPiece))
                ++mNextPiece;
            if (mNextPiece >= pieceCount() || mNextPiece >= mCombined.mBase + kWindow)
                return false;
            const uint32_t start = mNextPiece * kPiece;
            const uint32_t size = std::min(kPiece, mTotal - start);
            if (budget < kRecordHeader + size)
                return false;
            out.writeU8(SENDING);
            out.writeU8(mLargeChannel);
            out.writeU16(uint16_t(mNextPiece));
            out.writeU32(mTotal);
            out.writeU32(mTransfer);
            out.writeBytes(mpLarge.get() + start, size);
            mProgress = std::max(mProgress, start);
            ++mNextPiece;
            return true;
        }
    }
}

void ProtocolBroadcast::read(int32_t route, BitReader& in)
{
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || route < 0 || route >= SessionDatabase::kRoutes)
        return;
    const Route& r = db->getRoute(route);
    const int32_t member = r.mMemberIndex;
    const uint32_t key = r.mPeerKey;
    const uint8_t kind = in.readU8();
    const uint8_t channel = in.readU8();
    const uint32_t index = in.readU16();
    const uint32_t total = in.readU32();
    const uint32_t word = in.readU32();
    if (in.isError())
        return;
    if (kind == SENDING) {
        if (mState == RECEIVING && key < mSenderKey)
            endReceiving();
        if (mState == SENDING && ownKey() > key) {
            // The lower key goes first; ours starts again once idle.
            mState = IDLE;
        }
    } else if (mState == RECEIVING && key == mSenderKey) {
        endReceiving();
    }
    switch (kind) {
        case IDLE: {
            uint8_t bytes[kPiece];
            if (total >= 1 && total <= kPiece && in.readBytes(bytes, total))
                deliver(channel, route, bytes, total);
            return;
        }
        case RECEIVING: {
            if (mState != SENDING || word != ownKey() || member < 0 || member >= kMembers)
                return;
            Peer& p = mPeers[member];
            p.mBase = index;
            in.readBytes(p.mBitmap, kBitmapBytes);
            return;
        }
        case SENDING:
            break;
        default:
            return;
    }
    if (mState == IDLE && member >= 0) {
        // A total past the limit or no buffer: nothing is taken.
        if (total == 0 || total > kMaxTotal)
            return;
        mpIncoming.reset(new (std::nothrow) uint8_t[total]);
        if (!mpIncoming)
            return;
        mState = RECEIVING;
        mSenderKey = key;
        mSenderRoute = route;
        mSenderMember = member;
        mIncomingTotal = total;
        mIncomingTransfer = word;
        mIncomingChannel = channel;
        mReceived = 0;
        mOwn = Peer{};
    }
    if (mState != RECEIVING || key != mSenderKey || total != mIncomingTotal || word != mIncomingTransfer)
        return;
    const uint64_t start = uint64_t(index) * kPiece;
    if (index < mOwn.mBase || index >= mOwn.mBase + kWindow || start >= total)
        return;
    const uint32_t size = std::min<uint32_t>(kPiece, total - uint32_t(start));
    if (!in.readBytes(mpIncoming.get() + start, size) || hasPiece(mOwn, index))
        return;
    setPiece(mOwn, index);
    mReceived += size;
    bool full = true;
    for (uint8_t b : mOwn.mBitmap)
        full &= b == 0xFF;
    if (full) {
        mOwn.mBase += kWindow;
        std::memset(mOwn.mBitmap, 0, sizeof(mOwn.mBitmap));
    }
    Peer& from = mPeers[mSenderMember];
    if (mReceived == mIncomingTotal && mIncomingTransfer != from.mLastTransfer) {
        from.mLastTransfer = mIncomingTransfer;
        deliver(mIncomingChannel, route, mpIncoming.get(), mIncomingTotal);
        endReceiving();
    }
}

void ProtocolBroadcast::step()
{
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!db || !(db->mState & SessionDatabase::STATE_IN_SESSION)) {
        resetAll();
        return;
    }
    if (mState == RECEIVING && (mSenderRoute < 0 || db->getRoute(mSenderRoute).mPeerKey != mSenderKey))
        endReceiving();
    if (mState == IDLE && mpLarge) {
        mState = SENDING;
        mNextPiece = 0;
        mProgress = 0;
        mStartTime = now();
        mCombined = Peer{};
        for (Peer& p : mPeers) {
            p.mBase = 0;
            std::memset(p.mBitmap, 0, sizeof(p.mBitmap));
        }
    }
    if (mState != SENDING)
        return;
    // Every other member's receipt combined; this peer counts as complete.
    bool everyone = true;
    bool first = true;
    for (int32_t m = 0; m < kMembers; ++m) {
        if (m == db->getSelfIndex() || !db->isMemberValid(m))
            continue;
        const Peer& p = mPeers[m];
        everyone &= hasAll(p);
        if (first || p.mBase < mCombined.mBase) {
            mCombined = p;
            first = false;
        } else if (p.mBase == mCombined.mBase) {
            for (uint32_t i = 0; i < kBitmapBytes; ++i)
                mCombined.mBitmap[i] &= p.mBitmap[i];
        }
    }
    if (everyone) {
        mState = IDLE;
        mProgress = mTotal;
        mpLarge.reset();
        return;
    }
    mNextPiece = std::max(mNextPiece, mCombined.mBase);
    if (mNextPiece >= pieceCount() || mNextPiece >= mCombined.mBase + kWindow)
        mNextPiece = mCombined.mBase;
}

} // namespace nNetwork
