#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

// The engine's settings store: named values in sections of one
// private-profile (INI) file, read from the file at every get and written
// back at every set. The application points the global instance at its
// file before anything reads a setting. Keys on the protected list are read
// but never written. A missing file, section or key reads as empty, so the
// default applies; a write that fails leaves the file as it was and is
// reported to the caller. No lock: settings are read at
// start-up and written at shut-down on one thread.
class KxRegistry : public KxObject {
    KX_DTI_DECLARE(KxRegistry)

public:
    enum Kind : int32_t {
        KIND_XML = 0,  // "config.xml" (the same INI text, only the name differs)
        KIND_INI = 1,  // "config.ini"
        KIND_PATH = 2, // an explicit path
    };

    static constexpr uint32_t kMaxPath = 260;
    // Values are read into a buffer of this size: longer ones are cut.
    static constexpr uint32_t kMaxValue = 256;

    // One protected key; a list ends with a null section.
    struct ProtectedKey {
        const char* section;
        const char* key;
    };

    // "config.ini" in the engine's current directory, whose folder is
    // created when missing.
    KxRegistry();

    // The global instance.
    static KxRegistry& getInstance();

    // Kind 2: the folder text is the whole path. Kinds 0 and 1: the file
    // name goes into the folder text below the per-user settings folder
    // (useLocalAppData; KxFile::getUserConfigFolder) or the current
    // directory; the folder is created.
    // The kind is stored in any case; false, with the path unchanged, for a
    // kind outside 0-2, a missing folder text for kind 2, a missing data
    // folder, or a path over 259 characters.
    bool setup(int32_t kind, const char* folder, bool useLocalAppData);

    // Not owned; must stay alive while the registry is written.
    void setProtectedKeys(const ProtectedKey* list) { mpProtectedKeys = list; }
    // Names compare as the file compares them (without regard to ASCII
    // letter case), so no spelling of a protected key gets written.
    bool isProtected(const char* section, const char* key) const;

    // Decimal with optional sign, clamped to the 32-bit range; text after
    // the number is ignored and text without one reads as 0.
    int32_t getInt(const char* section, const char* key, int32_t defaultValue) const;
    // "on"/"true" and "off"/"false" in any letter case, else a number that
    // is not 0.
    bool getBool(const char* section, const char* key, bool defaultValue) const;
    KxString getString(const char* section, const char* key, const char* defaultValue) const;

    // False when the file could not be written (it keeps what it held), or
    // for a name the file cannot hold; a protected key is skipped (true).
    bool setInt(const char* section, const char* key, int32_t value);
    // A null text removes the key.
    bool setString(const char* section, const char* key, const char* text);

    const char* getPath() const { return mPath; }
    int32_t getKind() const { return mKind; }

private:
    // The key's text, cut to kMaxValue - 1 bytes; false when empty.
    bool read(const char* section, const char* key, char (&out)[kMaxValue]) const;

    char mPath[kMaxPath];
    int32_t mKind = KIND_INI;
    const ProtectedKey* mpProtectedKeys = nullptr;
};
