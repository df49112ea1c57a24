#include "platform/cpu.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

// Bit 32 tells whether the low word holds an override.
constexpr uint64_t kOverrideSet = 1ull << 32;
std::atomic<uint64_t> gCapsOverride{0};

bool hasBit(uint32_t word, uint32_t bit)
{
    return (word >> bit) & 1;
}

#if defined(__x86_64__) || defined(__i386__)
void cpuid(uint32_t leaf, uint32_t (&r)[4])
{
    __cpuid_count(leaf, 0, r[0], r[1], r[2], r[3]);
}
#endif

// The "model name" line of /proc/cpuinfo, normalised; empty when absent.
void readModelName(char* out, uint32_t capacity)
{
    out[0] = '\0';
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file)
        return;
    char line[512];
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, "model name", 10) != 0)
            continue;
        const char* colon = std::strchr(line, ':');
        if (!colon)
            continue;
        std::string_view value(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.remove_suffix(1);
        normalizeProcessorName(value, out, capacity);
        break;
    }
    std::fclose(file);
}

} // namespace

CpuIdWords readCpuId()
{
    CpuIdWords words;
#if defined(__x86_64__) || defined(__i386__)
    uint32_t r[4];
    cpuid(0, r);
    words.maxLeaf = r[0];
    std::memcpy(words.vendor + 0, &r[1], 4);
    std::memcpy(words.vendor + 4, &r[3], 4);
    std::memcpy(words.vendor + 8, &r[2], 4);
    if (words.maxLeaf >= 1) {
        cpuid(1, r);
        words.leaf1Ebx = r[1];
        words.leaf1Ecx = r[2];
        words.leaf1Edx = r[3];
    }
    if (words.maxLeaf >= 4) {
        cpuid(4, r);
        words.leaf4Eax = r[0];
    }
    cpuid(0x80000000u, r);
    words.maxExtendedLeaf = r[0] >= 0x80000000u ? r[0] : 0;
    if (words.maxExtendedLeaf >= 0x80000001u) {
        cpuid(0x80000001u, r);
        words.extended1Ecx = r[2];
        words.extended1Edx = r[3];
    }
    if (words.maxExtendedLeaf >= 0x80000008u) {
        cpuid(0x80000008u, r);
        words.extended8Ecx = r[2];
    }
#endif
    return words;
}

CpuInfo decodeCpu(const CpuIdWords& words, uint32_t logicalCount)
{
    CpuInfo info;
    info.logicalCount = logicalCount == 0 ? 1 : logicalCount;
    if (words.maxLeaf >= 1) {
        const uint32_t edx = words.leaf1Edx;
        if (hasBit(edx, 23))
            info.caps |= CPU_CAPS_MMX;
        if (hasBit(edx, 25))
            info.caps |= CPU_CAPS_SSE;
        if (hasBit(edx, 26)) {
            info.caps |= CPU_CAPS_SSE2;
            if (hasBit(words.leaf1Ecx, 0))
                info.caps |= CPU_CAPS_SSE3;
        }
        if (hasBit(edx, 28)) {
            info.hyperThreading = true;
            info.logicalPerPackage = (words.leaf1Ebx >> 16) & 0xFF;
        }
    }
    const std::string_view vendor(words.vendor);
    if (vendor == "GenuineIntel" && words.maxLeaf >= 4) {
        info.coresPerPackage = (words.leaf4Eax >> 26) + 1;
    } else if (vendor == "AuthenticAMD" && words.maxExtendedLeaf >= 0x80000001u) {
        const uint32_t edx = words.extended1Edx;
        if (hasBit(edx, 23))
            info.caps |= CPU_CAPS_MMX;
        if (hasBit(edx, 22))
            info.caps |= CPU_CAPS_MMX_AMD;
        if (hasBit(edx, 31))
            info.caps |= CPU_CAPS_3DNOW;
        if (hasBit(edx, 30))
            info.caps |= CPU_CAPS_3DNOW_EXT;
        if (words.maxExtendedLeaf >= 0x80000008u) {
            info.coresPerPackage = (words.extended8Ecx & 0xFF) + 1;
            if (hasBit(words.extended1Ecx, 0))
                info.logicalPerPackage = info.coresPerPackage;
        }
    }
    // A zero per-package count (a hyper-threading bit with an empty count
    // field) cannot divide the logical count.
    if (info.logicalPerPackage == info.logicalCount)
        info.coreCount = info.coresPerPackage;
    else if (info.logicalPerPackage != 0 && info.logicalCount % info.logicalPerPackage == 0)
        info.coreCount = info.logicalCount / info.logicalPerPackage * info.coresPerPackage;
    else
        info.coreCount = 1;
    return info;
}

CpuInfo probeCpu()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    CpuInfo info = decodeCpu(readCpuId(), online > 0 ? static_cast<uint32_t>(online) : 1);
    readModelName(info.name, CpuInfo::kNameSize);
    const uint64_t override = gCapsOverride.load(std::memory_order_acquire);
    if (override & kOverrideSet)
        info.caps = static_cast<uint32_t>(override);
    return info;
}

void setCpuCapsOverride(uint32_t caps)
{
    gCapsOverride.store(kOverrideSet | caps, std::memory_order_release);
}

void clearCpuCapsOverride()
{
    gCapsOverride.store(0, std::memory_order_release);
}

void normalizeProcessorName(std::string_view text, char* out, uint32_t capacity)
{
    if (capacity == 0)
        return;
    uint32_t length = 0;
    bool pendingBlank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            pendingBlank = length != 0;
            continue;
        }
        if (pendingBlank && length + 1 < capacity)
            out[length++] = ' ';
        pendingBlank = false;
        if (length + 1 >= capacity)
            break;
        out[length++] = c;
    }
    if (pendingBlank && length + 1 < capacity)
        out[length++] = ' ';
    out[length] = '\0';
}

} // namespace platform
