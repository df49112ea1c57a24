#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/sound/sound_file_builder.h"

// Writers of the sound request tables and banks for tests, laying every
// record out at the offsets the formats give.

// A record of fixed size filled at explicit offsets.
template <size_t N>
struct TestRecord {
    std::array<uint8_t, N> bytes{};

    TestRecord& u8(size_t at, uint32_t v)
    {
        bytes.at(at) = static_cast<uint8_t>(v);
        return *this;
    }
    TestRecord& u16(size_t at, uint32_t v) { return u8(at, v).u8(at + 1, v >> 8); }
    TestRecord& u32(size_t at, uint32_t v) { return u16(at, v).u16(at + 2, v >> 16); }
    TestRecord& f32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(at, bits);
    }
};

using TestSeRequest = TestRecord<132>;
using TestStreamRequest = TestRecord<140>;
using TestBankEntryRecord = TestRecord<84>;

// A sound request record with its number, no bank and no speaker set.
inline TestSeRequest seRequest(uint16_t number, int32_t bankPath = -1, int32_t speakerSet = -1)
{
    TestSeRequest r;
    r.u16(0, number).u32(84, static_cast<uint32_t>(bankPath)).u32(124, static_cast<uint32_t>(speakerSet));
    return r;
}

// The four speaker tables; an absent table is written with offset -1.
struct TestSpeakerTables {
    struct Speaker {
        float position[3];
        float angle[3];
        int32_t curve;
    };
    struct Curve {
        uint32_t pointNum;
        float zero, pi;
        int32_t firstPoint;
    };
    std::vector<std::array<uint32_t, 3>> sets;
    std::vector<Speaker> speakers;
    std::vector<Curve> curves;
    std::vector<std::pair<float, float>> points;
    bool present[4] = {false, false, false, false};

    uint32_t count(int t) const
    {
        const size_t counts[4] = {sets.size(), speakers.size(), curves.size(), points.size()};
        return static_cast<uint32_t>(counts[t]);
    }
    // Writes the present tables and patches their offsets at the slots.
    void write(SoundFileBuilder& b, const size_t slots[4]) const
    {
        for (int t = 0; t < 4; ++t) {
            b.put32(slots[t], present[t] ? static_cast<uint32_t>(b.size()) : 0xFFFFFFFF);
            if (!present[t])
                continue;
            if (t == 0)
                for (const auto& s : sets)
                    b.u32(s[0]).u32(s[1]).u32(s[2]);
            if (t == 1)
                for (const Speaker& s : speakers) {
                    for (float v : s.position)
                        b.f32(v);
                    for (float v : s.angle)
                        b.f32(v);
                    b.u32(static_cast<uint32_t>(s.curve));
                }
            if (t == 2)
                for (const Curve& c : curves)
                    b.u32(c.pointNum).f32(c.zero).f32(c.pi).u32(static_cast<uint32_t>(c.firstPoint));
            if (t == 3)
                for (auto [angle, level] : points)
                    b.f32(angle).f32(level);
        }
    }
};

// "srqr": header, records, bank path table and texts, padding to 16, then
// the speaker tables.
inline SoundFileBuilder buildRequestTable(const std::vector<TestSeRequest>& requests,
                                          const std::vector<std::string>& paths, const TestSpeakerTables& tables = {})
{
    SoundFileBuilder b;
    b.tag("SRQR").u32(3).u32(static_cast<uint32_t>(requests.size()));
    for (int t = 0; t < 4; ++t)
        b.u32(tables.count(t));
    b.u32(0);
    b.u32(0); // path table
    const size_t slots[4] = {36, 40, 44, 48};
    b.zeros(16);
    for (const TestSeRequest& r : requests)
        b.raw(r.bytes.data(), r.bytes.size());
    b.put32(32, static_cast<uint32_t>(b.size()));
    const size_t table = b.size();
    b.zeros(paths.size() * 4);
    for (size_t i = 0; i < paths.size(); ++i) {
        b.put32(table + i * 4, static_cast<uint32_t>(b.size()));
        b.cstr(paths[i]);
    }
    b.alignTo(16);
    tables.write(b, slots);
    return b;
}

struct TestBankRequest {
    uint16_t number;
    uint32_t firstEntry;
    uint32_t entryNum;
    uint32_t totalWeight;
    bool exclusive = false;
    bool noRepeat = false;
    uint8_t groupKey = 0;
};

struct TestBankEntry {
    std::string path;
    TestBankEntryRecord record; // offsets 4-83 are written
};

// A weighted entry: weight range [low, low + weight - 1], every key and
// selector.
inline TestBankEntry bankEntry(uint8_t weight, uint16_t low, uint8_t flags = 0, uint8_t flags2 = 0)
{
    TestBankEntry e;
    e.record.u8(9, flags).u8(10, flags2).u8(12, weight).u8(28, 0).u8(29, 127).u8(80, 0).u8(81, 255);
    e.record.u16(66, low).u16(68, weight ? low + weight - 1 : 0);
    return e;
}

struct TestGroupParam {
    float gain;
    uint8_t key;
    int16_t pitch;
};

// "sbkr": header, bank requests, entries (path text, then offsets 4-83),
// group records.
inline SoundFileBuilder buildBank(const std::vector<TestBankRequest>& requests,
                                  const std::vector<TestBankEntry>& entries,
                                  const std::vector<TestGroupParam>& groups = {})
{
    SoundFileBuilder b;
    b.tag("SBKR").u32(4).u32(static_cast<uint32_t>(requests.size())).u32(static_cast<uint32_t>(entries.size()));
    b.u32(static_cast<uint32_t>(groups.size()));
    for (const TestBankRequest& r : requests) {
        b.u32(r.number | (r.exclusive ? 1u << 16 : 0u) | (r.entryNum << 17) | (r.noRepeat ? 1u << 27 : 0u));
        b.u32(r.firstEntry);
        b.u32(r.totalWeight | (uint32_t(r.groupKey) << 24));
    }
    for (const TestBankEntry& e : entries) {
        b.cstr(e.path);
        b.raw(e.record.bytes.data() + 4, 80);
    }
    for (const TestGroupParam& g : groups)
        b.f32(g.gain).u8(g.key).u8(0).u16(static_cast<uint16_t>(g.pitch));
    return b;
}

// "stqr": header, source records, request records, padding to 16, speaker
// tables, then the path texts.
struct TestStreamSource {
    std::string path;
    uint32_t fileSize, samples, channels, rate;
    int32_t loopStart, loopEnd;
    uint32_t typeId, format;
};

inline SoundFileBuilder buildStreamTable(const std::vector<TestStreamSource>& sources,
                                         const std::vector<TestStreamRequest>& requests,
                                         const TestSpeakerTables& tables = {})
{
    SoundFileBuilder b;
    b.tag("STQR").u32(2).u32(static_cast<uint32_t>(sources.size())).u32(static_cast<uint32_t>(requests.size()));
    for (int t = 0; t < 4; ++t)
        b.u32(tables.count(t));
    b.u32(56).u32(0);
    const size_t slots[4] = {40, 44, 48, 52};
    b.zeros(16);
    std::vector<size_t> pathSlots;
    for (const TestStreamSource& s : sources) {
        pathSlots.push_back(b.size());
        b.u32(0).u32(s.fileSize).u32(s.samples).u32(s.channels).u32(s.rate);
        b.u32(static_cast<uint32_t>(s.loopStart)).u32(static_cast<uint32_t>(s.loopEnd)).u32(s.typeId).u32(s.format);
    }
    b.put32(36, static_cast<uint32_t>(b.size()));
    for (const TestStreamRequest& r : requests)
        b.raw(r.bytes.data(), r.bytes.size());
    b.alignTo(16);
    tables.write(b, slots);
    for (size_t i = 0; i < sources.size(); ++i) {
        b.put32(pathSlots[i], static_cast<uint32_t>(b.size()));
        b.cstr(sources[i].path);
    }
    return b;
}

// A stream request record: number, residency, source index, no speaker set.
inline TestStreamRequest streamRequest(uint16_t number, int32_t residency, int32_t source, int32_t loadKind = 0)
{
    TestStreamRequest r;
    r.u16(0, number).u32(12, static_cast<uint32_t>(residency)).u32(92, static_cast<uint32_t>(source));
    r.u32(96, static_cast<uint32_t>(loadKind)).u32(128, 0xFFFFFFFF);
    return r;
}
