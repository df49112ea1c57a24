// The seeds of the render resource fuzz targets are files of the test
// writers. Run with KX_RENDER_SEED_DIR set to fuzz/corpus to write them
// again (one folder per target below it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/deform_weight_map.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene_texture.h"
#include "engine/render/texture_resource.h"
#include "tests/fixtures/dwm_writer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/rtex_writer.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/fuzz/seed_file.h"

namespace {

struct Seed {
    const char* target;
    const char* name;
    std::vector<uint8_t> bytes;
    // Bytes the fuzz target reads before the file (its setting pick).
    size_t prefix;
};

std::vector<uint8_t> picked(uint8_t pick, std::vector<uint8_t> file)
{
    file.insert(file.begin(), pick);
    return file;
}

std::vector<Seed> makeSeeds()
{
    std::vector<Seed> seeds;
    kx::test::TexDesc plain;
    plain.width = plain.height = 16;
    plain.levels = 5;
    seeds.push_back({"tex_fuzz", "plain.tex", picked(0, kx::test::writeTex(plain)), 1});
    kx::test::TexDesc cube;
    cube.type = 6;
    cube.faces = 6;
    cube.width = cube.height = 8;
    cube.levels = 2;
    cube.format = 19;
    seeds.push_back({"tex_fuzz", "cube.tex", picked(7, kx::test::writeTex(cube)), 1});
    kx::test::TexDesc volume;
    volume.type = 3;
    volume.width = volume.height = 4;
    volume.depth = 4;
    volume.levels = 3;
    volume.format = 18;
    seeds.push_back({"tex_fuzz", "volume.tex", picked(3, kx::test::writeTex(volume)), 1});

    kx::test::RtexDesc target;
    seeds.push_back({"rtex_fuzz", "plain.rtex", picked(0, kx::test::writeRtex(target)), 1});
    target.followsRenderSize = true;
    target.width = target.height = 2048;
    seeds.push_back({"rtex_fuzz", "rate.rtex", picked(1, kx::test::writeRtex(target)), 1});
    kx::test::RtexDesc cubeTarget;
    cubeTarget.type = 6;
    cubeTarget.width = 16;
    seeds.push_back({"rtex_fuzz", "cube.rtex", picked(0, kx::test::writeRtex(cubeTarget)), 1});

    rSceneTexture scene;
    scene.mWidth = 64;
    scene.mHeight = 32;
    scene.mAttributes = 0x4 | 0x20 | 0x4000 | 0x2000;
    KxMemoryStream out;
    scene.save(&out);
    const uint8_t* block = static_cast<const uint8_t*>(out.getBuffer());
    seeds.push_back({"stex_fuzz", "scene.stex", std::vector<uint8_t>(block, block + out.tell()), 0});

    kx::test::DwmDesc map;
    map.sections[0].rows = 2;
    map.sections[0].vertices = {1, 2, 3, 4};
    map.first = {1};
    map.secondA = {2};
    map.secondB = {3};
    seeds.push_back({"dwm_fuzz", "one_section.dwm", kx::test::writeDwm(map), 0});

    const uint32_t words[] = {0xFFFE0300, 0x0200001F, 0x80000000, 0x900F0000, 0x0000FFFF};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words);
    seeds.push_back({"shader_blob_fuzz", "vertex.vso", std::vector<uint8_t>(bytes, bytes + sizeof(words)), 0});
    return seeds;
}

bool loads(const Seed& seed)
{
    std::vector<uint8_t> file(seed.bytes.begin() + long(seed.prefix), seed.bytes.end());
    KxMemoryStream stream(file.data(), uint32_t(file.size()), KxMemoryStream::FLAG_READ);
    const std::string target = seed.target;
    if (target == "tex_fuzz") {
        rTexture resource;
        return resource.load(&stream);
    }
    if (target == "rtex_fuzz") {
        rRenderTargetTexture resource;
        return resource.load(&stream);
    }
    if (target == "stex_fuzz") {
        rSceneTexture resource;
        return resource.load(&stream);
    }
    if (target == "dwm_fuzz") {
        rDeformWeightMap resource;
        return resource.load(&stream);
    }
    return platform::gfx::checkShaderByteCode(file, platform::gfx::ShaderKind::Vertex, 0x300) ==
           platform::gfx::Result::Ok;
}

using RenderSeeds = kx::test::RenderFixture;

} // namespace

TEST_F(RenderSeeds, EverySeedLoadsWhole)
{
    const char* dir = fuzz_seed::seedFolder("KX_RENDER_SEED_DIR");
    for (const Seed& seed : makeSeeds()) {
        EXPECT_TRUE(loads(seed)) << seed.name;
        if (dir) {
            const std::string folder = std::string(dir) + "/" + seed.target;
            EXPECT_TRUE(fuzz_seed::writeSeed(folder.c_str(), seed.name,
                                             {reinterpret_cast<const char*>(seed.bytes.data()), seed.bytes.size()}))
                << seed.name;
        }
    }
}
