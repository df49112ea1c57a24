#pragma once
#include <cstdint>
#include <span>

#include "engine/effect/effect_block.h"
#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class uModel;

// An effect strip ("efs"): parts of vertices (position, normal, up to four
// joint weights) and triangles that particle generators place particles on.
// Every part and its records are proven to lie in the body at load; queries
// read the body through checked accessors and answer in the strip's own
// space, carried rigidly by one joint of a model, or skinned over four.
class rEffectStrip : public cResource {
    KX_DTI_DECLARE(rEffectStrip)

public:
    static constexpr uint32_t kVersion = 0x20080912;
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kPartHeaderSize = 8;
    static constexpr uint32_t kVertexSize = 32;
    static constexpr uint32_t kTriangleSize = 8;
    static constexpr uint32_t kAttr = 22;

    // The answer of a query: position and normal (w 0); mbModel is true
    // when the vertices went through a model.
    struct Point {
        KxVector4 pos;
        KxVector4 normal;
        bool mbModel = false;
    };
    // One vertex record as stored.
    struct Vertex {
        KxVector3 pos;
        KxVector3 normal;
        uint8_t joint[4] = {};
        uint8_t weight[4] = {};
    };

    rEffectStrip();
    ~rEffectStrip() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "efs"; }
    // False, keeping nothing, for an empty or short stream, another magic or
    // version, a body size past the file, or a part table, part, vertex or
    // triangle record outside the body.
    bool load(KxStream* stream) override;
    // Header (reserved word 0) and body; true when every byte was written.
    bool save(KxStream* stream) override;
    void unload() override;

    // A zeroed body block of size bytes; the counts come from the 32-byte
    // file header when one is given. False for 0 bytes or a failed
    // allocation.
    bool allocParamBuff(uint32_t size, const uint8_t* fileHeader);

    // Vertex counts and records; zero for numbers out of range.
    uint32_t getVertexNum(uint32_t part) const;
    uint32_t getTriangleNum(uint32_t part) const;
    bool getVertexRecord(uint32_t part, uint32_t vertex, Vertex& out) const;

    // The own-space forms: S ∘ p and the stored normal (not normalised for
    // one vertex), the interpolations normalised.
    Point getLocalVertex(uint32_t part, uint32_t vertex, const KxVector3& scale) const;
    Point getLocalLinePoint(uint32_t part, uint32_t v0, uint32_t v1, float x, const KxVector3& scale) const;
    Point getLocalHermitePoint(uint32_t part, const uint32_t (&v)[3], float a, const KxVector3& scale) const;
    Point getLocalCurvePoint(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x, const KxVector3& scale) const;
    Point getLocalTrianglePoint(uint32_t part, uint32_t triangle, float b, float c, float d,
                                const KxVector3& scale) const;
    void getLocalPoints(uint32_t part, std::span<const uint32_t> vertices, std::span<Point> out,
                        const KxVector3& scale) const;

    // The model forms: the offset is the particle's own position (not used
    // when skinned); the Pos forms answer the position only.
    Point getVertex(uint32_t part, uint32_t vertex, const KxVector3& scale, uModel* model, uint32_t joint,
                    const KxVector3& offset) const;
    Point getVertexPos(uint32_t part, uint32_t vertex, const KxVector3& scale, uModel* model, uint32_t joint) const;
    Point getLinePoint(uint32_t part, uint32_t v0, uint32_t v1, float x, const KxVector3& scale, uModel* model,
                       uint32_t joint, const KxVector3& offset) const;
    Point getLinePointPos(uint32_t part, uint32_t v0, uint32_t v1, float x, const KxVector3& scale, uModel* model,
                          uint32_t joint) const;
    Point getHermitePoint(uint32_t part, const uint32_t (&v)[3], float a, const KxVector3& scale, uModel* model,
                          uint32_t joint, const KxVector3& offset) const;
    Point getHermitePointPos(uint32_t part, const uint32_t (&v)[3], float a, const KxVector3& scale, uModel* model,
                             uint32_t joint) const;
    Point getCurvePoint(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x, const KxVector3& scale,
                        uModel* model, uint32_t joint, const KxVector3& offset) const;
    Point getCurvePointPos(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x, const KxVector3& scale,
                           uModel* model, uint32_t joint) const;
    Point getTrianglePoint(uint32_t part, uint32_t triangle, float b, float c, float d, const KxVector3& scale,
                           uModel* model, uint32_t joint, const KxVector3& offset) const;
    // Positions of all vertices of the part (at most out.size()); true when
    // they went through a model.
    bool getPartPoints(uint32_t part, std::span<KxVector4> out, const KxVector3& scale, uModel* model,
                       uint32_t joint) const;
    bool getPoints(uint32_t part, std::span<const uint32_t> vertices, std::span<Point> out, const KxVector3& scale,
                   uModel* model, uint32_t joint, const KxVector3& offset) const;
    bool getPointsPos(uint32_t part, std::span<const uint32_t> vertices, std::span<KxVector4> out,
                      const KxVector3& scale, uModel* model, uint32_t joint) const;

    // Sum over the vertex's slots of weight × (inverse bind × joint world)
    // of the joints they name, times diag(scale, 1); slots naming no joint
    // of the model add nothing.
    static KxMatrix44 calcSkinMatrix(uModel& model, const KxMatrix44* invBind, const uint8_t* jointTable,
                                     const Vertex& vertex, const KxVector3& scale);

    uint32_t getParamBuffSize() const { return mpParamBuff.size(); }
    const uint8_t* getParamBuff() const { return mpParamBuff.data(); }
    uint32_t getPartsNum() const { return mPartsNum; }
    uint32_t getJointNum() const { return mJointNum; }
    uint32_t getTotalVertexNum() const { return mTotalVertexNum; }
    uint32_t getTotalIndexNum() const { return mTotalIndexNum; }

private:
    // How vertices of one query are carried.
    struct Carrier;
    Carrier carrierFor(uModel* model, uint32_t joint, const KxVector3& scale, const KxVector3* offset) const;
    // The body offset of part P; false for a part number out of range.
    bool partAt(uint32_t part, uint32_t& offset) const;
    // The transformed vertex; zero (and false) for a number out of range.
    bool transformed(const Carrier& carrier, uint32_t part, uint32_t vertex, Point& out, bool withNormal) const;
    bool triangleVertices(uint32_t part, uint32_t triangle, uint32_t (&out)[3]) const;
    Point lineOf(const Carrier& carrier, uint32_t part, uint32_t v0, uint32_t v1, float x, bool withNormal) const;
    Point hermiteOf(const Carrier& carrier, uint32_t part, const uint32_t (&v)[3], float a, bool withNormal) const;
    Point curveOf(const Carrier& carrier, uint32_t part, const uint32_t (&v)[4], uint32_t n, float x,
                  bool withNormal) const;
    Point triangleOf(const Carrier& carrier, uint32_t part, uint32_t triangle, float b, float c, float d,
                     bool withNormal) const;

    uint32_t getParamBuffSizeValue() const { return mpParamBuff.size(); }

    EffectBlock mpParamBuff;
    uint32_t mPartsNum = 0;
    uint32_t mJointNum = 0;
    uint32_t mTotalVertexNum = 0;
    uint32_t mTotalIndexNum = 0;
};
