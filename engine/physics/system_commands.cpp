// The physics system's command rings: posting, execution and the origin shift.
#include <cstring>
#include <type_traits>

#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

// Command kinds the executor knows.
enum Kind : uint32_t {
    KIND_POSITION = 3,
    KIND_ORIENTATION = 4,
    KIND_LINEAR_VELOCITY = 5,
    KIND_ANGULAR_VELOCITY = 6,
    KIND_STATE = 7,
    KIND_FORCE = 8,
    KIND_TORQUE = 9,
    KIND_FORCE_AT_POS = 10,
    KIND_ROW_WORD_68 = 11,
    KIND_ROW_WORD_69 = 12,
    KIND_ROW_WORD_70 = 13,
    KIND_ROW_VECTOR_60 = 14,
    KIND_ROW_WORD_83 = 15,
    KIND_SHIFT_ORIGIN = 16,
};

static_assert(std::is_trivially_copyable_v<JointRecord>);

// Word w (32-bit units from 0) of a constraint row.
void writeRowWord(JointRecord& row, uint32_t word, uint32_t value)
{
    static_assert(sizeof(JointRecord) / 4 > 83);
    std::memcpy(reinterpret_cast<uint8_t*>(&row) + word * 4, &value, sizeof(value));
}

// Reads {x, y, z, duration}; false when the ring runs out first.
bool readSlot(CommandRing& ring, KxVector4& out)
{
    return ring.readF32(out.x) && ring.readF32(out.y) && ring.readF32(out.z) && ring.readF32(out.w);
}

bool readVector(CommandRing& ring, KxVector3& out)
{
    return ring.readF32(out.x) && ring.readF32(out.y) && ring.readF32(out.z);
}

} // namespace

int64_t System::postCommand(const void* bytes, uint32_t size)
{
    const int32_t t = queueIndex();
    if (t < 0)
        return -1;
    CommandRing& ring = mRings[t];
    if (!ring.write(bytes, size)) {
        // The writer empties its own ring once the worker's steps are over.
        ScopedLock lock(*this);
        executeCommands(static_cast<uint32_t>(t));
        if (!ring.write(bytes, size))
            return -1;
    }
    return ring.getWritePosition();
}

void System::executeCommands(uint32_t t)
{
    CommandRing& ring = mRings[t % kMaxThreads];
    while (ring.getAvailable() >= CommandRing::kHeaderSize) {
        uint32_t kind = 0, index = 0;
        ring.readU32(kind);
        ring.readU32(index);
        // Indices past the arrays consume their payload and change nothing.
        RigidBody* body = index < mBodyCapacity ? &mBodies[index] : nullptr;
        JointRecord* row = index < mJointCapacity ? &mpJointRecords[index] : nullptr;
        switch (kind) {
            case KIND_POSITION:
            case KIND_ORIENTATION:
            case KIND_LINEAR_VELOCITY:
            case KIND_ANGULAR_VELOCITY:
            case KIND_STATE:
                if (body) {
                    const StateRows& f = *body->mpFront;
                    SolverBody& c = *body->mpCurrent;
                    StateRows& p = *body->mpPrevious;
                    if (kind == KIND_POSITION || kind == KIND_STATE)
                        c.mPosition = p.mPosition = f.mPosition;
                    if (kind == KIND_ORIENTATION || kind == KIND_STATE)
                        c.mOrientation = p.mOrientation = f.mOrientation;
                    if (kind == KIND_LINEAR_VELOCITY || kind == KIND_STATE)
                        c.mLinearVelocity = p.mLinearVelocity = f.mLinearVelocity;
                    if (kind == KIND_ANGULAR_VELOCITY || kind == KIND_STATE)
                        c.mAngularVelocity = p.mAngularVelocity = f.mAngularVelocity;
                }
                break;
            case KIND_FORCE:
            case KIND_TORQUE: {
                KxVector4 slot;
                if (readSlot(ring, slot) && body) {
                    if (kind == KIND_FORCE)
                        body->storeForce(slot);
                    else
                        body->storeTorque(slot);
                }
                break;
            }
            case KIND_FORCE_AT_POS: {
                KxVector4 slot;
                KxVector3 point;
                if (readSlot(ring, slot) && readVector(ring, point) && body) {
                    body->storeForce(slot);
                    const KxVector3 r = point - body->mpFront->mPosition.getVector3();
                    const KxVector3 torque = r.cross(slot.getVector3());
                    body->storeTorque(KxVector4(torque, slot.w));
                }
                break;
            }
            case KIND_ROW_WORD_68:
            case KIND_ROW_WORD_69:
            case KIND_ROW_WORD_70:
            case KIND_ROW_WORD_83: {
                static constexpr uint32_t kWords[] = {68, 69, 70, 0, 83};
                uint32_t value = 0;
                if (ring.readU32(value) && row)
                    writeRowWord(*row, kWords[kind - KIND_ROW_WORD_68], value);
                break;
            }
            case KIND_ROW_VECTOR_60: {
                KxVector3 v;
                if (readVector(ring, v) && row) {
                    const float words[4] = {v.x, v.y, v.z, 0.0f};
                    for (uint32_t i = 0; i < 4; ++i) {
                        uint32_t bits;
                        std::memcpy(&bits, &words[i], sizeof(bits));
                        writeRowWord(*row, 60 + i, bits);
                    }
                }
                break;
            }
            case KIND_SHIFT_ORIGIN: {
                KxVector3 offset, unused;
                if (readVector(ring, offset) && readVector(ring, unused))
                    moveAllBodies(KxVector4(offset, 0.0f));
                break;
            }
            default:
                // Never written: only the header is consumed.
                break;
        }
    }
}

void System::moveAllBodies(const KxVector4& offset)
{
    auto move = [&](uint32_t index) {
        RigidBody& body = mBodies[index];
        body.mpCurrent->mPosition = body.mpCurrent->mPosition + offset;
        body.mpPrevious->mPosition = body.mpPrevious->mPosition + offset;
        body.mpFront->mPosition = body.mpFront->mPosition + offset;
    };
    const uint32_t* dense = mBodyPool.getDense();
    for (uint32_t i = 0; i < mBodyPool.getActiveCount(); ++i)
        move(dense[i]);
    for (uint32_t i = 0; i < mBodyPool.getInactiveCount(); ++i)
        move(dense[mBodyCapacity - 1 - i]);
}

void System::shiftOrigin(const KxVector3& offset, const KxVector3& origin)
{
    CommandBuilder command(KIND_SHIFT_ORIGIN, 0);
    command.putF32(offset.x).putF32(offset.y).putF32(offset.z);
    command.putF32(origin.x).putF32(origin.y).putF32(origin.z);
    postCommand(command.data(), command.size());
}

} // namespace nPhysics
