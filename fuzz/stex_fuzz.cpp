// Loads arbitrary bytes as an "stex" property file and builds its scene.
#include "engine/render/scene_texture.h"
#include "fuzz/render_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::loadInto<rSceneTexture>(data, size, [](rSceneTexture&) {});
    return 0;
}
