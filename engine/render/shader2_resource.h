#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/render/input_layout.h"

// The shader package ("kfx"): the ordered catalogue of every shader object
// the renderer knows. An object's position in the list is its index; index
// 0 means none. The list is read from a description file or built in
// memory (tools and tests).
class rShader2 : public cResource {
    KX_DTI_DECLARE(rShader2)

public:
    // Low 6 bits of an object's kind word.
    enum Kind : uint32_t {
        KIND_CBUFFER = 0,
        KIND_TEXTURE = 1,
        KIND_SWITCH = 2, // switch, option or function
        KIND_SAMPLER = 3,
        KIND_BLEND = 4,
        KIND_DEPTHSTENCIL = 5,
        KIND_RASTERIZER = 6,
        KIND_TECHNIQUE = 7,
        KIND_OTHER = 8,
        KIND_INPUT_LAYOUT = 9,
        KIND_SAMPLER_EX = 10,
    };
    static constexpr uint32_t kKindMask = 0x3F;
    // Technique flag: the technique belongs to the area's shader archive.
    static constexpr uint8_t kTechniqueAreaLocal = 0x1;
    // Annotation type (low 4 bits) of a text.
    static constexpr uint32_t kAnnotationText = 7;
    static constexpr uint32_t kMemberPacked = 0x8000;
    // Stages of a technique pass, in the order of its function words.
    enum Stage : uint32_t {
        STAGE_VERTEX = 0,
        STAGE_PIXEL = 1,
        STAGE_GEOMETRY = 2,
        STAGE_HULL = 3,
        STAGE_DOMAIN = 4,
        STAGE_SIXTH = 5,
        STAGE_COUNT = 6,
    };

    // A member of a constant buffer: type word (element type bits 20-27,
    // columns 4-7, rows 8-11, kMemberPacked for a packed member) and offset
    // word (offset field bits 8-17; a packed member's register in 10-17).
    struct Member {
        std::string mName;
        uint32_t mType = 0;
        uint32_t mOffset = 0;
    };
    struct Annotation {
        std::string mName;
        uint32_t mType = 0;
        std::string mText;
    };
    struct Pass {
        uint32_t mFunction[STAGE_COUNT] = {};
    };
    struct Object {
        std::string mName;
        uint32_t mKind = 0;
        // The word the request digest collects for the object.
        uint32_t mContent = 0;
        // Constant buffer: size in words, default data, members.
        uint32_t mSizeWords = 0;
        std::vector<uint32_t> mData;
        std::vector<Member> mMembers;
        // Texture: its second name.
        std::string mSecondName;
        // Switch: child object indices and annotations.
        std::vector<uint16_t> mChildren;
        std::vector<Annotation> mAnnotations;
        // Technique: flag byte, passes, and per variant the state slots it
        // binds (blend bits 0-9, rasterizer 10-19, depth-stencil 20-31).
        // Sampler states: flag byte set when the sampler keeps its own state.
        uint8_t mFlags = 0;
        std::vector<Pass> mPasses;
        std::vector<uint32_t> mVariantStates;
        // State objects: their description record; input layouts: elements.
        std::vector<uint8_t> mDesc;
        std::vector<nDraw::ElementDesc> mElements;

        uint32_t getKind() const { return mKind & kKindMask; }
    };

    rShader2();
    ~rShader2() override;

    // File layout: magic "KFX\0", two format words, the object count, the
    // string table's offset, then one file offset per object.
    static constexpr uint32_t kMagic = 0x0058464B;
    static constexpr uint16_t kVersion = 16437;
    static constexpr uint16_t kFormat = 33;
    static constexpr uint32_t kObjectTable = 20;
    // Object ids keep the index in 12 bits.
    static constexpr uint32_t kMaxObjects = 4096;
    static constexpr uint32_t kMaxFileSize = 64u << 20;
    // Records nested deeper than this, or a reader that would visit more
    // records and nodes than the budget, refuse the file.
    static constexpr uint32_t kMaxDepth = 16;
    static constexpr uint32_t kVisitBudget = 1u << 20;
    // A constant buffer holds at most 4096 registers of four words.
    static constexpr uint32_t kMaxBufferWords = 16384;

    const char* getExtension() override;
    // Reads a description file whole: false, with no object kept, on a
    // short read, a wrong magic or format word, or any offset, count or
    // index that leaves the file, a record or tree that refers back to
    // itself or nests past kMaxDepth, a constant buffer above
    // kMaxBufferWords.
    bool load(KxStream* stream) override;
    void unload() override;

    uint32_t getObjectNum() const { return uint32_t(mObjects.size()); }
    const Object* getObject(uint32_t index) const { return index < mObjects.size() ? &mObjects[index] : nullptr; }

    std::vector<Object> mObjects;
};
