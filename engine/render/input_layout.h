#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/draw_resource.h"
#include "platform/gfx/device.h"

namespace nDraw {

// One element of a vertex format in the engine's terms (8 bytes): a key,
// then a word with the component type (bits 6-10), the component count
// (11-17), the first source value (18-21), the byte offset (22-30) and a
// flag (31).
struct ElementDesc {
    uint32_t key = 0;
    uint32_t word = 0;

    uint32_t getType() const { return (word >> 6) & 0x1F; }
    uint32_t getCount() const { return (word >> 11) & 0x7F; }
    uint32_t getSlot() const { return (word >> 18) & 0xF; }
    uint32_t getOffset() const { return (word >> 22) & 0x1FF; }
    bool getFlag() const { return (word >> 31) != 0; }
    static ElementDesc make(uint32_t type, uint32_t count, uint32_t slot, uint32_t offset, bool flag = false,
                            uint32_t key = 0);
};

// A vertex format: turns element descriptions into a device vertex
// declaration (semantics by position), computes the stride, and encodes
// single elements of a vertex from float values. A vertex spans at most
// 256 bytes and at most 16 declaration elements; a description list past
// either limit makes a refused layout (isValid false, no declaration).
class InputLayout : public Resource {
    KX_DTI_DECLARE(InputLayout)

public:
    static constexpr uint32_t kMaxVertexBytes = 256;

    InputLayout() = default;
    InputLayout(const ElementDesc* elements, uint32_t count);

    bool isValid() const { return mbValid; }
    // The declaration without its end record.
    std::span<const platform::gfx::VertexElement> getDeclaration() const
    {
        return {mDeclaration.data(), mDeclaration.empty() ? 0 : mDeclaration.size() - 1};
    }
    // With the end record, as the device takes it.
    std::span<const platform::gfx::VertexElement> getDeclarationWithEnd() const { return mDeclaration; }
    std::span<const ElementDesc> getElements() const { return mElements; }
    uint32_t getStride() const { return mStride; }
    bool getLastGroupFlag() const { return mbLastGroupFlag; }

    // Writes element `element` of the vertex from values, starting at its
    // source slot (x3 for types 11 and 12, x4 for type 14); the number of
    // floats consumed. Elements past the list write nothing and give 0.
    uint32_t encodeElement(uint8_t* vertex, uint32_t element, const float* values) const;

    // Usage and usage index of the element at position of a whole
    // declaration: POSITION, NORMAL, TANGENT, BINORMAL, then TEXCOORD 0-11.
    static void setSemantic(platform::gfx::VertexElement& element, uint32_t position);
    // Bytes per component of a type; 0 for types outside 1-14.
    static uint32_t componentSize(uint32_t type);
    // f32 to half float, mantissa truncated.
    static uint16_t toHalf(float value);

private:
    bool build();

    std::vector<ElementDesc> mElements;
    std::vector<platform::gfx::VertexElement> mDeclaration;
    uint32_t mStride = 0;
    bool mbLastGroupFlag = false;
    bool mbValid = false;
};

} // namespace nDraw
