#pragma once
#include <cstdint>
#include <string>

// What the program's arguments ask for. The engine knows "--headless",
// "--frames N", "--gfx NAME", "--help" and the multi-display switch (any argument that
// holds "/multidisplay" or "-multidisplay" in any letter case) and
// "-openautomate" with its option text, which the benchmark reads; any other
// argument is an error the program reports before it starts anything.
struct cAppOptions {
    enum class Verdict : uint32_t {
        Run,
        Help,  // "--help": the caller prints usage() and ends with 0
        Error, // the caller prints error and ends with kUsageExitCode
    };
    // The graphics device "--gfx" names; Automatic takes the OpenGL device
    // in a window and the reference device headless.
    enum class Graphics : uint32_t { Automatic, Reference, OpenGL };

    // The conventional status of a command-line mistake.
    static constexpr int kUsageExitCode = 2;

    Verdict verdict = Verdict::Run;
    bool headless = false;
    bool multiDisplay = false;
    Graphics graphics = Graphics::Automatic;
    // 0 when the frame count is not limited.
    uint32_t frameLimit = 0;
    // One line naming the offending argument, without a line break.
    std::string error;

    // The arguments after the program's name.
    static cAppOptions read(const char* const* args, uint32_t count);
    // The option list, one per line, for "--help".
    static const char* usage();
};
