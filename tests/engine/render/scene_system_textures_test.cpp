#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/random.h"
#include "engine/core/io/registry.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/framework/resource_system.h"
#include "engine/render/scene_params.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "tests/engine/render/scene_draw_fixture.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/tex_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using namespace nDraw;

// A renderer and a resource system over a data tree the test fills with
// the scene's resource textures before making the scene.
class SceneTextures : public kx::test::RenderFixture {
protected:
    SceneTextures()
    {
        mResources = std::make_unique<sResource>(sResource::kDefaultRingSize);
        mResources->setRootDirectory(mFolder.path().c_str());
        mResources->setForceBackGround(false);
    }
    ~SceneTextures() override
    {
        scene.reset();
        mResources.reset();
    }
    void write(const char* enginePath, bool cube)
    {
        kx::test::TexDesc desc;
        if (cube) {
            desc.type = 6;
            desc.faces = 6;
        }
        std::string relative = enginePath;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::vector<uint8_t> bytes = kx::test::writeTex(desc);
        const std::filesystem::path path = mFolder / ("nativePCVosk/" + relative + ".tex");
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Texel (column, row) of a face as a 32-bit word.
    static uint32_t texel(Texture* texture, uint32_t face, uint32_t column, uint32_t row)
    {
        const Texture::LockResult locked = texture->lock(face, 0);
        uint32_t word = 0;
        if (locked.bits)
            std::memcpy(&word, locked.bits + row * locked.pitch + column * 4, 4);
        texture->unlock(face);
        return word;
    }

    TempFolder mFolder;
    std::unique_ptr<sResource> mResources;
    std::unique_ptr<sScene> scene;
};

TEST_F(SceneTextures, MadeTexturesReadBackAsSpecified)
{
    write(sScene::kFontPath, false);
    write(sScene::kDefaultCubePath, true);
    scene = std::make_unique<sScene>(16);
    auto get = [&](uint32_t which) { return scene->getSystemTexture(which); };
    ASSERT_NE(get(sScene::TEX_FONT), nullptr);
    ASSERT_NE(scene->getDefaultCube(), nullptr);
    EXPECT_EQ(scene->getDefaultCube()->getKind(), uint32_t(Texture::KIND_CUBE));
    // Missing compare and detail font leave just those absent.
    EXPECT_EQ(get(sScene::TEX_COMPARE), nullptr);
    EXPECT_EQ(get(sScene::TEX_DETAIL_FONT), nullptr);

    EXPECT_EQ(texel(get(sScene::TEX_WHITE), 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(texel(get(sScene::TEX_GREY), 0, 0, 0), 0xFF808080u);
    EXPECT_EQ(texel(get(sScene::TEX_BLACK), 0, 0, 0), 0x00000000u);

    // Noise: one draw of the seeded generator per texel, row by row.
    KxRandom random(12345);
    Texture* noise = get(sScene::TEX_NOISE);
    ASSERT_EQ(noise->getWidth(), 32u);
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t byte = (random.rand() >> 8) & 0xFF;
        EXPECT_EQ(texel(noise, 0, i % 32, i / 32), byte * 0x01010101u) << i;
    }
    const uint32_t dither[4][4] = {{8, 200, 56, 248}, {136, 72, 184, 120}, {40, 232, 24, 216}, {168, 104, 152, 88}};
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(texel(get(sScene::TEX_DITHER), 0, c, r), dither[r][c] * 0x01010101u) << r << c;

    // Normal decode: green from x, blue from y of the texel's place on
    // the disc; red and alpha full; outside the disc both 0.
    struct Case {
        uint32_t column, row, green, blue;
    } const decodeCases[] = {
        {0, 0, 0, 0},         {255, 255, 0, 0},     {255, 128, 0, 0}, // outside
        {128, 128, 128, 128}, {192, 128, 238, 128}, {64, 200, 44, 222}, {10, 128, 36, 127},
    };
    for (const Case& c : decodeCases)
        EXPECT_EQ(texel(get(sScene::TEX_NORMAL_DECODE), 0, c.column, c.row), 0xFFFF0000u | c.green << 8 | c.blue)
            << c.column << "," << c.row;

    // Cubes: the axis colours, the atlas corners and the face coordinates.
    const uint32_t axes[6] = {0x00FF0000, 0x00FF0000, 0x0000FF00, 0x0000FF00, 0x000000FF, 0x000000FF};
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(texel(get(sScene::TEX_AXIS_CUBE), f, 0, 0), axes[f]) << f;
        EXPECT_EQ(texel(get(sScene::TEX_FACE_CUBE), f, 0, 0), (65535 * (f % 3) / 3) | ((65535 * (f / 3) / 2) << 16))
            << f;
        EXPECT_EQ(texel(get(sScene::TEX_FACE_COORD_CUBE), f, 63, 0), 0xFFFFu) << f;
        EXPECT_EQ(texel(get(sScene::TEX_FACE_COORD_CUBE), f, 21, 42), (65535u * 21 / 63) | ((65535u * 42 / 63) << 16))
            << f;
    }
}

// Without the font or the default cube nothing after it is made.
TEST_F(SceneTextures, MissingFontOrDefaultCubeStopsCreation)
{
    struct Case {
        bool font, cube;
    } const cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        if (c.font)
            write(sScene::kFontPath, false);
        if (c.cube)
            write(sScene::kDefaultCubePath, true);
        scene = std::make_unique<sScene>(16);
        EXPECT_EQ(scene->getSystemTexture(sScene::TEX_WHITE), nullptr) << c.font;
        EXPECT_EQ(scene->getSystemTexture(sScene::TEX_NORMAL_DECODE), nullptr) << c.font;
        EXPECT_EQ(scene->getDefaultCube() != nullptr, c.cube && c.font) << c.font;
        scene.reset();
        std::filesystem::remove_all(mFolder.path() + "/nativePCVosk");
    }
}

} // namespace

namespace {

// A draw list over a scene made after its resources were written.
class SceneTexturesInDraws : public SceneDrawFixture {
protected:
    SceneTexturesInDraws()
    {
        package().padTo(1400);
        start();
        mResources = std::make_unique<sResource>(sResource::kDefaultRingSize);
        mResources->setRootDirectory(mFolder.path().c_str());
        mResources->setForceBackGround(false);
        for (const char* path : {sScene::kFontPath, sScene::kDefaultCubePath}) {
            kx::test::TexDesc desc;
            desc.type = path == sScene::kDefaultCubePath ? 6 : 2;
            desc.faces = path == sScene::kDefaultCubePath ? 6 : 1;
            std::string relative = path;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::vector<uint8_t> bytes = kx::test::writeTex(desc);
            const std::filesystem::path file = mFolder / ("nativePCVosk/" + relative + ".tex");
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        scene.reset();
        scene = std::make_unique<sScene>(64);
    }
    ~SceneTexturesInDraws() override
    {
        scene.reset();
        mResources.reset();
    }
    TempFolder mFolder;
    std::unique_ptr<sResource> mResources;
};

// Without an ambient light the environment cube is the scene's default
// cube, under its id; the root list's constants bind it too.
TEST_F(SceneTexturesInDraws, DefaultCubeWithoutAnAmbientLight)
{
    Texture* cube = scene->getDefaultCube();
    ASSERT_NE(cube, nullptr);
    const sShader2::Param bound{reinterpret_cast<uintptr_t>(cube),
                                nSceneParam::kEnvCubeId | (cube->getIdentifier() & 0xFFF)};
    scene->move();
    scene->setupAmbientLighting(&list, 1, sScene::AMBIENT_ENV_CUBE, {0, 0, 0, 1});
    EXPECT_EQ(list.getParam(nSceneParam::ENV_CUBE), bound);
    list.setParam(nSceneParam::ENV_CUBE, 0, 0);
    scene->setupSceneConstants(&list);
    EXPECT_EQ(list.getParam(nSceneParam::ENV_CUBE), bound);
}

} // namespace

namespace {

class SceneTextureInfos : public SceneDrawFixture {};

// Named textures of the package in package order, at most 128; unnamed
// textures and other objects are left out.
TEST_F(SceneTextureInfos, NamedPackageTexturesInOrderUpTo128)
{
    auto& b = package();
    b.other("notATexture");
    const uint32_t first = b.texture("tDiffuse");
    rShader2::Object unnamed;
    unnamed.mKind = rShader2::KIND_TEXTURE;
    b.add(unnamed, true);
    const uint32_t second = b.texture("tNormal");
    for (uint32_t i = 0; i < 130; ++i)
        b.texture("tExtra" + std::to_string(i));
    start();
    scene.reset();
    scene = std::make_unique<sScene>(16);
    const std::vector<sScene::TextureInfo>& infos = scene->getTextureInfos();
    ASSERT_EQ(infos.size(), sScene::kMaxTextureInfos);
    EXPECT_EQ(infos[0].mName, "tDiffuse");
    EXPECT_EQ(infos[0].mIndex, first);
    EXPECT_TRUE(infos[0].mEnable);
    EXPECT_EQ(infos[1].mName, "tNormal");
    EXPECT_EQ(infos[1].mIndex, second);
    EXPECT_EQ(infos[127].mName, "tExtra125");

    // Tools see the same list through the scene's properties.
    KxPropertyList list;
    scene->registerProperties(&list);
    KxProperty* entry = list.find("mTextureInfos");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCount(), sScene::kMaxTextureInfos);
    entry->mIndex = 1;
    KxObject* secondInfo = entry->getData();
    ASSERT_EQ(secondInfo, &infos[1]);
    KxPropertyList fields;
    secondInfo->registerProperties(&fields);
    EXPECT_STREQ(fields.find("mName")->getString(), "tNormal");
    fields.find("mEnable")->setBool(0);
    EXPECT_FALSE(infos[1].mEnable);
    EXPECT_TRUE(infos[0].mEnable);
    entry->mIndex = sScene::kMaxTextureInfos;
    EXPECT_EQ(entry->getData(), nullptr);
}

} // namespace

namespace {

// The texture settings as configuration items, read from a settings file
// the test writes; the application (headless, never run) holds them.
class SceneTextureItems : public kx::test::RenderFixture {
protected:
    SceneTextureItems() : mApp("test --headless")
    {
        mSavedPath = KxRegistry::getInstance().getPath();
        KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, (mFolder / "config.ini").c_str(), false);
    }
    ~SceneTextureItems() override { KxRegistry::getInstance().setup(KxRegistry::KIND_PATH, mSavedPath.c_str(), false); }
    std::string text(const char* name)
    {
        const int32_t index = mApp.findItem(name, sApp::GROUP_GRAPHICS);
        if (index < 0)
            return "missing";
        char buffer[sApp::Item::kValueTextSize];
        mApp.getItem(uint32_t(index))->getValueText(buffer);
        return buffer;
    }

    TempFolder mFolder;
    std::string mSavedPath;
    sApp mApp;
};

TEST_F(SceneTextureItems, SettingsFileChoosesDetailAndMipLimitByName)
{
    struct Case {
        const char* file;
        uint32_t detail, mipLimit;
        const char* detailText;
        const char* mipText;
    };
    const Case cases[] = {
        {"", 0, 1, "HIGHEST", "2"}, // the initial values
        {"TextureDetail=medium\nTextureMipLimite=256\n", 2, 8, "MEDIUM", "256"},
        {"TextureDetail=LOWEST\nTextureMipLimite=1\n", 4, 0, "LOWEST", "1"},
        {"TextureDetail=5\nTextureMipLimite=512\n", 0, 1, "HIGHEST", "2"}, // not in the tables
        {"TextureDetail=Unknown\nTextureMipLimite=32\n", 0, 5, "HIGHEST", "32"},
    };
    for (const Case& c : cases) {
        std::ofstream(mFolder / "config.ini") << "[GRAPHICS]\n" << c.file;
        sScene scene(4);
        mApp.loadConfig(sApp::GROUP_GRAPHICS);
        EXPECT_EQ(scene.getTextureDetail(""), c.detail) << c.file;
        EXPECT_EQ(scene.getTextureMipLimit(), c.mipLimit) << c.file;
        EXPECT_EQ(text("TextureDetail"), c.detailText) << c.file;
        EXPECT_EQ(text("TextureMipLimite"), c.mipText) << c.file;
        mApp.deleteItems();
    }
}

} // namespace
