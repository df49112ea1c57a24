#include "engine/core/io/registry_profile.h"

#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/memory/allocator.h"
#include "platform/file_system.h"
#include "platform/shift_jis.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// One enclosing pair of double or single quotes goes.
std::string_view unquote(std::string_view text)
{
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

uint8_t foldAscii(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

bool hasAny(std::string_view text, std::string_view characters)
{
    return text.find_first_of(characters) != std::string_view::npos;
}

} // namespace

struct KxRegistryProfile::Entry {
    bool sectionFound = false;
    bool keyFound = false;
    // The key's line: its start, the end of its text, the start of the next.
    uint32_t lineBegin = 0;
    uint32_t lineEnd = 0;
    uint32_t lineNext = 0;
    std::string_view value;
    // Where a new line of the section goes, and whether a line break must
    // come first (the section's last line ends the text without one).
    uint32_t insertAt = 0;
    bool needsBreak = false;
};

KxRegistryProfile::KxRegistryProfile() : mpAllocator(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY)) {}

KxRegistryProfile::~KxRegistryProfile()
{
    if (mpData)
        mpAllocator->free(mpData);
}

bool KxRegistryProfile::equalNames(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const uint8_t x = static_cast<uint8_t>(a[i]);
        const uint8_t y = static_cast<uint8_t>(b[i]);
        if (platform::isShiftJisLeadByte(a[i]) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (foldAscii(x) != foldAscii(y)) {
            return false;
        }
    }
    return true;
}

bool KxRegistryProfile::load(const char* enginePath)
{
    adopt(nullptr, 0);
    char path[KxFile::kMaxPath * 3];
    KxFile::toSystemPath(enginePath, path);
    if (!platform::pathExists(path))
        return true;
    const int fd = platform::openFile(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting);
    if (fd < 0)
        return false;
    const int64_t size = platform::getFileSize(fd);
    bool ok = size >= 0 && size <= kMaxSize;
    uint8_t* data = nullptr;
    if (ok && size > 0) {
        data = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(static_cast<uint32_t>(size), 16)) : nullptr;
        ok = data && platform::readFile(fd, data, static_cast<uint32_t>(size)) == size;
    }
    platform::closeFile(fd);
    if (!ok) {
        if (data)
            mpAllocator->free(data);
        return false;
    }
    adopt(data, static_cast<uint32_t>(size));
    return true;
}

bool KxRegistryProfile::save(const char* enginePath) const
{
    char path[KxFile::kMaxPath * 3];
    KxFile::toSystemPath(enginePath, path);
    return platform::replaceFileContents(path, mpData, mSize);
}

bool KxRegistryProfile::assign(std::span<const uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (splice(0, mSize, {&text, 1}))
        return true;
    adopt(nullptr, 0);
    return false;
}

KxRegistryProfile::Entry KxRegistryProfile::locate(std::string_view section, std::string_view key) const
{
    Entry entry;
    const char* data = reinterpret_cast<const char*>(mpData);
    bool inSection = false;
    uint32_t begin = 0;
    while (begin < mSize) {
        const void* newline = std::memchr(data + begin, '\n', mSize - begin);
        const uint32_t end = newline ? static_cast<uint32_t>(static_cast<const char*>(newline) - data) : mSize;
        const uint32_t next = newline ? end + 1 : mSize;
        const std::string_view line = trim({data + begin, end - begin});

        if (line.empty() || line.front() == ';') {
            // Blank lines and comments.
        } else if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                if (inSection)
                    return entry;
                if (equalNames(trim(line.substr(1, close - 1)), section)) {
                    inSection = true;
                    entry.sectionFound = true;
                    entry.insertAt = next;
                    entry.needsBreak = !newline;
                }
            }
        } else if (inSection) {
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos) {
                if (equalNames(trim(line.substr(0, equals)), key)) {
                    entry.keyFound = true;
                    entry.lineBegin = begin;
                    entry.lineEnd = end > begin && data[end - 1] == '\r' ? end - 1 : end;
                    entry.lineNext = next;
                    entry.value = unquote(trim(line.substr(equals + 1)));
                    return entry;
                }
                entry.insertAt = next;
                entry.needsBreak = !newline;
            }
        }
        begin = next;
    }
    return entry;
}

std::string_view KxRegistryProfile::find(std::string_view section, std::string_view key) const
{
    return locate(section, key).value;
}

bool KxRegistryProfile::write(std::string_view section, std::string_view key, const char* value)
{
    if (section.empty() || hasAny(section, "]\r\n") || key.empty() || hasAny(key, "=\r\n") || key.front() == '[' ||
        key.front() == ';')
        return false;

    const Entry entry = locate(section, key);
    if (!value) {
        if (!entry.keyFound)
            return true;
        return splice(entry.lineBegin, entry.lineNext - entry.lineBegin, {});
    }

    std::string_view text(value);
    text = text.substr(0, text.find_first_of("\r\n"));
    if (entry.keyFound) {
        const std::string_view line[] = {key, "=", text};
        return splice(entry.lineBegin, entry.lineEnd - entry.lineBegin, line);
    }
    if (entry.sectionFound) {
        const std::string_view line[] = {entry.needsBreak ? kLineBreak : "", key, "=", text, kLineBreak};
        return splice(entry.insertAt, 0, line);
    }
    const bool needsBreak = mSize != 0 && mpData[mSize - 1] != '\n';
    const std::string_view lines[] = {
        needsBreak ? kLineBreak : "", "[", section, "]", kLineBreak, key, "=", text, kLineBreak};
    return splice(mSize, 0, lines);
}

bool KxRegistryProfile::splice(uint32_t at, uint32_t removed, std::span<const std::string_view> inserted)
{
    uint64_t size = uint64_t(mSize) - removed;
    for (std::string_view piece : inserted)
        size += piece.size();
    if (size > kMaxSize)
        return false;

    uint8_t* data = nullptr;
    if (size != 0) {
        if (!mpAllocator)
            return false;
        data = static_cast<uint8_t*>(mpAllocator->allocate(static_cast<uint32_t>(size), 16));
        if (!data)
            return false;
        uint8_t* out = data;
        if (at != 0)
            std::memcpy(out, mpData, at);
        out += at;
        for (std::string_view piece : inserted) {
            if (!piece.empty())
                std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        }
        if (mSize - at - removed != 0)
            std::memcpy(out, mpData + at + removed, mSize - at - removed);
    }
    adopt(data, static_cast<uint32_t>(size));
    return true;
}

void KxRegistryProfile::adopt(uint8_t* data, uint32_t size)
{
    if (mpData)
        mpAllocator->free(mpData);
    mpData = data;
    mSize = size;
}
