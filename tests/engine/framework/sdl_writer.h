#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes timeline files ("sdl", version 22) for tests and fuzz seeds:
// header, track records, key and value tables, then the text area with the
// names, texts and resource references.
namespace test_sdl {

inline void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

inline void put64(std::string& out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

inline void set32(std::string& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    std::string out;
    put32(out, bits);
    return out;
}

inline std::string f64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string out;
    put64(out, bits);
    return out;
}

inline std::string u32(uint32_t v)
{
    std::string out;
    put32(out, v);
    return out;
}

inline std::string u64(uint64_t v)
{
    std::string out;
    put64(out, v);
    return out;
}

inline std::string vec(float x, float y, float z, float w)
{
    return f32(x) + f32(y) + f32(z) + f32(w);
}

inline uint32_t key(uint32_t frame, uint32_t mode)
{
    return frame | (mode << 24);
}

struct Track {
    uint8_t kind = 1;
    uint8_t type = 0;
    // Unit tracks: the move line; reference and property tracks: the owner.
    uint32_t lineOrOwner = 0;
    std::string name;
    // Class id (kinds 2, 3) or element index.
    uint32_t classOrElement = 0;
    uint64_t groups = 0;
    std::vector<uint32_t> keys;
    // One encoded value per key (kinds 6-12, 15, 16).
    std::vector<std::string> values;
    // Kinds 13 and 14: one text per key ("" = none); kind 13 texts are
    // written after the class id in resourceClass.
    std::vector<std::string> texts;
    uint32_t resourceClass = 0;
};

struct File {
    uint32_t frames = 0;
    bool integerFrames = false;
    uint32_t marker = 0;
    std::vector<Track> tracks;
};

// Where the writer put things, for tests that spoil a file.
struct Layout {
    std::string bytes;
    std::vector<std::size_t> record;
    std::vector<std::size_t> keyTable;
    std::vector<std::size_t> valueTable;
    std::size_t textArea = 0;
};

inline Layout write(const File& file)
{
    Layout l;
    std::string& out = l.bytes;
    out.append("SDL", 4);
    out.push_back(22);
    out.push_back(0);
    out.push_back(static_cast<char>(file.tracks.size()));
    out.push_back(static_cast<char>(file.tracks.size() >> 8));
    put32(out, 0);
    put32(out, (file.frames & 0xFFFFFF) | (file.integerFrames ? 1u << 24 : 0));
    put32(out, file.marker);
    put32(out, 0); // text area, set below
    for (const Track& t : file.tracks) {
        l.record.push_back(out.size());
        out.push_back(static_cast<char>(t.kind));
        out.push_back(static_cast<char>(t.type));
        const std::size_t keys = t.keys.size();
        out.push_back(static_cast<char>(keys));
        out.push_back(static_cast<char>(keys >> 8));
        put32(out, t.lineOrOwner);
        put32(out, 0); // name
        put32(out, t.classOrElement);
        put64(out, t.groups);
        put32(out, 0); // key table
        put32(out, 0); // value table
    }
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const Track& t = file.tracks[i];
        l.keyTable.push_back(t.keys.empty() ? 0 : out.size());
        if (!t.keys.empty()) {
            set32(out, l.record[i] + 24, static_cast<uint32_t>(out.size()));
            for (uint32_t k : t.keys)
                put32(out, k);
        }
        const bool hasValues = !t.values.empty() || !t.texts.empty();
        l.valueTable.push_back(hasValues ? out.size() : 0);
        if (hasValues) {
            set32(out, l.record[i] + 28, static_cast<uint32_t>(out.size()));
            for (const std::string& v : t.values)
                out += v;
            for (std::size_t k = 0; k < t.texts.size(); ++k)
                put32(out, 0); // text offsets, set below
        }
    }
    l.textArea = out.size();
    set32(out, 20, static_cast<uint32_t>(out.size()));
    out.push_back(0); // offset 0 of the text area is never used
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const Track& t = file.tracks[i];
        if (!t.name.empty()) {
            set32(out, l.record[i] + 8, static_cast<uint32_t>(out.size()));
            out += t.name;
            out.push_back(0);
        }
        for (std::size_t k = 0; k < t.texts.size(); ++k) {
            if (t.texts[k].empty())
                continue;
            set32(out, l.valueTable[i] + 4 * k, static_cast<uint32_t>(out.size()));
            if (t.kind == 13)
                put32(out, t.resourceClass);
            out += t.texts[k];
            out.push_back(0);
        }
    }
    return l;
}

} // namespace test_sdl
