#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Capability bits of the processor, as the main system keeps them.
enum CpuCaps : uint32_t {
    CPU_CAPS_MMX = 0x01,
    CPU_CAPS_MMX_AMD = 0x02, // AMD's MMX extensions
    CPU_CAPS_SSE = 0x04,
    CPU_CAPS_SSE2 = 0x08,
    CPU_CAPS_SSE3 = 0x10,
    CPU_CAPS_3DNOW = 0x20,
    CPU_CAPS_3DNOW_EXT = 0x40,
};

// The CPUID words the probe looks at; a leaf the processor lacks reads 0.
struct CpuIdWords {
    char vendor[13] = {}; // leaf 0, e.g. "GenuineIntel"
    uint32_t maxLeaf = 0; // leaf 0 EAX
    uint32_t leaf1Ebx = 0;
    uint32_t leaf1Ecx = 0;
    uint32_t leaf1Edx = 0;
    uint32_t leaf4Eax = 0;        // sub-leaf 0
    uint32_t maxExtendedLeaf = 0; // leaf 0x80000000 EAX
    uint32_t extended1Ecx = 0;    // leaf 0x80000001
    uint32_t extended1Edx = 0;
    uint32_t extended8Ecx = 0; // leaf 0x80000008
};

// What the main system learns about the processor at start-up.
struct CpuInfo {
    static constexpr uint32_t kNameSize = 128;

    char name[kNameSize] = {}; // blanks collapsed; empty when unknown
    uint32_t logicalCount = 1; // logical processors online, at least 1
    uint32_t caps = 0;         // CpuCaps bits
    bool hyperThreading = false;
    uint32_t logicalPerPackage = 1;
    uint32_t coresPerPackage = 1;
    // Physical cores: the cores per package times the packages, when the
    // logical count is a whole number of packages; 1 otherwise.
    uint32_t coreCount = 1;
};

// The executing processor's words; all zero on processors without CPUID.
CpuIdWords readCpuId();

// Capabilities, hyper-threading and per-package counts from the words, and
// the core count for the given logical processor count. No name is set.
CpuInfo decodeCpu(const CpuIdWords& words, uint32_t logicalCount);

// The processor name ("model name" of /proc/cpuinfo), the online logical
// processor count and the decoded CPUID words. While an override is set,
// its word replaces the decoded capabilities.
CpuInfo probeCpu();

// Tests stand in for processors they do not run on: probeCpu reports this
// capability word until the override is cleared. Process-wide.
void setCpuCapsOverride(uint32_t caps);
void clearCpuCapsOverride();

// Leading blanks dropped and every run of blanks made one blank, cut to
// fit the buffer (capacity includes the terminator).
void normalizeProcessorName(std::string_view text, char* out, uint32_t capacity);

} // namespace platform
