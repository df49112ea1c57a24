#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cpu.h"

namespace {

platform::CpuIdWords words(const char* vendor)
{
    platform::CpuIdWords w;
    std::strcpy(w.vendor, vendor);
    return w;
}

TEST(Cpu, CapabilitiesFromTheCpuidWords)
{
    using namespace platform;
    const uint32_t mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26;
    struct Case {
        const char* what;
        CpuIdWords words;
        uint32_t caps;
    };
    CpuIdWords none = words("GenuineIntel");
    CpuIdWords all = words("GenuineIntel");
    all.maxLeaf = 1;
    all.leaf1Edx = mmx | sse | sse2;
    all.leaf1Ecx = 1;
    CpuIdWords sse3WithoutSse2 = all;
    sse3WithoutSse2.leaf1Edx = mmx | sse;
    CpuIdWords amd = words("AuthenticAMD");
    amd.maxLeaf = 1;
    amd.leaf1Edx = sse | sse2;
    amd.maxExtendedLeaf = 0x80000001u;
    amd.extended1Edx = (1u << 23) | (1u << 22) | (1u << 31) | (1u << 30);
    CpuIdWords intelWithAmdBits = amd;
    std::strcpy(intelWithAmdBits.vendor, "GenuineIntel");
    const Case cases[] = {
        {"no leaf 1", none, 0},
        {"all of leaf 1", all, CPU_CAPS_MMX | CPU_CAPS_SSE | CPU_CAPS_SSE2 | CPU_CAPS_SSE3},
        {"SSE3 needs SSE2", sse3WithoutSse2, CPU_CAPS_MMX | CPU_CAPS_SSE},
        {"AMD extensions", amd,
         CPU_CAPS_SSE | CPU_CAPS_SSE2 | CPU_CAPS_MMX | CPU_CAPS_MMX_AMD | CPU_CAPS_3DNOW | CPU_CAPS_3DNOW_EXT},
        {"extended bits only for AMD", intelWithAmdBits, CPU_CAPS_SSE | CPU_CAPS_SSE2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeCpu(c.words, 4).caps, c.caps) << c.what;
}

TEST(Cpu, CoreCountFromThePackageCounts)
{
    using namespace platform;
    // Intel: leaf 1 gives logical processors per package, leaf 4 cores.
    auto intel = [](uint32_t logicalPerPackage, uint32_t cores) {
        CpuIdWords w = words("GenuineIntel");
        w.maxLeaf = 4;
        w.leaf1Edx = 1u << 28;
        w.leaf1Ebx = logicalPerPackage << 16;
        w.leaf4Eax = (cores - 1) << 26;
        return w;
    };
    auto amd = [](uint32_t cores, bool legacy) {
        CpuIdWords w = words("AuthenticAMD");
        w.maxLeaf = 1;
        w.leaf1Edx = 1u << 28;
        w.leaf1Ebx = 2u << 16;
        w.maxExtendedLeaf = 0x80000008u;
        w.extended1Ecx = legacy ? 1 : 0;
        w.extended8Ecx = cores - 1;
        return w;
    };
    const struct {
        const char* what;
        CpuIdWords words;
        uint32_t logical;
        uint32_t cores;
        uint32_t perPackage;
        bool hyperThreading;
    } cases[] = {
        {"one package", intel(8, 4), 8, 4, 8, true},
        {"two packages", intel(8, 4), 16, 8, 8, true},
        {"uneven count", intel(8, 4), 12, 1, 8, true},
        {"empty count field", intel(0, 4), 8, 1, 0, true},
        {"AMD legacy", amd(6, true), 6, 6, 6, true},
        {"AMD with SMT", amd(6, false), 12, 36, 2, true},
        {"no package counts: one core each", words("Other"), 4, 4, 1, false},
        {"single processor", words("Other"), 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        const CpuInfo info = decodeCpu(c.words, c.logical);
        EXPECT_EQ(info.coreCount, c.cores) << c.what;
        EXPECT_EQ(info.logicalPerPackage, c.perPackage) << c.what;
        EXPECT_EQ(info.hyperThreading, c.hyperThreading) << c.what;
        EXPECT_EQ(info.logicalCount, c.logical) << c.what;
    }
}

TEST(Cpu, ProbeOfThisMachineAndTheOverride)
{
    const platform::CpuInfo real = platform::probeCpu();
    EXPECT_GE(real.logicalCount, 1u);
#if defined(__x86_64__)
    EXPECT_NE(real.caps & platform::CPU_CAPS_SSE2, 0u);
#endif
    // The name is normalised: no leading blank, no double blank.
    const std::string name = real.name;
    EXPECT_EQ(name.find("  "), std::string::npos);
    EXPECT_TRUE(name.empty() || name[0] != ' ');

    platform::setCpuCapsOverride(platform::CPU_CAPS_MMX);
    EXPECT_EQ(platform::probeCpu().caps, platform::CPU_CAPS_MMX);
    platform::setCpuCapsOverride(0);
    EXPECT_EQ(platform::probeCpu().caps, 0u);
    platform::clearCpuCapsOverride();
    EXPECT_EQ(platform::probeCpu().caps, real.caps);
}

TEST(Cpu, ProcessorNamesAreNormalised)
{
    const struct {
        const char* text;
        uint32_t capacity;
        const char* name;
    } cases[] = {
        {"  Intel(R)   Core(TM)\ti7  ", 64, "Intel(R) Core(TM) i7 "},
        {"AMD Ryzen 7", 64, "AMD Ryzen 7"},
        {"   ", 64, ""},
        {"", 64, ""},
        {"abc def", 5, "abc "},
        {"abc def", 4, "abc"},
        {"abcdef", 1, ""},
    };
    for (const auto& c : cases) {
        char out[64];
        std::memset(out, 'z', sizeof(out));
        platform::normalizeProcessorName(c.text, out, c.capacity);
        EXPECT_STREQ(out, c.name) << '[' << c.text << "] " << c.capacity;
    }
}

} // namespace
