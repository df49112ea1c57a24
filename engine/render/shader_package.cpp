#include "engine/render/shader_package.h"

#include <algorithm>
#include <bit>

#include "engine/core/property/property_list.h"
#include "engine/render/file_view.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/device.h"

KX_DTI_DEFINE(rShaderPackage, cResource, 0, 0)

namespace {

// Header fields.
constexpr uint32_t kHeaderSizeField = 8, kShaderNumField = 10, kVertexNumField = 12, kPixelNumField = 14;
constexpr uint32_t kGeometryNumField = 16, kLayoutNumField = 18, kTableNumField = 20, kBodySizeField = 28;
constexpr uint32_t kTableEndField = 32;
// Shader record words.
enum RecordWord : uint32_t {
    WORD_OUTPUTS,
    WORD_ARRAY_A,
    WORD_VERTEX_HEADER,
    WORD_PIXEL_HEADER,
    WORD_VERTEX,
    WORD_PIXEL,
    WORD_LAYOUT,
    WORD_ARRAY_B,
    WORD_OBJECT_NUM,
    RECORD_WORDS,
};
// Shader entry words: the code's first token, its byte count, its body
// offset. Input layout entry: four layout hashes, the declaration key seed.
constexpr uint32_t kEntryToken = 0, kEntrySize = 4, kEntryCode = 8;
constexpr uint32_t kLayoutIds = 4;

// One table of count entries of size bytes at offset in the table block:
// true when it fits (a table of no entries needs no offset).
bool tableFits(const nDraw::FileView& block, uint32_t offset, uint64_t count, uint32_t size)
{
    return count == 0 || (offset != 0 && block.contains(offset, count * size));
}

// Multiplicative hashing: the top bits of the product spread keys that
// differ only in their high bits, as variant hashes in one bucket do.
constexpr uint32_t kHashFactor = 0x9E3779B1, kSecondKeyFactor = 0x85EBCA77;

uint32_t hashWord(std::span<const uint8_t> blob)
{
    uint32_t hash = 0;
    std::span<const uint8_t> code;
    return sShader2::splitBlob(blob, &hash, &code) ? hash : 0;
}

} // namespace

rShaderPackage::rShaderPackage()
{
    setAttr(16);
    buildIndex();
}

rShaderPackage::~rShaderPackage()
{
    unload();
}

void rShaderPackage::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    constexpr uint32_t flags = KX_PROP_READONLY | KX_PROP_TRANSIENT;
    list->addProperty(P::member<P::TYPE_U16>(this, "ShaderNum", mShaderNum, flags));
    list->addProperty(P::member<P::TYPE_U16>(this, "VertexShaderNum", mVertexShaderNum, flags));
    list->addProperty(P::member<P::TYPE_U16>(this, "PixelShaderNum", mPixelShaderNum, flags));
    list->addProperty(P::member<P::TYPE_U16>(this, "GeometryShaderNum", mGeometryShaderNum, flags));
    list->addProperty(P::member<P::TYPE_U16>(this, "InputLayoutNum", mInputLayoutNum, flags));
    list->addProperty(P::member<P::TYPE_U32>(this, "ShaderTableNum", mShaderTableNum, flags));
    list->addProperty(P::member<P::TYPE_U32>(this, "BodySize", mBodySize, flags));
}

const char* rShaderPackage::getExtension()
{
    return "spkg";
}

void rShaderPackage::unload()
{
    for (nDraw::ShaderProgram* program : mPrograms)
        nDraw::ShaderProgram::destroy(program);
    for (platform::gfx::Shader* shader : mShaders) {
        if (shader)
            shader->release();
    }
    for (platform::gfx::VertexDeclaration* declaration : mDeclarations) {
        if (declaration)
            declaration->release();
    }
    std::fill(std::begin(mBuckets), std::end(mBuckets), 0u);
    mNodes.clear();
    mPrograms.clear();
    mData.clear();
    mShaders.clear();
    mDeclarations.clear();
    mShaderNum = mVertexShaderNum = mPixelShaderNum = mGeometryShaderNum = mInputLayoutNum = 0;
    mShaderTableNum = mBodySize = 0;
    buildIndex();
}

void rShaderPackage::buildIndex()
{
    const uint32_t size = std::max(kMinIndexSize, std::bit_ceil(uint32_t(2 * mNodes.size())));
    mIndexShift = 32 - uint32_t(std::countr_zero(size));
    mKeyIndex.assign(size, {});
    mPairIndex.assign(size, {});
    for (uint32_t b = 0; b < kBucketCount; ++b) {
        uint32_t n = mBuckets[b];
        // Bucket 0 starts at its node also when that is node 0.
        if (n == 0 && b != 0)
            continue;
        // A chain is read up to a node of another bucket's key: only a
        // damaged file chains one, and stopping there keeps the work linear
        // when chains run into each other.
        for (size_t steps = 0; n < mNodes.size() && steps < mNodes.size(); ++steps) {
            const Node& node = mNodes[n];
            if ((node.mKey & kBucketMask) != b)
                break;
            indexNode(node, false);
            if (node.mNext == 0)
                break;
            n = node.mNext;
        }
    }
}

void rShaderPackage::indexNode(const Node& node, bool replace)
{
    if (node.mKey != 0) {
        KeyEntry& entry = mKeyIndex[keySlot(node.mKey)];
        if (replace || entry.mKey == 0)
            entry = {node.mKey, node.mRecord, (node.mRecord & kHiddenBit) ? nullptr : mPrograms[node.mRecord]};
    }
    if (node.mKey != 0 || node.mSecondKey != 0) {
        PairEntry& entry = mPairIndex[pairSlot(node.mKey, node.mSecondKey)];
        if (replace || (entry.mKey == 0 && entry.mSecondKey == 0))
            entry = {node.mKey, node.mSecondKey, mPrograms[node.mRecord & ~kHiddenBit]};
    }
}

uint32_t rShaderPackage::keySlot(uint32_t key) const
{
    const uint32_t mask = uint32_t(mKeyIndex.size()) - 1;
    uint32_t i = (key * kHashFactor) >> mIndexShift;
    while (mKeyIndex[i].mKey != key && mKeyIndex[i].mKey != 0)
        i = (i + 1) & mask;
    return i;
}

uint32_t rShaderPackage::pairSlot(uint32_t key, uint32_t secondKey) const
{
    const uint32_t mask = uint32_t(mPairIndex.size()) - 1;
    uint32_t i = ((key ^ secondKey * kSecondKeyFactor) * kHashFactor) >> mIndexShift;
    for (;; i = (i + 1) & mask) {
        const PairEntry& entry = mPairIndex[i];
        if ((entry.mKey == key && entry.mSecondKey == secondKey) || (entry.mKey == 0 && entry.mSecondKey == 0))
            return i;
    }
}

nDraw::ShaderProgram* rShaderPackage::findShader(uint32_t key) const
{
    return key ? mKeyIndex[keySlot(key)].mpProgram : nullptr;
}

nDraw::ShaderProgram* rShaderPackage::findShader(uint32_t key, uint32_t secondKey) const
{
    return key || secondKey ? mPairIndex[pairSlot(key, secondKey)].mpProgram : nullptr;
}

const rShaderPackage::DataRecord& rShaderPackage::getData(uint32_t record) const
{
    static const DataRecord kEmpty;
    record &= ~kHiddenBit;
    return record < mData.size() ? mData[record] : kEmpty;
}

const rShaderPackage::DataRecord* rShaderPackage::findData(uint32_t key) const
{
    const uint32_t record = key ? mKeyIndex[keySlot(key)].mRecord : kNoRecord;
    return record == kNoRecord ? nullptr : &getData(record);
}

bool rShaderPackage::addProgram(uint32_t key, uint32_t check, nDraw::ShaderProgram* program, DataRecord data)
{
    if (findShader(key, check))
        return false;
    // Node 0 is where bucket 0 starts; a placeholder no lookup matches.
    if (mNodes.empty())
        mNodes.push_back({0, 0, 0, kHiddenBit});
    uint32_t& head = mBuckets[key & kBucketMask];
    mNodes.push_back({key, check, head, uint32_t(mPrograms.size())});
    head = uint32_t(mNodes.size() - 1);
    mPrograms.push_back(program);
    mData.push_back(std::move(data));
    // The new node heads its chain, so it shadows earlier nodes of its key.
    if (2 * mNodes.size() > mKeyIndex.size())
        buildIndex();
    else
        indexNode(mNodes.back(), true);
    return true;
}

bool rShaderPackage::load(KxStream* stream)
{
    unload();
    std::vector<uint8_t> bytes;
    if (!sShader2::mpInstance || !nDraw::FileView::readAll(stream, kMaxFileSize, &bytes) || !loadFile(bytes)) {
        unload();
        return false;
    }
    buildIndex();
    return true;
}

bool rShaderPackage::loadFile(const std::vector<uint8_t>& bytes)
{
    sShader2& shaders = *sShader2::mpInstance;
    const nDraw::FileView file(bytes);
    if (!file.contains(0, kHeaderSize) || file.u32(0) != kMagic || file.u16(kHeaderSizeField) != kHeaderSize)
        return false;
    const uint32_t tableEnd = file.u32(kTableEndField);
    const uint32_t bodySize = file.u32(kBodySizeField);
    if (tableEnd < kHeaderSize || uint64_t(tableEnd) + bodySize != file.size())
        return false;
    mShaderNum = file.u16(kShaderNumField);
    mVertexShaderNum = file.u16(kVertexNumField);
    mPixelShaderNum = file.u16(kPixelNumField);
    mGeometryShaderNum = file.u16(kGeometryNumField);
    mInputLayoutNum = file.u16(kLayoutNumField);
    mShaderTableNum = file.u32(kTableNumField);
    mBodySize = bodySize;
    const nDraw::FileView table(file.bytes(kHeaderSize, tableEnd - kHeaderSize));
    const nDraw::FileView body(file.bytes(tableEnd, bodySize));

    // The tables the records index.
    const uint32_t arrayA = table.u32(kArrayAOffset), arrayB = table.u32(kArrayBOffset);
    const uint32_t layouts = table.u32(kLayoutsOffset), vertex = table.u32(kVertexOffset);
    const uint32_t pixel = table.u32(kPixelOffset), geometry = table.u32(kGeometryOffset);
    const uint32_t nodes = table.u32(kNodesOffset);
    if (!table.contains(0, kRecords + uint64_t(mShaderNum) * kRecordSize) ||
        !tableFits(table, layouts, mInputLayoutNum, kLayoutEntrySize) ||
        !tableFits(table, vertex, mVertexShaderNum, kShaderEntrySize) ||
        !tableFits(table, pixel, mPixelShaderNum, kShaderEntrySize) || geometry >= table.size() ||
        arrayA >= table.size() || arrayB >= table.size() || nodes >= table.size())
        return false;

    // Nodes: every one a bucket reaches, each chain walked once; a chain
    // that comes back to a node of its own walk loops.
    const uint32_t nodeNum = nodes ? (table.size() - nodes) / kNodeSize : 0;
    std::vector<uint32_t> walkedBy(nodeNum, 0);
    mNodes.resize(nodeNum);
    for (uint32_t b = 0; b < kBucketCount; ++b) {
        uint32_t n = table.u32(kBuckets + 4 * b);
        if (n == 0 && b != 0)
            continue;
        if (n >= nodeNum) {
            if (b == 0 && n == 0)
                continue;
            return false;
        }
        mBuckets[b] = n;
        for (;;) {
            if (walkedBy[n] == b + 1)
                return false;
            if (walkedBy[n] != 0)
                break;
            walkedBy[n] = b + 1;
            const uint32_t at = nodes + n * kNodeSize;
            Node& node = mNodes[n];
            node = {table.u32(at), table.u32(at + 4), table.u32(at + 8), table.u32(at + 12)};
            if ((node.mRecord & ~kHiddenBit) >= mShaderNum || node.mNext >= nodeNum)
                return false;
            if (node.mNext == 0)
                break;
            n = node.mNext;
        }
    }

    // Input layouts: names resolved, one declaration each.
    mDeclarations.assign(mInputLayoutNum, nullptr);
    for (uint32_t i = 0; i < mInputLayoutNum; ++i) {
        uint32_t ids[kLayoutIds] = {};
        for (uint32_t k = 0; k < kLayoutIds; ++k) {
            const uint32_t hash = table.u32(layouts + i * kLayoutEntrySize + 4 * k);
            ids[k] = hash ? shaders.findObject(hash) : 0;
            if (hash && !ids[k])
                return false;
        }
        mDeclarations[i] = shaders.createVertexDeclaration(ids);
        if (!mDeclarations[i])
            return false;
    }

    // Shaders of the entries that carry code; the device must accept it.
    sRender* render = sRender::mpInstance;
    const platform::gfx::Caps caps =
        render && render->getDevice() ? render->getDevice()->getCaps() : platform::gfx::Caps();
    mShaders.assign(size_t(mVertexShaderNum) + mPixelShaderNum, nullptr);
    std::vector<uint32_t> codeHash(mShaders.size(), 0);
    for (uint32_t i = 0; i < mShaders.size(); ++i) {
        const bool isPixel = i >= mVertexShaderNum;
        const uint32_t at = isPixel ? pixel + (i - mVertexShaderNum) * kShaderEntrySize : vertex + i * kShaderEntrySize;
        if (table.u32(at + kEntryToken) < kCodeThreshold)
            continue;
        const uint32_t size = table.u32(at + kEntrySize);
        const std::span<const uint8_t> blob = body.bytes(table.u32(at + kEntryCode), size);
        uint32_t hash = 0;
        std::span<const uint8_t> code;
        if (size == 0 || blob.empty() || !sShader2::splitBlob(blob, &hash, &code) ||
            platform::gfx::checkShaderByteCode(
                code, isPixel ? platform::gfx::ShaderKind::Pixel : platform::gfx::ShaderKind::Vertex,
                isPixel ? caps.pixelShaderVersion : caps.vertexShaderVersion) != platform::gfx::Result::Ok)
            return false;
        mShaders[i] = isPixel ? shaders.createPixelShader(blob) : shaders.createVertexShader(blob);
        if (!mShaders[i])
            return false;
        codeHash[i] = hashWord(blob);
    }

    // Records: each one a program over the arrays and the objects above.
    mPrograms.assign(mShaderNum, nullptr);
    mData.assign(mShaderNum, {});
    for (uint32_t r = 0; r < mShaderNum; ++r) {
        uint32_t w[RECORD_WORDS];
        for (uint32_t k = 0; k < RECORD_WORDS; ++k)
            w[k] = table.u32(kRecords + r * kRecordSize + 4 * k);
        const uint64_t bindingNum = (w[WORD_VERTEX_HEADER] & nDraw::ShaderProgram::kTotalMask) +
                                    (w[WORD_PIXEL_HEADER] & nDraw::ShaderProgram::kTotalMask);
        if (w[WORD_VERTEX] >= mVertexShaderNum || w[WORD_PIXEL] >= mPixelShaderNum ||
            w[WORD_LAYOUT] >= mInputLayoutNum ||
            (bindingNum != 0 && !tableFits(table, arrayA, uint64_t(w[WORD_ARRAY_A]) + bindingNum, 4)) ||
            (w[WORD_OBJECT_NUM] != 0 && !tableFits(table, arrayB, uint64_t(w[WORD_ARRAY_B]) + w[WORD_OBJECT_NUM], 4)))
            return false;
        std::vector<uint32_t> bindings(bindingNum), objects(w[WORD_OBJECT_NUM]);
        for (uint32_t k = 0; k < bindings.size(); ++k)
            bindings[k] = table.u32(arrayA + 4ull * (w[WORD_ARRAY_A] + k));
        for (uint32_t k = 0; k < objects.size(); ++k)
            objects[k] = table.u32(arrayB + 4ull * (w[WORD_ARRAY_B] + k));
        nDraw::ShaderProgram* program = nDraw::ShaderProgram::create(bindings, objects);
        if (!program)
            return false;
        mPrograms[r] = program;
        program->mOutputs = w[WORD_OUTPUTS];
        program->mVertexHeader = w[WORD_VERTEX_HEADER];
        program->mPixelHeader = w[WORD_PIXEL_HEADER];
        program->mpVertexShader = mShaders[w[WORD_VERTEX]];
        program->mpPixelShader = mShaders[mVertexShaderNum + w[WORD_PIXEL]];
        program->mpDeclaration = mDeclarations[w[WORD_LAYOUT]];
        DataRecord& data = mData[r];
        data.mHash[0] = codeHash[w[WORD_VERTEX]];
        data.mHash[1] = codeHash[mVertexShaderNum + w[WORD_PIXEL]];
        data.mWords = {w[WORD_OUTPUTS], w[WORD_VERTEX_HEADER], w[WORD_PIXEL_HEADER], w[WORD_OBJECT_NUM]};
        data.mWords.insert(data.mWords.end(), bindings.begin(), bindings.end());
        data.mWords.insert(data.mWords.end(), objects.begin(), objects.end());
    }
    return true;
}
