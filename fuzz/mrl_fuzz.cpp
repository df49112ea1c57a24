// Loads arbitrary bytes as an "mrl" material file and creates its
// materials against a small shader system.
#include <vector>

#include "engine/render/material_resource.h"
#include "fuzz/shader_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::shaderSetup();
    static uint32_t runs = 0;
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    bool loaded = false;
    {
        rMaterial materials;
        loaded = materials.load(&stream);
        if (loaded && materials.afterLoad())
            materials.findMaterial("body");
    }
    // Generated textures are released through the render system's frames,
    // which are slow: run them after loads that made textures, and now and
    // then for refused files that made some before the refusal.
    if (loaded || ++runs % 64 == 0) {
        fuzz::renderSetup().render->endFrame();
        fuzz::renderSetup().render->endFrame();
    }
    return 0;
}
