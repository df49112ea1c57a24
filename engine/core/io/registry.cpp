#include "engine/core/io/registry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/io/file.h"
#include "engine/core/io/registry_profile.h"
#include "platform/shift_jis.h"

KX_DTI_DEFINE(KxRegistry, KxObject, 0, 0)

namespace {

constexpr const char* kFileNames[] = {"config.xml", "config.ini"};

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Joins a folder and the names below it with backslashes, within the path
// limit.
class PathJoiner {
public:
    // The folder without its trailing separators (stepping over double-byte
    // characters, whose second byte may be a backslash); the root keeps its
    // one. An empty folder leaves the path relative.
    explicit PathJoiner(const char* folder)
    {
        uint32_t end = 0;
        for (uint32_t i = 0; folder[i];) {
            const int n = platform::shiftJisCharLength(folder + i);
            if (n == 2 || !isSeparator(folder[i]))
                end = i + n;
            i += n;
        }
        if (end == 0 && folder[0])
            end = 1;
        append({folder, end});
    }

    void add(const char* name)
    {
        if (mLength != 0 && !isSeparator(mText[mLength - 1]))
            append("\\");
        append(name);
    }

    // Copies the result into the path; false (path unchanged) when it was
    // too long.
    bool store(char (&path)[KxRegistry::kMaxPath]) const
    {
        if (mbOverflow)
            return false;
        std::memcpy(path, mText, mLength + 1);
        return true;
    }

private:
    void append(std::string_view text)
    {
        if (mbOverflow || text.size() >= KxRegistry::kMaxPath - mLength) {
            mbOverflow = true;
            return;
        }
        std::memcpy(mText + mLength, text.data(), text.size());
        mLength += static_cast<uint32_t>(text.size());
        mText[mLength] = '\0';
    }

    char mText[KxRegistry::kMaxPath] = {};
    uint32_t mLength = 0;
    bool mbOverflow = false;
};

} // namespace

KxRegistry::KxRegistry()
{
    PathJoiner joiner(KxFile::getCurrentDirectory());
    joiner.add(kFileNames[KIND_INI]);
    if (!joiner.store(mPath))
        std::strcpy(mPath, kFileNames[KIND_INI]);
    KxFile::createDirectoryChain(mPath);
}

KxRegistry& KxRegistry::getInstance()
{
    static KxRegistry instance;
    return instance;
}

bool KxRegistry::setup(int32_t kind, const char* folder, bool useLocalAppData)
{
    mKind = kind;
    if (kind == KIND_PATH) {
        if (!folder || !folder[0] || std::strlen(folder) >= kMaxPath)
            return false;
        std::strcpy(mPath, folder);
        return true;
    }
    if (kind != KIND_XML && kind != KIND_INI)
        return false;

    const char* base = useLocalAppData ? KxFile::getUserConfigFolder() : KxFile::getCurrentDirectory();
    if (useLocalAppData && !base[0])
        return false;
    PathJoiner joiner(base);
    if (folder && folder[0])
        joiner.add(folder);
    joiner.add(kFileNames[kind]);
    if (!joiner.store(mPath))
        return false;
    KxFile::createDirectoryChain(mPath);
    return true;
}

bool KxRegistry::isProtected(const char* section, const char* key) const
{
    if (!mpProtectedKeys || !section || !key)
        return false;
    for (const ProtectedKey* entry = mpProtectedKeys; entry->section; ++entry)
        if (entry->key && KxRegistryProfile::equalNames(entry->section, section) &&
            KxRegistryProfile::equalNames(entry->key, key))
            return true;
    return false;
}

bool KxRegistry::read(const char* section, const char* key, char (&out)[kMaxValue]) const
{
    out[0] = '\0';
    if (!section || !key)
        return false;
    KxRegistryProfile profile;
    if (!profile.load(mPath))
        return false;
    const std::string_view value = profile.find(section, key);
    // Cut whole characters only.
    uint32_t length = 0;
    while (length < value.size()) {
        const uint32_t n = platform::isShiftJisLeadByte(value[length]) && length + 1 < value.size() ? 2 : 1;
        if (length + n > kMaxValue - 1)
            break;
        length += n;
    }
    if (length != 0)
        std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return out[0] != '\0';
}

int32_t KxRegistry::getInt(const char* section, const char* key, int32_t defaultValue) const
{
    char text[kMaxValue];
    if (!read(section, key, text))
        return defaultValue;
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

bool KxRegistry::getBool(const char* section, const char* key, bool defaultValue) const
{
    char text[kMaxValue];
    if (!read(section, key, text))
        return defaultValue;
    if (KxRegistryProfile::equalNames(text, "on"))
        return true;
    if (KxRegistryProfile::equalNames(text, "off"))
        return false;
    if (KxRegistryProfile::equalNames(text, "true"))
        return true;
    if (KxRegistryProfile::equalNames(text, "false"))
        return false;
    return std::strtol(text, nullptr, 10) != 0;
}

KxString KxRegistry::getString(const char* section, const char* key, const char* defaultValue) const
{
    char text[kMaxValue];
    if (!read(section, key, text))
        return KxString(defaultValue);
    return KxString(text);
}

bool KxRegistry::setInt(const char* section, const char* key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return setString(section, key, text);
}

bool KxRegistry::setString(const char* section, const char* key, const char* text)
{
    if (!section || !key)
        return false;
    if (isProtected(section, key))
        return true;
    // A file that exists but cannot be read is left alone rather than
    // replaced by a text holding one key.
    KxRegistryProfile profile;
    return profile.load(mPath) && profile.write(section, key, text) && profile.save(mPath);
}
