// Loads arbitrary bytes as an "rtex" file, under a map name or not.
#include "engine/render/render_target_texture.h"
#include "fuzz/render_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool mapName = data[0] & 1;
    fuzz::loadInto<rRenderTargetTexture>(
        data + 1, size - 1, [&](rRenderTargetTexture& r) { r.setPath(mapName ? "rtex\\wall_NM" : "rtex\\wall"); });
    return 0;
}
