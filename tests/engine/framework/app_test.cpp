#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "platform/online/online.h"
#include "platform/online/online_fake.h"
#include "tests/platform/temp_folder.h"

namespace {

std::vector<std::string> arguments()
{
    std::vector<std::string> args;
    for (uint32_t n = 0; n < sApp::getArgCount(); ++n)
        args.push_back(sApp::getArg(n));
    return args;
}

using Args = std::vector<std::string>;

TEST(AppResolution, ParsesWidthAndHeightWithinTheLimits)
{
    const struct {
        const char* text;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"1920x1080", 1920, 1080},
        {"1920_1080", 1920, 1080},
        {"1920 - 1080", 1920, 1080},
        {"800", 800, 720},
        {"100x100", 640, 480},
        {"9000x9000", 8192, 8192},
        {"x_- abc", 1280, 720},
        {"", 1280, 720},
        {nullptr, 1280, 720},
        {"1024x768x32", 1024, 768},
        {"99999999999999999999x1", 8192, 480},
        {"1.5x2.5", 640, 480},
        {"W1600H900", 1600, 900},
    };
    for (const auto& c : cases) {
        const sApp::Resolution r = sApp::parseResolution(c.text);
        EXPECT_EQ(r.width, c.width) << (c.text ? c.text : "(null)");
        EXPECT_EQ(r.height, c.height) << (c.text ? c.text : "(null)");
    }
}

TEST(AppCommandLine, SplitsAtBlanksOutsideQuotes)
{
    const struct {
        const char* line;
        Args args;
    } cases[] = {
        {"game.exe \"a b\" c", {"game.exe", "a b", "c"}},
        {"  game.exe\t-x   -y  ", {"game.exe", "-x", "-y"}},
        {"game.exe \"", {"game.exe", "\""}},
        {"game.exe \"\"", {"game.exe", ""}},
        {"game.exe a\"b c\"d e", {"game.exe", "a\"b c\"d", "e"}},
        {"game.exe \"a b\"c", {"game.exe", "\"a b\"c"}},
        {"game.exe \"open", {"game.exe", "\"open"}},
        // A double-byte character whose second byte is a blank or a quote
        // stays whole and does not split or quote.
        {"game.exe \x82\x20x \x83\x22y", {"game.exe", "\x82\x20x", "\x83\x22y"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        sApp::parseCommandLine(c.line);
        EXPECT_EQ(arguments(), c.args) << '[' << c.line << ']';
    }
    sApp::freeCommandLine();
    EXPECT_EQ(sApp::getArgCount(), 0u);
    EXPECT_EQ(sApp::getArg(0), nullptr);
}

TEST(AppCommandLine, ResponseFileGivesTheFirstLine)
{
    TempFolder folder;
    writeBytes(folder / "args.txt", "game.exe \"x y\" -one\r\nignored line\n");
    writeBytes(folder / "long.txt", std::string(40000, 'a'));

    const struct {
        std::string line;
        Args args;
    } cases[] = {
        {"@" + (folder / "args.txt"), {"game.exe", "x y", "-one"}},
        {"  @\"" + (folder / "args.txt") + "\" -two", {"game.exe", "x y", "-one", "-two"}},
        {"@" + (folder / "args.txt") + "\t\"p q\"", {"game.exe", "x y", "-one", "p q"}},
        {"@" + (folder / "long.txt"), {std::string(32768, 'a')}},
    };
    for (const auto& c : cases) {
        sApp::parseCommandLine(c.line.c_str());
        EXPECT_EQ(arguments(), c.args) << c.line;
    }
    sApp::freeCommandLine();
}

TEST(AppCommandLineDeathTest, MissingResponseFileIsFatal)
{
    EXPECT_EXIT(sApp::parseCommandLine("@/nonexistent/kx_args.txt"), testing::ExitedWithCode(1), "Failed open file");
}

TEST(AppCommandLine, BuiltLineSplitsBackIntoTheArguments)
{
    const char* argv[] = {"/opt/game", "plain", "with blank", "", "tab\there", "--frames", "3"};
    const KxString line = sApp::buildCommandLine(7, argv);
    EXPECT_STREQ(line.getText(), "/opt/game plain \"with blank\" \"\" \"tab\there\" --frames 3");
    sApp::parseCommandLine(line.getText());
    EXPECT_EQ(arguments(), Args(std::begin(argv), std::end(argv)));
    sApp::freeCommandLine();
}

TEST(AppLanguage, StoreNamesMapToTheGameIndexes)
{
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {
        {"japanese", 0},   {"english", 1},    {"french", 2},   {"spanish", 3},    {"german", 4},     {"italian", 5},
        {"koreana", 6},    {"tchinese", 7},   {"schinese", 8}, {"portuguese", 9}, {"russian", 10},   {"polish", 11},
        {"dutch", 12},     {"finnish", 13},   {"swedish", 14}, {"danish", 15},    {"norwegian", 16}, {"czech", 17},
        {"hungarian", 18}, {"brazilian", 20}, {"turkish", 22}, {"arabic", 24},    {"thai", 25},      {"greek", 26},
        {"ukrainian", 27}, {"English", 28},   {"klingon", 28}, {"", 28},          {nullptr, 28},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sApp::findLanguage(c.name), c.index) << (c.name ? c.name : "(null)");
}

TEST(AppLanguage, ComesFromTheStoreClient)
{
    {
        sApp app("game --headless");
        EXPECT_EQ(app.getLanguage(), sApp::kLanguageUnknown);
    }
    platform::online::FakeClient swedish("swedish");
    platform::online::setClient(0, &swedish);
    {
        sApp app("game --headless");
        EXPECT_EQ(app.getLanguage(), 14);
    }
    platform::online::FakeClient unknown("elvish");
    platform::online::setClient(0, &unknown);
    {
        sApp app("game --headless");
        EXPECT_EQ(app.getLanguage(), sApp::kLanguageUnknown);
    }
    platform::online::setClient(0, nullptr);
    EXPECT_EQ(swedish.getInitCount(), 1u);
}

TEST(AppOptions, CommandLinesGiveTheirVerdictSwitchesAndMessage)
{
    using Verdict = cAppOptions::Verdict;
    const struct {
        const char* line;
        Verdict verdict;
        bool multiDisplay;
        uint32_t frames;
        const char* error; // the whole line for an error
    } cases[] = {
        {"game", Verdict::Run, false, 0, ""},
        {"game --headless", Verdict::Run, false, 0, ""},
        {"game --headless -MULTIDISPLAY", Verdict::Run, true, 0, ""},
        {"game --headless /MultiDisplay", Verdict::Run, true, 0, ""},
        {"game --headless x/multidisplayy", Verdict::Run, true, 0, ""},
        {"/path/multidisplay/game --headless", Verdict::Run, false, 0, ""}, // the program's own name does not count
        {"game --headless --frames 7", Verdict::Run, false, 7, ""},
        {"game --frames 4294967295", Verdict::Run, false, 4294967295u, ""},
        {"game \"--frames\" 3", Verdict::Run, false, 3, ""}, // quotes go before options are read
        {"game --help", Verdict::Help, false, 0, ""},
        {"game -openautomate \"a b\" --frames 2", Verdict::Run, false, 2, ""}, // the text is the switch's
        {"game --frames 5 -openautomate", Verdict::Run, false, 5, ""},
        {"game -openautomate=x", Verdict::Run, false, 0, ""},
        {"game -OpenAutomate", Verdict::Error, false, 0, "unknown argument '-OpenAutomate'"},
        {"game --frames 2 --help", Verdict::Help, false, 2, ""},
        {"game --headless multidisplay", Verdict::Error, false, 0, "unknown argument 'multidisplay'"},
        {"game --nonsense", Verdict::Error, false, 0, "unknown argument '--nonsense'"},
        {"game --frames=60", Verdict::Error, false, 0, "unknown argument '--frames=60'"},
        {"game -h", Verdict::Error, false, 0, "unknown argument '-h'"},
        {"game --frames abc", Verdict::Error, false, 0,
         "option '--frames' takes a whole number from 1 to 4294967295, not 'abc'"},
        {"game --frames -5", Verdict::Error, false, 0,
         "option '--frames' takes a whole number from 1 to 4294967295, not '-5'"},
        {"game --frames 0", Verdict::Error, false, 0,
         "option '--frames' takes a whole number from 1 to 4294967295, not '0'"},
        {"game --frames 12abc", Verdict::Error, false, 0,
         "option '--frames' takes a whole number from 1 to 4294967295, not '12abc'"},
        {"game --frames 4294967296", Verdict::Error, false, 0,
         "option '--frames' takes a whole number from 1 to 4294967295, not '4294967296'"},
        {"game --frames", Verdict::Error, false, 0, "option '--frames' needs a number of frames"},
        {"game --help --nonsense", Verdict::Error, false, 0, "unknown argument '--nonsense'"},
    };
    for (const auto& c : cases) {
        sApp app(c.line);
        const cAppOptions& options = app.getOptions();
        EXPECT_EQ(options.verdict, c.verdict) << c.line;
        EXPECT_EQ(options.error, c.error) << c.line;
        if (c.verdict == Verdict::Error)
            continue;
        EXPECT_EQ(app.isMultiDisplay(), c.multiDisplay) << c.line;
        EXPECT_EQ(app.getFrameLimit(), c.frames) << c.line;
    }
}

TEST(AppOptions, GfxNamesTheGraphicsDevice)
{
    using Graphics = cAppOptions::Graphics;
    const struct {
        const char* line;
        cAppOptions::Verdict verdict;
        Graphics graphics;
        const char* error;
    } cases[] = {
        {"game", cAppOptions::Verdict::Run, Graphics::Automatic, ""},
        {"game --gfx opengl --headless", cAppOptions::Verdict::Run, Graphics::OpenGL, ""},
        {"game --gfx reference", cAppOptions::Verdict::Run, Graphics::Reference, ""},
        {"game --gfx OpenGL", cAppOptions::Verdict::Error, Graphics::Automatic,
         "option '--gfx' takes 'opengl' or 'reference', not 'OpenGL'"},
        {"game --gfx", cAppOptions::Verdict::Error, Graphics::Automatic, "option '--gfx' needs a device name"},
    };
    for (const auto& c : cases) {
        sApp app(c.line);
        EXPECT_EQ(app.getOptions().verdict, c.verdict) << c.line;
        EXPECT_EQ(app.getOptions().graphics, c.graphics) << c.line;
        EXPECT_EQ(app.getOptions().error, c.error) << c.line;
    }
}

// Help and mistakes start nothing: no window system of a display, no lock,
// no window, no main thread.
TEST(AppOptions, CreateRefusesWhatIsNotARun)
{
    for (const char* line : {"game --help", "game --nonsense", "game --frames"}) {
        sApp app(line);
        EXPECT_FALSE(app.getWindowSystem().hasDisplay()) << line;
        EXPECT_FALSE(app.create("Test", &sMain::DTI())) << line;
        EXPECT_EQ(app.getCreateFailure(), sApp::CreateFailure::Options) << line;
        EXPECT_FALSE(app.getInstanceGuard().isHeld()) << line;
        EXPECT_EQ(app.getMainWindow(), 0u) << line;
    }
}

TEST(App, ConstructionSetsTheInstanceAndSwitchesTheScreenSaverOff)
{
    sApp* app = new sApp("game --headless");
    EXPECT_EQ(sApp::mpInstance, app);
    EXPECT_FALSE(app->getWindowSystem().isScreenSaverEnabled());
    EXPECT_FALSE(app->isActive());
    EXPECT_FALSE(app->isExiting());
    EXPECT_EQ(sApp::getArgCount(), 2u);
    delete app;
    EXPECT_EQ(sApp::mpInstance, nullptr);
    EXPECT_EQ(sApp::getArgCount(), 0u);
}

} // namespace
