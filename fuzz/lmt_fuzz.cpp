// Loads arbitrary bytes as a motion list; when the load succeeds, evaluates
// every track of every motion at frames taken from the input, walking each
// cursor forwards and backwards, and reads the sequence flags and curve
// keys. A load may fail; nothing may crash or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/model/motion_list.h"

namespace {

// A frame as a whole number the sequence walk can take; NaN and huge
// values included.
int32_t wholeFrame(float frame)
{
    if (!(frame > -1e6f && frame < 1e6f))
        return 0;
    return int32_t(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    rMotionList list;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!list.load(&stream))
        return 0;
    // Frames from the input's first bytes, so the fuzzer steers them.
    float frames[6] = {0.0f, 1.5f, 1e7f, -2.0f, 3.25f, 0.5f};
    std::memcpy(frames, data + 8, size >= 8 + sizeof(frames) ? sizeof(frames) : 0);
    float sink = 0.0f;
    for (uint32_t m = 0; m < list.getMotionNum(); ++m) {
        const rMotionList::Motion* motion = list.getMotion(m);
        if (!motion)
            continue;
        for (uint32_t t = 0; t < motion->getTrackNum(); ++t) {
            nMotionTrack::TrackCursor cursor;
            nMotionTrack::initTrackCursor(cursor, &motion->getTrack(t));
            for (float frame : frames)
                sink += nMotionTrack::evalTrack(cursor, frame).x;
        }
        for (uint32_t k = 0; k < rMotionList::kSequenceBlockNum; ++k)
            sink += float(motion->getSequenceBlock(k).getFlags(wholeFrame(frames[1]), wholeFrame(frames[4])) & 1);
        for (uint32_t c = 0; c < motion->getCurveNum(); ++c) {
            const rMotionList::KeyFrameCurve& curve = motion->getCurves()[c];
            for (uint32_t key = 0; key < curve.mKeyNum; ++key)
                sink += float(curve.getFrame(key) + curve.getValue(key)) + curve.getTangent1(key);
        }
    }
    volatile float keep = sink;
    (void)keep;
    return 0;
}
