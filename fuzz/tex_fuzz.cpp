// Loads arbitrary bytes as a "tex" file under every detail, mip-limit and
// quality setting the first byte picks.
#include "engine/render/texture_resource.h"
#include "fuzz/render_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    fuzz::renderSetup().scene.setTextureDetail(pick % 5);
    fuzz::renderSetup().scene.setTextureMipLimit((pick / 5) % 6);
    fuzz::loadInto<rTexture>(data + 1, size - 1, [&](rTexture& r) { r.setQuality((pick >> 5) % 5); });
    return 0;
}
