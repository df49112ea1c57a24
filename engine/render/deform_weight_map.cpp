#include "engine/render/deform_weight_map.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(rDeformWeightMap, cResource, 0, 0)

namespace {

constexpr uint32_t kBufferSize = 4096;
// The three words and the vertex size: the least a section takes.
constexpr uint64_t kSectionHeader = 16;
// Texel row bytes of one row of all fourteen textures.
constexpr uint64_t kRowBytes = 256 * 12 + 512 * 2;
constexpr float kQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};

template <class Visit>
void visitSettings(rDeformWeightMap::Settings& s, Visit&& v)
{
    v.flag(s.grassWind);
    v.flag(s.detailedWind);
    v.flag(s.pseudoWind);
    v.real(s.windScalePoint);
    v.real(s.windScaleDirection);
    v.flag(s.nCollision);
    v.real(s.ncGlobalWeight);
    v.flag(s.imageSpaceCollision);
    v.flag(s.keptFlag);
    v.flag(s.scrCollision);
    v.word(s.sbcType);
    v.word(s.sbcFilter);
    v.flag(s.colliderCollision);
    v.word(s.colliderType);
    v.word(s.colliderFilter);
    v.real(s.vtxColSize);
    v.flag(s.resetRestart);
    v.flag(s.simCulling);
    v.real(s.alpha);
    v.word(s.maxIterate);
    for (float& g : s.gravity)
        v.real(g);
    v.real(s.weightOffset);
    v.real(s.avoidZFight);
    v.real(s.worldCoeffTrans);
    v.real(s.worldCoeffRot);
    v.word(s.baseJointNo);
    v.word(s.windGroupMask);
    v.real(s.soundThreashold);
    v.flag(s.localOnly);
}

struct SettingsReader {
    KxStreamReader& r;
    void flag(bool& f) { f = r.readU32() != 0; }
    void real(float& f) { f = r.readF32(); }
    void word(uint32_t& w) { w = r.readU32(); }
};

struct SettingsWriter {
    KxStreamWriter& w;
    void flag(bool& f) { w.writeU32(f ? 1 : 0); }
    void real(float& f) { w.writeF32(f); }
    void word(uint32_t& v) { w.writeU32(v); }
};

void readTable(KxStreamReader& reader, std::vector<uint32_t>& table, uint32_t count)
{
    table.assign(count, 0);
    for (uint32_t& value : table)
        value = reader.readU32();
}

} // namespace

rDeformWeightMap::rDeformWeightMap()
{
    setAttr(22);
}

rDeformWeightMap::~rDeformWeightMap()
{
    unload();
}

const char* rDeformWeightMap::getExtension()
{
    return "dwm";
}

void rDeformWeightMap::unload()
{
    for (auto it = mSections.rbegin(); it != mSections.rend(); ++it) {
        for (nDraw::Texture*& texture : it->textures)
            if (texture)
                texture->release();
        delete it->extra;
        if (it->vertices)
            it->vertices->release();
    }
    mSections.clear();
    if (mpQuad)
        mpQuad->release();
    mpQuad = nullptr;
    mSectionCount = 0;
    mFirstTable.clear();
    mTailWord = 0;
    mSecondA.clear();
    mSecondB.clear();
}

bool rDeformWeightMap::load(KxStream* stream)
{
    unload();
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint64_t fileSize = stream->getSize() > base ? stream->getSize() - base : 0;
    KxStreamReader reader(stream, kBufferSize);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    mMagic = magic;
    mVersion = uint8_t(version);
    if (magic != kMagic || uint8_t(version) != kVersion)
        return false;
    visitSettings(mSettings, SettingsReader{reader});

    // Counts and sizes are checked against the whole file before anything
    // is made: a file may end early, but may not promise more than it has.
    const uint32_t maxRows = sRender::mpInstance ? sRender::mpInstance->getMaxTextureSize() : 0;
    mSectionCount = reader.readU32();
    const uint32_t records = std::max(mSectionCount, 1u);
    if (uint64_t(records) * kSectionHeader > fileSize)
        return false;
    mSections.resize(records);
    for (Section& section : mSections) {
        section.word0 = reader.readU32();
        section.rows = reader.readU32();
        section.word2 = reader.readU32();
        if (section.rows > maxRows || uint64_t(section.rows) * kRowBytes > fileSize)
            return false;
        std::vector<uint8_t> rows;
        for (uint32_t i = 0; i < kTextures; ++i) {
            const uint32_t rowSize = rowBytes(i);
            rows.assign(size_t(rowSize) * section.rows, 0);
            reader.read(rows.data(), uint32_t(rows.size()));
            nDraw::Texture* texture = new nDraw::Texture(kTexelWidth, section.rows, 1, 1, formatOf(i),
                                                         nDraw::USAGE_STATIC_B, 0, nullptr, 0, nullptr, 0);
            section.textures[i] = texture;
            nDraw::Texture::LockResult locked =
                texture ? texture->lock(0, nDraw::LOCK_DISCARD) : nDraw::Texture::LockResult{};
            if (!locked.bits)
                continue;
            for (uint32_t row = 0; row < section.rows; ++row)
                std::memcpy(locked.bits + size_t(row) * locked.pitch, rows.data() + size_t(row) * rowSize, rowSize);
            texture->unlock(0);
        }
        const uint32_t vertexBytes = reader.readU32();
        if (vertexBytes > fileSize)
            return false;
        section.vertices = new nDraw::VertexBuffer(vertexBytes, nDraw::USAGE_STATIC_B, nullptr);
        void* bits = section.vertices ? section.vertices->lock(1) : nullptr;
        if (bits) {
            std::memset(bits, 0, vertexBytes);
            reader.read(bits, vertexBytes);
            section.vertices->unlock();
        } else {
            reader.skip(vertexBytes);
        }
    }

    mTailWord = reader.readU32();
    const uint32_t firstCount = reader.readU32();
    if (uint64_t(firstCount) * 4 > fileSize)
        return false;
    readTable(reader, mFirstTable, firstCount);
    const uint32_t secondCount = reader.readU32();
    if (uint64_t(secondCount) * 8 > fileSize)
        return false;
    readTable(reader, mSecondA, secondCount);
    readTable(reader, mSecondB, secondCount);
    mpQuad = new nDraw::VertexBuffer(sizeof(kQuad), nDraw::USAGE_STATIC_B, kQuad);
    return true;
}

bool rDeformWeightMap::save(KxStream* stream)
{
    if (!stream)
        return false;
    KxStreamWriter writer(stream, kBufferSize, 1);
    writer.writeU32(mMagic);
    writer.writeU32(mVersion);
    visitSettings(mSettings, SettingsWriter{writer});
    writer.writeU32(mSectionCount);
    std::vector<uint8_t> rows;
    for (const Section& section : mSections) {
        writer.writeU32(section.word0);
        writer.writeU32(section.rows);
        writer.writeU32(section.word2);
        for (uint32_t i = 0; i < kTextures; ++i) {
            const uint32_t rowSize = rowBytes(i);
            rows.assign(size_t(rowSize) * section.rows, 0);
            nDraw::Texture* texture = section.textures[i];
            nDraw::Texture::LockResult locked = texture ? texture->lock(0, 0) : nDraw::Texture::LockResult{};
            if (locked.bits) {
                for (uint32_t row = 0; row < section.rows; ++row)
                    std::memcpy(rows.data() + size_t(row) * rowSize, locked.bits + size_t(row) * locked.pitch, rowSize);
                texture->unlock(0);
            }
            if (!rows.empty())
                writer.write(rows.data(), uint32_t(rows.size()));
        }
        const uint32_t vertexBytes = section.vertices ? section.vertices->getSize() : 0;
        writer.writeU32(vertexBytes);
        rows.assign(vertexBytes, 0);
        if (const void* bits = section.vertices ? section.vertices->lock(0) : nullptr) {
            std::memcpy(rows.data(), bits, vertexBytes);
            section.vertices->unlock();
        }
        if (vertexBytes)
            writer.write(rows.data(), vertexBytes);
    }
    writer.writeU32(mTailWord);
    writer.writeU32(uint32_t(mFirstTable.size()));
    for (uint32_t value : mFirstTable)
        writer.writeU32(value);
    writer.writeU32(uint32_t(mSecondA.size()));
    for (uint32_t value : mSecondA)
        writer.writeU32(value);
    for (uint32_t value : mSecondB)
        writer.writeU32(value);
    writer.flush();
    return true;
}
