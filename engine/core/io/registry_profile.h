#pragma once
#include <cstdint>
#include <span>
#include <string_view>

class KxAllocator;

// The text of one private-profile (INI) settings file, held in memory for
// KxRegistry. Lines are "[section]" headers and "key=value" entries; names
// match without regard to ASCII letter case (Shift-JIS double-byte
// characters exactly); values are trimmed and lose one pair of enclosing
// quotes. Only the first section of a name counts, and its first entry of a
// key. Anything else (comments, text outside sections, headers without a
// closing bracket, binary bytes) is kept as it is and otherwise ignored.
// The bytes come from outside the program: every line is taken as
// untrusted, of any length.
class KxRegistryProfile {
public:
    // The largest text held; a larger file is refused.
    static constexpr uint32_t kMaxSize = 16u << 20;

    KxRegistryProfile();
    ~KxRegistryProfile();
    KxRegistryProfile(const KxRegistryProfile&) = delete;
    KxRegistryProfile& operator=(const KxRegistryProfile&) = delete;

    // Reads the file at the engine path. True with the file's text, or with
    // the empty text when the file does not exist; false (and the empty
    // text) when it exists but cannot be read or is over kMaxSize.
    bool load(const char* path);
    // Replaces the file with the text in one step. False when it cannot be
    // written; the file then keeps what it held.
    bool save(const char* path) const;

    // Replaces the text with a copy of the bytes. False (and an empty text)
    // when they are over kMaxSize or memory runs out.
    bool assign(std::span<const uint8_t> bytes);

    // The value of the key in the section; empty when either is missing.
    // Valid until the text changes.
    std::string_view find(std::string_view section, std::string_view key) const;

    // Sets the key's value: replaces its line, or adds the line at the end
    // of the section, or adds the section at the end of the text. A null
    // value removes the key's line. Values are cut at a line break. False,
    // with the text unchanged, for names that would break the file's
    // structure (empty, a line break, '=' in a key, ']' in a section) or
    // when the text would outgrow kMaxSize or memory runs out.
    bool write(std::string_view section, std::string_view key, const char* value);

    std::span<const uint8_t> bytes() const { return {mpData, mSize}; }

    // Section and key names match this way: ASCII letters without regard
    // to case, double-byte characters exactly.
    static bool equalNames(std::string_view a, std::string_view b);

private:
    struct Entry;
    // Where the key's line is, or where a new one goes.
    Entry locate(std::string_view section, std::string_view key) const;
    bool splice(uint32_t at, uint32_t removed, std::span<const std::string_view> inserted);
    void adopt(uint8_t* data, uint32_t size);

    KxAllocator* mpAllocator;
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
};
