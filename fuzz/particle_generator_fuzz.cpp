// One particle generator element from fuzz bytes: a motion layout and
// envelope type, then the common, body, second and move records, wrapped
// into an effect list by the test writer, set up with the test particle
// kind and stepped for 60 frames.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "tests/fixtures/efl_writer.h"
#include "tests/fixtures/test_particle_kind.h"

namespace {

constexpr uint32_t kRecordSizes[4] = {192, 384, 64, 192};

// The next record from the input, zero-filled past its end.
kx::test::EflRecord takeRecord(const uint8_t*& data, size_t& size, uint32_t bytes)
{
    kx::test::EflRecord r(bytes);
    const size_t n = std::min<size_t>(size, bytes);
    for (size_t i = 0; i < n; ++i)
        r.u8(uint32_t(i), data[i]);
    data += n;
    size -= n;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1u << 13)
        return 0;
    static sEffect* system = new sEffect;
    const uint8_t motion = data[0] & 0xF;
    const uint8_t selectors = data[1];
    data += 2;
    size -= 2;
    kx::test::EflWriter w;
    kx::test::EflRecord joint(112);
    joint.f32(8, 1.0f).f32(16, 1.0f).f32(24, 1.0f).f32(60, 1.0f).f32(92, 1.0f);
    w.joints = {w.addRecord(joint)};
    uint32_t records[4];
    for (uint32_t k = 0; k < 4; ++k)
        records[k] = w.addRecord(takeRecord(data, size, kRecordSizes[k]));
    w.elements = {{0, 4, selectors, motion, records[0], records[1], records[2], records[3]}};
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rEffectList* list = new rEffectList;
    if (list->load(&stream)) {
        kx::test::TestGeneratorRig rig(list, selectors >> 6);
        if (rig.start()) {
            for (int i = 0; i < 60; ++i)
                rig.step();
        }
    }
    list->release();
    (void)system;
    return 0;
}
