// Loads arbitrary bytes as a "dwm" file and saves what came back.
#include "engine/render/deform_weight_map.h"
#include "fuzz/render_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RenderSetup& setup = fuzz::renderSetup();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream in(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    {
        rDeformWeightMap resource;
        if (resource.load(&in)) {
            KxMemoryStream out;
            resource.save(&out);
        }
    }
    setup.render->endFrame();
    setup.render->endFrame();
    return 0;
}
