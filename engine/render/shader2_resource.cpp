#include "engine/render/shader2_resource.h"

#include <algorithm>

#include "engine/render/file_view.h"

KX_DTI_DEFINE(rShader2, cResource, 0, 0)

namespace {

// Object head: names, kind word (kind bits 0-5, annotation count 22-31),
// content word, extra word (buffer size in words, or the flag byte of
// techniques and samplers), annotation records.
constexpr uint32_t kHeadSize = 24;
constexpr uint32_t kHeadName = 0, kHeadSecondName = 4, kHeadKind = 8, kHeadContent = 12, kHeadExtra = 16;
constexpr uint32_t kHeadAnnotations = 20;
constexpr uint32_t kAnnotationShift = 22;
// Parameter record (28 bytes).
constexpr uint32_t kRecordSize = 28;
constexpr uint32_t kRecordName = 0, kRecordClass = 4, kRecordType = 8, kRecordSecondName = 12, kRecordPosition = 16;
constexpr uint32_t kRecordSubNum = 19, kRecordSubs = 20, kRecordValues = 24;
constexpr uint32_t kClassShift = 19, kClassMask = 0x7, kTotalShift = 22;
constexpr uint32_t kElementShift = 20, kBaseTypeMask = 0xF, kStructMask = 0xFFF;
constexpr uint32_t kPositionShift = 8, kPositionMask = 0x3FF;
constexpr uint32_t kBaseString = 7, kClassStruct = 5, kClassValueFirst = 2, kClassValueLast = 4;
// Bodies, from the object's first byte.
constexpr uint32_t kParamCount = 26, kParamRecords = 32, kParamValues = 36, kParamEnd = 40;
constexpr uint32_t kFunctionWord = 24, kFunctionRecords = 36, kFunctionTree = 44, kFunctionInPlace = 56;
constexpr uint32_t kFunctionCountShift = 8, kFunctionCountMask = 0xFFF;
constexpr uint32_t kFunctionData[] = {40, 48, 52};
constexpr uint32_t kTechniqueCount = 24, kTechniqueEntries = 56, kTechniqueEntrySize = 40;
constexpr uint32_t kEntryRecordNum = 2, kEntryName = 4, kEntryRecords = 8, kEntryFunctions = 16;
constexpr uint32_t kStructWord = 24, kStructMembers = 28, kStructCountShift = 10, kStructCountMask = 0xFFF;
constexpr uint32_t kLayoutCount = 24, kLayoutElements = 32, kElementSize = 8;
constexpr uint32_t kDescOffset = 24;
// Expression node: kind in bits 0-3 of word 0.
constexpr uint32_t kNodeKindMask = 0xF;

uint32_t descSize(uint32_t kind)
{
    switch (kind) {
        case rShader2::KIND_SAMPLER:
        case rShader2::KIND_SAMPLER_EX:
            return 32;
        case rShader2::KIND_BLEND:
        case rShader2::KIND_RASTERIZER:
            return 16;
        case rShader2::KIND_DEPTHSTENCIL:
            return 8;
        default:
            return 0;
    }
}

// Reads the objects of one file into the in-memory list, checking every
// offset before it is followed.
class KfxReader {
public:
    explicit KfxReader(const nDraw::FileView& file) : mFile(file) {}

    bool read(std::vector<rShader2::Object>& out);

private:
    bool text(uint32_t offset, std::string* out) const;
    bool visit() { return ++mVisits <= rShader2::kVisitBudget; }
    bool readObject(uint32_t at, rShader2::Object& o);
    // count records from at (0 = none when count is 0); onRecord sees each.
    template <class F>
    bool records(uint32_t at, uint32_t count, uint32_t depth, F&& onRecord);
    bool record(uint32_t at, uint32_t depth);
    // The values of one record inside value block, from word base.
    bool values(uint32_t at, uint32_t block, uint32_t base, uint32_t depth);
    bool structMembers(uint32_t structIndex, uint32_t block, uint32_t base, uint32_t depth);
    bool node(uint32_t at, uint32_t depth);

    const nDraw::FileView& mFile;
    uint32_t mStrings = 0;
    uint32_t mObjectNum = 0;
    uint32_t mVisits = 0;
    // Offsets of the records, nodes and structures on the current path.
    std::vector<uint32_t> mPath;
};

bool KfxReader::text(uint32_t offset, std::string* out) const
{
    out->clear();
    if (offset == 0)
        return true;
    std::span<const uint8_t> t;
    if (mStrings == 0 || !mFile.text(uint64_t(mStrings) + offset, &t))
        return false;
    out->assign(t.begin(), t.end());
    return true;
}

template <class F>
bool KfxReader::records(uint32_t at, uint32_t count, uint32_t depth, F&& onRecord)
{
    if (count == 0)
        return true;
    if (at == 0 || !mFile.contains(at, uint64_t(count) * kRecordSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = at + i * kRecordSize;
        if (!record(r, depth) || !onRecord(r))
            return false;
    }
    return true;
}

bool KfxReader::record(uint32_t at, uint32_t depth)
{
    if (depth > rShader2::kMaxDepth || !visit() || !mFile.contains(at, kRecordSize))
        return false;
    if (std::find(mPath.begin(), mPath.end(), at) != mPath.end())
        return false;
    std::string name;
    if (!text(mFile.u32(at + kRecordName), &name) || !text(mFile.u32(at + kRecordSecondName), &name))
        return false;
    mPath.push_back(at);
    const bool ok =
        records(mFile.u32(at + kRecordSubs), mFile.u8(at + kRecordSubNum), depth + 1, [](uint32_t) { return true; }) &&
        (mFile.u32(at + kRecordValues) == 0 || values(at, mFile.u32(at + kRecordValues), 0, depth));
    mPath.pop_back();
    return ok;
}

bool KfxReader::values(uint32_t at, uint32_t block, uint32_t base, uint32_t depth)
{
    const uint32_t classWord = mFile.u32(at + kRecordClass);
    const uint32_t typeWord = mFile.u32(at + kRecordType);
    const uint32_t elements = typeWord >> kElementShift;
    if (elements == 0)
        return true;
    const uint32_t perElement = (classWord >> kTotalShift) / elements;
    const uint32_t cls = classWord >> kClassShift & kClassMask;
    const uint64_t position = base + (mFile.u32(at + kRecordPosition) >> kPositionShift & kPositionMask);
    const bool strings = cls >= kClassValueFirst && cls <= kClassValueLast && (typeWord & kBaseTypeMask) == kBaseString;
    if (strings) {
        const uint64_t first = uint64_t(block) + 4 * position;
        if (!mFile.contains(first, 4ull * elements * perElement))
            return false;
        std::string s;
        for (uint64_t k = 0; k < uint64_t(elements) * perElement; ++k) {
            if (!text(mFile.u32(first + 4 * k), &s))
                return false;
        }
        return true;
    }
    if (cls != kClassStruct)
        return true;
    for (uint32_t e = 0; e < elements; ++e) {
        const uint64_t elementBase = position + uint64_t(e) * perElement;
        if (elementBase > UINT32_MAX || !structMembers(typeWord & kStructMask, block, uint32_t(elementBase), depth + 1))
            return false;
    }
    return true;
}

bool KfxReader::structMembers(uint32_t structIndex, uint32_t block, uint32_t base, uint32_t depth)
{
    if (depth > rShader2::kMaxDepth || structIndex == 0 || structIndex >= mObjectNum || !visit())
        return false;
    const uint32_t object = mFile.u32(rShader2::kObjectTable + 4 * structIndex);
    if (!mFile.contains(object, kStructMembers + 4) ||
        (mFile.u32(object + kHeadKind) & rShader2::kKindMask) != rShader2::KIND_OTHER)
        return false;
    // A structure met again on its own path contains itself.
    if (std::find(mPath.begin(), mPath.end(), object) != mPath.end())
        return false;
    const uint32_t count = mFile.u32(object + kStructWord) >> kStructCountShift & kStructCountMask;
    const uint32_t members = mFile.u32(object + kStructMembers);
    if (count != 0 && (members == 0 || !mFile.contains(members, uint64_t(count) * kRecordSize)))
        return false;
    mPath.push_back(object);
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = visit() && values(members + i * kRecordSize, block, base, depth);
    mPath.pop_back();
    return ok;
}

bool KfxReader::node(uint32_t at, uint32_t depth)
{
    if (at == 0)
        return true;
    if (depth > rShader2::kMaxDepth || !visit() || !mFile.contains(at, 4) ||
        std::find(mPath.begin(), mPath.end(), at) != mPath.end())
        return false;
    std::vector<uint32_t> links;
    const uint32_t word = mFile.u32(at);
    switch (word & kNodeKindMask) {
        case 1:
            for (uint32_t i = 0; i < (word >> 16); ++i)
                links.push_back(4 + 4 * i);
            break;
        case 2:
        case 11:
            links = {4};
            break;
        case 4:
            links = {8, 12, 4};
            break;
        case 5:
        case 7:
        case 8:
            links = {8, 4};
            break;
        case 6:
            links = {8, 4};
            for (uint32_t i = 0; i < (word >> 16 & 0xFF) + (word >> 24); ++i)
                links.push_back(12 + 4 * i);
            break;
        default:
            break;
    }
    uint32_t extent = 4;
    for (uint32_t link : links)
        extent = std::max(extent, link + 4);
    if (!mFile.contains(at, extent))
        return false;
    mPath.push_back(at);
    bool ok = true;
    for (size_t i = 0; ok && i < links.size(); ++i)
        ok = node(mFile.u32(at + links[i]), depth + 1);
    mPath.pop_back();
    return ok;
}

bool KfxReader::readObject(uint32_t at, rShader2::Object& o)
{
    if (!mFile.contains(at, kHeadSize) || !text(mFile.u32(at + kHeadName), &o.mName) ||
        !text(mFile.u32(at + kHeadSecondName), &o.mSecondName))
        return false;
    o.mKind = mFile.u32(at + kHeadKind);
    o.mContent = mFile.u32(at + kHeadContent);
    const uint32_t extra = mFile.u32(at + kHeadExtra);
    const auto none = [](uint32_t) { return true; };

    // Annotations: a name, the base type, and a text's first value.
    const auto annotation = [&](uint32_t r) {
        rShader2::Annotation a;
        const uint32_t type = mFile.u32(r + kRecordType);
        a.mType = type & kBaseTypeMask;
        const uint32_t block = mFile.u32(r + kRecordValues);
        const uint32_t position = mFile.u32(r + kRecordPosition) >> kPositionShift & kPositionMask;
        if (!text(mFile.u32(r + kRecordName), &a.mName))
            return false;
        if (a.mType == kBaseString && block != 0 && (type >> kElementShift) != 0 &&
            !text(mFile.u32(uint64_t(block) + 4 * position), &a.mText))
            return false;
        o.mAnnotations.push_back(std::move(a));
        return true;
    };
    if (!records(mFile.u32(at + kHeadAnnotations), o.mKind >> kAnnotationShift, 0, annotation))
        return false;

    const uint32_t kind = o.getKind();
    switch (kind) {
        case rShader2::KIND_CBUFFER: {
            if (!mFile.contains(at, kParamEnd))
                return false;
            const auto member = [&](uint32_t r) {
                rShader2::Member m;
                m.mType = mFile.u32(r + kRecordType);
                m.mOffset = mFile.u32(r + kRecordPosition);
                if (!text(mFile.u32(r + kRecordName), &m.mName))
                    return false;
                o.mMembers.push_back(std::move(m));
                return true;
            };
            if (!records(mFile.u32(at + kParamRecords), mFile.u16(at + kParamCount), 0, member))
                return false;
            o.mSizeWords = extra;
            const uint32_t block = mFile.u32(at + kParamValues);
            if (extra > rShader2::kMaxBufferWords || (block != 0 && !mFile.contains(block, 4ull * extra)))
                return false;
            o.mData.assign(extra, 0);
            for (uint32_t w = 0; block != 0 && w < extra; ++w)
                o.mData[w] = mFile.u32(block + 4ull * w);
            return true;
        }
        case rShader2::KIND_SWITCH: {
            if (!mFile.contains(at, kFunctionInPlace + kRecordSize) || !record(at + kFunctionInPlace, 0))
                return false;
            for (uint32_t data : kFunctionData) {
                const uint32_t offset = mFile.u32(at + data);
                if (offset != 0 && offset >= mFile.size())
                    return false;
            }
            // Each record names a child object by index.
            const auto child = [&](uint32_t r) {
                const uint32_t index = mFile.u32(r + kRecordType) & kStructMask;
                if (index >= mObjectNum)
                    return false;
                if (index != 0)
                    o.mChildren.push_back(uint16_t(index));
                return true;
            };
            const uint32_t count = mFile.u32(at + kFunctionWord) >> kFunctionCountShift & kFunctionCountMask;
            return records(mFile.u32(at + kFunctionRecords), count, 0, child) && node(mFile.u32(at + kFunctionTree), 0);
        }
        case rShader2::KIND_SAMPLER:
        case rShader2::KIND_SAMPLER_EX:
        case rShader2::KIND_BLEND:
        case rShader2::KIND_DEPTHSTENCIL:
        case rShader2::KIND_RASTERIZER: {
            const std::span<const uint8_t> desc = mFile.bytes(uint64_t(at) + kDescOffset, descSize(kind));
            if (desc.empty())
                return false;
            o.mDesc.assign(desc.begin(), desc.end());
            if (kind == rShader2::KIND_SAMPLER || kind == rShader2::KIND_SAMPLER_EX)
                o.mFlags = uint8_t(extra);
            return true;
        }
        case rShader2::KIND_TECHNIQUE: {
            const uint32_t count = mFile.u16(at + kTechniqueCount);
            if (!mFile.contains(at, kTechniqueEntries + uint64_t(count) * kTechniqueEntrySize))
                return false;
            o.mFlags = uint8_t(extra);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t e = at + kTechniqueEntries + i * kTechniqueEntrySize;
                std::string name;
                if (!text(mFile.u32(e + kEntryName), &name) ||
                    !records(mFile.u32(e + kEntryRecords), mFile.u16(e + kEntryRecordNum), 0, none))
                    return false;
                rShader2::Pass pass;
                for (uint32_t s = 0; s < rShader2::STAGE_COUNT; ++s)
                    pass.mFunction[s] = mFile.u32(e + kEntryFunctions + 4 * s);
                o.mPasses.push_back(pass);
            }
            return true;
        }
        case rShader2::KIND_OTHER: {
            if (!mFile.contains(at, kStructMembers + 4))
                return false;
            const uint32_t count = mFile.u32(at + kStructWord) >> kStructCountShift & kStructCountMask;
            mPath.push_back(at);
            const bool ok = records(mFile.u32(at + kStructMembers), count, 0, none);
            mPath.pop_back();
            return ok;
        }
        case rShader2::KIND_INPUT_LAYOUT: {
            const uint32_t count = mFile.u16(at + kLayoutCount);
            if (!mFile.contains(uint64_t(at) + kLayoutElements, uint64_t(count) * kElementSize))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t e = at + kLayoutElements + i * kElementSize;
                // The name stays a string offset, so the layout's key is
                // the same from run to run.
                std::string name;
                if (!text(mFile.u32(e), &name))
                    return false;
                o.mElements.push_back({mFile.u32(e), mFile.u32(e + 4)});
            }
            return true;
        }
        default:
            return true;
    }
}

bool KfxReader::read(std::vector<rShader2::Object>& out)
{
    if (!mFile.contains(0, rShader2::kObjectTable) || mFile.u32(0) != rShader2::kMagic ||
        mFile.u16(4) != rShader2::kVersion || mFile.u16(6) != rShader2::kFormat)
        return false;
    mObjectNum = mFile.u32(12);
    mStrings = mFile.u32(16);
    if (mObjectNum > rShader2::kMaxObjects || !mFile.contains(rShader2::kObjectTable, uint64_t(mObjectNum) * 4) ||
        (mStrings != 0 && mStrings >= mFile.size()))
        return false;
    out.assign(mObjectNum, {});
    if (mObjectNum != 0)
        out[0].mKind = rShader2::KIND_OTHER;
    for (uint32_t i = 1; i < mObjectNum; ++i) {
        if (!readObject(mFile.u32(rShader2::kObjectTable + 4 * i), out[i]))
            return false;
    }
    return true;
}

} // namespace

rShader2::rShader2()
{
    setAttr(16);
}

rShader2::~rShader2() = default;

const char* rShader2::getExtension()
{
    return "kfx";
}

void rShader2::unload()
{
    mObjects.clear();
}

bool rShader2::load(KxStream* stream)
{
    unload();
    std::vector<uint8_t> bytes;
    if (!nDraw::FileView::readAll(stream, kMaxFileSize, &bytes))
        return false;
    const nDraw::FileView file(bytes);
    std::vector<Object> objects;
    if (!KfxReader(file).read(objects))
        return false;
    mObjects = std::move(objects);
    return true;
}
