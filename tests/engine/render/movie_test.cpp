#include "engine/render/movie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/draw.h"
#include "engine/render/movie_resource.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "platform/film/film_reader_fake.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

using platform::film::FakeReader;
using platform::film::MediaKind;
using platform::film::MediaSubtype;
using platform::film::MediaType;

constexpr uint32_t kW = 8;
constexpr uint32_t kH = 4;
constexpr uint64_t kMs = 10000;

std::atomic<uint32_t> gUnitNow{0};
uint32_t unitClock()
{
    return gUnitNow.load();
}

// The films the fake reader plays: this many 40 ms pictures of Y value
// 10 + i (V 100 + i, U 200 + i).
uint32_t gPictures = 6;
bool gFailOpen = false;
uint32_t gFilmWidth = kW;

std::unique_ptr<platform::film::Reader> scriptedReader()
{
    auto reader = std::make_unique<FakeReader>();
    MediaType video;
    video.kind = MediaKind::Video;
    video.subtype = MediaSubtype::YV12;
    video.width = gFilmWidth;
    video.height = kH;
    video.timePerFrame = 40 * kMs;
    reader->outputs.push_back({video, {video}, 1});
    reader->duration = gPictures * 40 * kMs;
    if (gFailOpen)
        reader->failing.push_back("open");
    for (uint32_t i = 0; i < gPictures; ++i) {
        std::vector<uint8_t> bytes(kW * kH, uint8_t(10 + i));
        bytes.insert(bytes.end(), kW * kH / 4, uint8_t(100 + i));
        bytes.insert(bytes.end(), kW * kH / 4, uint8_t(200 + i));
        reader->samples.push_back({1, i * 40 * kMs, 40 * kMs, 0, bytes});
    }
    return reader;
}

struct MovieUnitTest : kx::test::RenderFixture {
    std::string bytes = "film";
    rMovieOnMemory* film = new rMovieOnMemory;
    std::unique_ptr<uMovie> unit = std::make_unique<uMovie>();

    MovieUnitTest()
    {
        gPictures = 6;
        gFailOpen = false;
        gFilmWidth = kW;
        gUnitNow = 1000;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        film->load(&stream);
        unit->setReaderFactory(&scriptedReader);
        unit->setClock(&unitClock);
        unit->setAudioEnable(false);
    }
    ~MovieUnitTest() override
    {
        unit.reset();
        film->release();
    }

    // Moves until the unit reaches status (the decoding thread runs on).
    bool moveUntil(uint32_t status)
    {
        for (int n = 0; n < 5000; ++n) {
            unit->move();
            if (unit->getStatus() == status)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Brings a fresh unit to one of the lasting states.
    bool reach(uint32_t status)
    {
        if (status == uMovie::STATUS_IDLE)
            return true;
        unit->setMovie(film);
        if (!moveUntil(uMovie::STATUS_READY))
            return false;
        switch (status) {
            case uMovie::STATUS_READY:
                return true;
            case uMovie::STATUS_PLAYING:
                unit->play();
                unit->move();
                return unit->getPlayerStatus() == cMoviePlayer::STATE_PLAYING;
            case uMovie::STATUS_PAUSED:
                return reach(uMovie::STATUS_PLAYING) && (unit->pause(), moveUntil(uMovie::STATUS_PAUSED));
            case uMovie::STATUS_STOPPED:
                return reach(uMovie::STATUS_PLAYING) && (unit->stop(), moveUntil(uMovie::STATUS_STOPPED));
            case uMovie::STATUS_SEEKED:
                return (unit->seek(), moveUntil(uMovie::STATUS_SEEKED));
            default:
                return false;
        }
    }
    // Row y of level 0 of a plane texture.
    std::vector<uint8_t> row(nDraw::Texture* texture, uint32_t y)
    {
        const nDraw::Texture::LockResult locked = texture->lock(0, 0);
        std::vector<uint8_t> out;
        if (locked.bits)
            out.assign(locked.bits + y * locked.pitch, locked.bits + y * locked.pitch + texture->getWidth());
        texture->unlock(0);
        return out;
    }
};

} // namespace

TEST_F(MovieUnitTest, EventsMoveTheStatesAsTheTableSays)
{
    enum Event { Play, Pause, Stop, Seek, ShutDown, Film, kEvents };
    struct Row {
        uint32_t from;
        uint32_t to[kEvents];
    };
    // Events outside their states change nothing.
    const Row rows[] = {
        {uMovie::STATUS_IDLE, {0, 0, 0, 0, 0, 1}},     {uMovie::STATUS_READY, {4, 3, 3, 10, 9, 1}},
        {uMovie::STATUS_PLAYING, {4, 5, 7, 10, 9, 4}}, {uMovie::STATUS_PAUSED, {4, 6, 7, 10, 9, 6}},
        {uMovie::STATUS_STOPPED, {4, 8, 8, 10, 9, 1}}, {uMovie::STATUS_SEEKED, {4, 11, 11, 10, 9, 11}},
    };
    for (const Row& r : rows) {
        for (int e = 0; e < kEvents; ++e) {
            SCOPED_TRACE(std::to_string(r.from) + " event " + std::to_string(e));
            unit = std::make_unique<uMovie>();
            unit->setReaderFactory(&scriptedReader);
            unit->setClock(&unitClock);
            unit->setAudioEnable(false);
            ASSERT_TRUE(reach(r.from));
            switch (e) {
                case Play:
                    unit->play();
                    break;
                case Pause:
                    unit->pause();
                    break;
                case Stop:
                    unit->stop();
                    break;
                case Seek:
                    unit->seek();
                    break;
                case ShutDown:
                    unit->shutDown();
                    break;
                case Film:
                    unit->setMovie(film);
                    break;
            }
            EXPECT_EQ(unit->getStatus(), r.to[e]);
        }
    }
}

TEST_F(MovieUnitTest, OpeningCopiesTheFactsAndAFailedFilmGoesBackToIdle)
{
    EXPECT_EQ(unit->getPlayerStatus(), 0u);
    EXPECT_EQ(unit->getDrawFrame(), uMovie::kNone);
    ASSERT_TRUE(reach(uMovie::STATUS_READY));
    EXPECT_EQ(unit->getVideoWidth(), kW);
    EXPECT_EQ(unit->getVideoHeight(), kH);
    EXPECT_EQ(unit->getPlayerStatus(), uint32_t(cMoviePlayer::STATE_READY));
    for (uint32_t set = 0; set < uMovie::kTextureSets; ++set) {
        ASSERT_NE(unit->getPlane(set, 0), nullptr);
        EXPECT_EQ(unit->getPlane(set, 0)->getWidth(), kW);
        EXPECT_EQ(unit->getPlane(set, 1)->getWidth(), kW / 2);
        EXPECT_EQ(unit->getPlane(set, 2)->getHeight(), kH / 2);
    }
    EXPECT_EQ(film->getRefCount(), 3) << "the test, the unit and its player hold the film";

    // A film the reader cannot open, and one wider than the device's
    // largest texture: back to 0 with no facts.
    for (int wide = 0; wide < 2; ++wide) {
        gFailOpen = !wide;
        gFilmWidth = wide ? render().getMaxTextureSize() + 2 : kW;
        unit = std::make_unique<uMovie>();
        unit->setReaderFactory(&scriptedReader);
        unit->setClock(&unitClock);
        unit->setMovie(film);
        unit->move();
        EXPECT_EQ(unit->getStatus(), uMovie::STATUS_OPENING);
        ASSERT_TRUE(moveUntil(uMovie::STATUS_IDLE)) << wide;
        EXPECT_EQ(unit->getVideoWidth(), 0u);
        EXPECT_EQ(unit->getPlayer(), nullptr);
        EXPECT_EQ(unit->getMovie(), nullptr);
        EXPECT_EQ(film->getRefCount(), 1);
    }
}

TEST_F(MovieUnitTest, PlayRotatesTheSetsAndUploadsDuePicturesRowByRow)
{
    ASSERT_TRUE(reach(uMovie::STATUS_READY));
    unit->play();
    // A Pause before the player plays would leave the unit waiting for
    // good: it is ignored.
    unit->pause();
    EXPECT_EQ(unit->getStatus(), uMovie::STATUS_PLAYING);
    // The first update rotates to a new set filled with zero: nothing is
    // waiting yet. Picture 0 is fetched and due now.
    unit->move();
    EXPECT_EQ(unit->getCurrentSet(), 1u);
    EXPECT_FALSE(unit->isPictureReady());
    EXPECT_EQ(row(unit->getPlane(1, 0), 0), std::vector<uint8_t>(kW, 0));
    // Due at 0 ms after its fetch: uploaded once time has passed.
    unit->move();
    EXPECT_EQ(unit->getDrawFrame(), 0u);
    gUnitNow += 1;
    unit->move();
    EXPECT_EQ(unit->getCurrentSet(), 2u);
    EXPECT_TRUE(unit->isPictureReady());
    EXPECT_EQ(unit->getDrawFrame(), 1u);
    for (uint32_t y = 0; y < kH; ++y) {
        EXPECT_EQ(row(unit->getPlane(2, 0), y), std::vector<uint8_t>(kW, 10)) << y;
    }
    EXPECT_EQ(row(unit->getPlane(2, 1), 1), std::vector<uint8_t>(kW / 2, 200)) << "U";
    EXPECT_EQ(row(unit->getPlane(2, 2), 1), std::vector<uint8_t>(kW / 2, 100)) << "V";
    // Picture 1 is due 40 ms later: nothing changes before.
    gUnitNow += 39;
    unit->move();
    EXPECT_EQ(unit->getDrawFrame(), 1u);
    gUnitNow += 1;
    unit->move();
    EXPECT_EQ(unit->getDrawFrame(), 2u);
    EXPECT_EQ(unit->getCurrentSet(), 0u);
    EXPECT_EQ(row(unit->getPlane(0, 0), kH - 1), std::vector<uint8_t>(kW, 11));
}

TEST_F(MovieUnitTest, PresentationModeOneShowsEveryPictureAtTheNextUpdate)
{
    unit->mPresentationMode = 1;
    ASSERT_TRUE(reach(uMovie::STATUS_READY));
    unit->play();
    for (uint32_t i = 0; i < 4; ++i) {
        unit->move();
        gUnitNow += 1;
    }
    // A millisecond apart, not 40: pictures 0, 1 and 2 uploaded one per
    // update.
    EXPECT_EQ(unit->getDrawFrame(), 3u);
    EXPECT_EQ(row(unit->getPlane(unit->getCurrentSet(), 0), 0), std::vector<uint8_t>(kW, 12));
}

TEST_F(MovieUnitTest, AFilmPlayedToItsEndStopsAtTheStartAgain)
{
    gPictures = 3;
    ASSERT_TRUE(reach(uMovie::STATUS_READY));
    unit->play();
    for (int n = 0; n < 50 && unit->getStatus() == uMovie::STATUS_PLAYING; ++n) {
        gUnitNow += 40;
        unit->move();
    }
    EXPECT_EQ(unit->getDrawFrame(), 3u);
    ASSERT_TRUE(moveUntil(uMovie::STATUS_STOPPED));
    unit->play();
    unit->move();
    gUnitNow += 1;
    unit->move();
    EXPECT_EQ(row(unit->getPlane(unit->getCurrentSet(), 0), 0), std::vector<uint8_t>(kW, 10)) << "from the start";
}

// The draw step records the "Movie" branch into the target; it fills the
// target black while no film plays (with mClear), keeps it while paused or
// before the first picture, and draws nothing without a target.
TEST_F(MovieUnitTest, DrawFillsOrKeepsTheTargetByState)
{
    render().createFrameMemory(1u << 20);
    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 16, 8, 1, 39, false));
    std::vector<cDraw::Tag> tags(1024);
    // Tags recorded in the "Movie" branch; -1 when there is no branch.
    auto drawn = [&]() -> int {
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        unit->draw(&list);
        if (list.getBranchNum() == 0)
            return -1;
        const cDraw::BranchCommand* branch = list.getBranch(0);
        EXPECT_STREQ(branch->mpName, "Movie");
        return int(branch->mTagNum);
    };
    EXPECT_EQ(drawn(), -1) << "no target";
    unit->setRenderTarget(target);
    EXPECT_EQ(target->getRefCount(), 2);
    EXPECT_GT(drawn(), 0) << "idle: black";
    unit->setMovie(film);
    ASSERT_TRUE(moveUntil(uMovie::STATUS_READY));
    EXPECT_GT(drawn(), 0) << "ready: black";
    unit->play();
    unit->move();
    EXPECT_EQ(drawn(), 0) << "playing before the first picture: kept";
    gUnitNow += 1;
    unit->move();
    ASSERT_TRUE(unit->isPictureReady());
    EXPECT_GT(drawn(), 0) << "playing a picture";
    unit->pause();
    ASSERT_TRUE(moveUntil(uMovie::STATUS_PAUSED));
    EXPECT_EQ(drawn(), 0) << "paused: kept";
    unit->stop();
    ASSERT_TRUE(moveUntil(uMovie::STATUS_STOPPED));
    EXPECT_GT(drawn(), 0) << "stopped: black";
    unit->setClear(false);
    EXPECT_EQ(drawn(), 0) << "stopped without mClear: kept";
    // Setting the same target again keeps one reference.
    unit->setRenderTarget(target);
    EXPECT_EQ(target->getRefCount(), 2);
    unit->setRenderTarget(nullptr);
    EXPECT_EQ(target->getRefCount(), 1);
    target->release();
}

TEST_F(MovieUnitTest, APictureIsDrawnFromTheCurrentPlanesOverTheWholeTarget)
{
    kx::test::ShaderPackageBuilder b;
    const uint32_t technique = b.id(b.technique("TMovie", std::vector<rShader2::Pass>(1)));
    const uint32_t planes[3] = {b.id(b.texture("TexMovieY")), b.id(b.texture("TexMovieU")),
                                b.id(b.texture("TexMovieV"))};
    const uint32_t layouts[5] = {b.id(b.layout("VertexScreenQuad", 1))};
    sShader2 shaders(b.build(), false);
    const uint32_t techniques[] = {technique};
    kx::test::cacheTechniquePrograms(shaders, 0, techniques, layouts, planes);
    render().createFrameMemory(1u << 20);
    render().createDynamicBuffers(1u << 20, 1u << 16);
    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 16, 8, 1, 39, false));
    unit->setRenderTarget(target);
    std::vector<cDraw::Tag> tags(1024);
    // The "Movie" branch's tags.
    auto branchTags = [&] {
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        unit->draw(&list);
        EXPECT_EQ(list.getBranchNum(), 1u);
        const cDraw::BranchCommand* branch = list.getBranch(0);
        return std::vector<cDraw::Tag>(branch->mpTags, branch->mpTags + branch->mTagNum);
    };
    unit->setMovie(film);
    ASSERT_TRUE(moveUntil(uMovie::STATUS_READY));
    render().beginFrame();
    EXPECT_TRUE(draws(branchTags()).empty()) << "ready: the target is only cleared";
    render().endFrame();
    unit->play();
    unit->move();
    gUnitNow += 1;
    unit->move();
    ASSERT_TRUE(unit->isPictureReady());
    render().beginFrame();
    const std::vector<cDraw::Tag> playing = branchTags();
    const std::vector<const cDraw::DrawCommand*> drawn = draws(playing);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->mpSnapshot->colour[0], target->getTexture()->getRenderTargetView(0));
    ASSERT_EQ(drawn[0]->mpShader->valueNum, 3u);
    for (uint32_t plane = 0; plane < 3; ++plane)
        EXPECT_EQ(drawn[0]->mpShader->values[plane],
                  reinterpret_cast<uintptr_t>(unit->getPlane(unit->getCurrentSet(), plane)))
            << plane;
    // Top left, bottom left, top right, bottom right: x, y, u, v.
    const kx::test::Quad expected = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
    EXPECT_EQ(quads(playing)[0], expected);
    render().endFrame();
    unit->setRenderTarget(nullptr);
    target->release();
}
