#include "engine/effect/effect_strip.h"

#include <algorithm>
#include <cstring>

#include "engine/core/object/assert.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"
#include "engine/model/model.h"
#include "engine/model/model_resource.h"

KX_DTI_DEFINE(rEffectStrip, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'E', 'F', 'S', 0};

// Header fields.
constexpr uint32_t kBodySizeField = 8;
constexpr uint32_t kPartsNumField = 16;
constexpr uint32_t kJointNumField = 20;
constexpr uint32_t kTotalVertexField = 24;
constexpr uint32_t kTotalIndexField = 28;

// Vertex record fields.
constexpr uint32_t kVertexPos = 0;
constexpr uint32_t kVertexJoint = 12;
constexpr uint32_t kVertexNormal = 16;
constexpr uint32_t kVertexWeight = 28;
constexpr float kWeightScale = 1.0f / 255.0f;

constexpr uint32_t kSkinSlots = 4;

KxVector3 readVector3(const uint8_t* p)
{
    return {le::readF32(p), le::readF32(p + 4), le::readF32(p + 8)};
}

KxVector3 mulComponents(const KxVector3& a, const KxVector3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

KxMatrix44 scaled(const KxMatrix44& m, float s)
{
    KxMatrix44 r = m;
    for (auto& row : r.m)
        for (float& v : row)
            v *= s;
    return r;
}

KxMatrix44 sumOf(const KxMatrix44& a, const KxMatrix44& b)
{
    KxMatrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][j] + b.m[i][j];
    return r;
}

KxVector4 normalised(const KxVector3& v)
{
    return {v.getNormalized(), 0.0f};
}

} // namespace

// How the vertices of one query reach their answer.
struct rEffectStrip::Carrier {
    enum class Kind { Local, Rigid, Skinned };
    Kind kind = Kind::Local;
    KxVector3 scale;
    KxVector3 offset;
    bool mbOffset = false;
    const KxMatrix44* pRigid = nullptr;
    uModel* pModel = nullptr;
    const KxMatrix44* pInvBind = nullptr;
    const uint8_t* pJointTable = nullptr;
    KxVector3 boxMin;
    float extent = 1.0f;
};

rEffectStrip::rEffectStrip()
{
    setAttr(kAttr);
}

rEffectStrip::~rEffectStrip() = default;

void rEffectStrip::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_U32, &rEffectStrip::getParamBuffSizeValue>(this, "mParamBuffSize", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPartsNum", mPartsNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mJointNum", mJointNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTotalVertexNum", mTotalVertexNum, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTotalIndexNum", mTotalIndexNum, KX_PROP_READONLY));
}

void rEffectStrip::unload()
{
    mpParamBuff.reset();
    mPartsNum = 0;
    mJointNum = 0;
    mTotalVertexNum = 0;
    mTotalIndexNum = 0;
    setAttr(kAttr);
}

bool rEffectStrip::allocParamBuff(uint32_t size, const uint8_t* fileHeader)
{
    if (!mpParamBuff.allocate(DTI(), size))
        return false;
    if (fileHeader) {
        mPartsNum = le::read32(fileHeader + kPartsNumField);
        mJointNum = le::read32(fileHeader + kJointNumField);
        mTotalVertexNum = le::read32(fileHeader + kTotalVertexField);
        mTotalIndexNum = le::read32(fileHeader + kTotalIndexField);
    }
    return true;
}

bool rEffectStrip::load(KxStream* stream)
{
    unload();
    const EffectFileImage file(stream);
    if (!file.startsWith(kMagic, kVersion, kHeaderSize))
        return false;
    const uint32_t bodySize = le::read32(file.data() + kBodySizeField);
    if (bodySize > file.size() - kHeaderSize || !allocParamBuff(bodySize, file.data()))
        return false;
    std::memcpy(mpParamBuff.data(), file.data() + kHeaderSize, bodySize);
    // Every part and its records must lie in the body: queries read in place.
    bool valid = mpParamBuff.holds(0, uint64_t(mPartsNum) * 4);
    for (uint32_t part = 0; valid && part < mPartsNum; ++part) {
        uint32_t offset = 0;
        valid = partAt(part, offset) && mpParamBuff.holds(offset, kPartHeaderSize);
        if (valid) {
            const uint64_t records = uint64_t(le::read32(mpParamBuff.data() + offset)) * kVertexSize +
                                     uint64_t(le::read32(mpParamBuff.data() + offset + 4)) * kTriangleSize;
            valid = mpParamBuff.holds(uint64_t(offset) + kPartHeaderSize, records);
        }
    }
    if (!valid)
        unload();
    return valid;
}

bool rEffectStrip::save(KxStream* stream)
{
    if (!mpParamBuff)
        return false;
    EffectSaveImage image(kMagic, kVersion, kHeaderSize, mpParamBuff.data(), mpParamBuff.size());
    uint8_t* p = image.data();
    if (!p)
        return false;
    le::write32(p + kBodySizeField, mpParamBuff.size());
    le::write32(p + kPartsNumField, mPartsNum);
    le::write32(p + kJointNumField, mJointNum);
    le::write32(p + kTotalVertexField, mTotalVertexNum);
    le::write32(p + kTotalIndexField, mTotalIndexNum);
    return image.writeTo(stream);
}

bool rEffectStrip::partAt(uint32_t part, uint32_t& offset) const
{
    if (part >= mPartsNum || !mpParamBuff.holds(uint64_t(part) * 4, 4))
        return false;
    offset = le::read32(mpParamBuff.data() + part * 4);
    return true;
}

uint32_t rEffectStrip::getVertexNum(uint32_t part) const
{
    uint32_t offset = 0;
    return partAt(part, offset) ? le::read32(mpParamBuff.data() + offset) : 0;
}

uint32_t rEffectStrip::getTriangleNum(uint32_t part) const
{
    uint32_t offset = 0;
    return partAt(part, offset) ? le::read32(mpParamBuff.data() + offset + 4) : 0;
}

bool rEffectStrip::getVertexRecord(uint32_t part, uint32_t vertex, Vertex& out) const
{
    uint32_t offset = 0;
    if (!partAt(part, offset) || vertex >= le::read32(mpParamBuff.data() + offset))
        return false;
    const uint8_t* p = mpParamBuff.data() + offset + kPartHeaderSize + vertex * kVertexSize;
    out.pos = readVector3(p + kVertexPos);
    out.normal = readVector3(p + kVertexNormal);
    std::memcpy(out.joint, p + kVertexJoint, kSkinSlots);
    std::memcpy(out.weight, p + kVertexWeight, kSkinSlots);
    return true;
}

bool rEffectStrip::triangleVertices(uint32_t part, uint32_t triangle, uint32_t (&out)[3]) const
{
    uint32_t offset = 0;
    if (!partAt(part, offset))
        return false;
    const uint32_t vertexNum = le::read32(mpParamBuff.data() + offset);
    if (triangle >= le::read32(mpParamBuff.data() + offset + 4))
        return false;
    const uint8_t* p =
        mpParamBuff.data() + offset + kPartHeaderSize + vertexNum * kVertexSize + triangle * kTriangleSize;
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = le::read16(p + 2 * k);
    return true;
}

KxMatrix44 rEffectStrip::calcSkinMatrix(uModel& model, const KxMatrix44* invBind, const uint8_t* jointTable,
                                        const Vertex& vertex, const KxVector3& scale)
{
    KxMatrix44 sum = scaled(KxMatrix44::IDENTITY, 0.0f);
    const rModel* resource = model.getModel();
    const uint32_t jointNum = std::min(model.getJointNum(), resource ? resource->getJointNum() : 0u);
    // The product of a slot, or none when it names no joint of the model.
    auto product = [&](uint32_t slot, KxMatrix44& out) {
        const uint8_t j = jointTable[vertex.joint[slot]];
        if (j == uModel::kNoJoint || j >= jointNum)
            return false;
        out = invBind[j] * model.getJoint(j)->mWmat;
        return true;
    };
    float added = 0.0f;
    KxMatrix44 m;
    for (uint32_t slot = 1; slot < kSkinSlots; ++slot) {
        if (vertex.weight[slot] == 0 || !product(slot, m))
            continue;
        const float w = vertex.weight[slot] * kWeightScale;
        sum = sumOf(sum, scaled(m, w));
        added += w;
    }
    if (product(0, m))
        sum = sumOf(sum, scaled(m, 1.0f - added));
    KxMatrix44 diag;
    diag.m[0][0] = scale.x;
    diag.m[1][1] = scale.y;
    diag.m[2][2] = scale.z;
    return sum * diag;
}

rEffectStrip::Carrier rEffectStrip::carrierFor(uModel* model, uint32_t joint, const KxVector3& scale,
                                               const KxVector3* offset) const
{
    Carrier c;
    c.scale = scale;
    if (offset) {
        c.offset = *offset;
        c.mbOffset = true;
    }
    if (!model)
        return c;
    const rModel* resource = model->getModel();
    if (mJointNum != 0 && model->getJointNum() >= mJointNum && resource && resource->getJointInvBindMatrix()) {
        c.kind = Carrier::Kind::Skinned;
        c.pModel = model;
        c.pInvBind = resource->getJointInvBindMatrix();
        c.pJointTable = resource->getJointNoTable();
        const KxVector4& lo = resource->getBoundingBoxMin();
        const KxVector4& hi = resource->getBoundingBoxMax();
        c.boxMin = lo.getVector3();
        c.extent = std::max({hi.x, hi.y, hi.z}) - std::min({lo.x, lo.y, lo.z});
        // A flat model would divide by zero.
        if (c.extent == 0.0f)
            c.extent = 1.0f;
        return c;
    }
    c.kind = Carrier::Kind::Rigid;
    c.pRigid = model->getJointMatrix(int32_t(joint & 0xFF));
    return c;
}

bool rEffectStrip::transformed(const Carrier& carrier, uint32_t part, uint32_t vertex, Point& out,
                               bool withNormal) const
{
    Vertex v;
    out = Point{};
    if (!getVertexRecord(part, vertex, v))
        return false;
    out.mbModel = carrier.kind != Carrier::Kind::Local;
    switch (carrier.kind) {
        case Carrier::Kind::Local: {
            KxVector3 p = mulComponents(carrier.scale, v.pos);
            if (carrier.mbOffset)
                p += carrier.offset;
            out.pos = {p, 0.0f};
            out.normal = {v.normal, 0.0f};
            return true;
        }
        case Carrier::Kind::Skinned: {
            const KxMatrix44 m =
                calcSkinMatrix(*carrier.pModel, carrier.pInvBind, carrier.pJointTable, v, carrier.scale);
            const KxVector3 unit = (v.pos - carrier.boxMin) * (1.0f / carrier.extent);
            out.pos = {m.transformPoint(unit), 0.0f};
            if (withNormal)
                out.normal = normalised(m.transformVector(v.normal));
            return true;
        }
        case Carrier::Kind::Rigid: {
            KxVector3 p = mulComponents(carrier.scale, v.pos);
            if (carrier.mbOffset)
                p += carrier.offset;
            out.pos = {carrier.pRigid->transformPoint(p), 0.0f};
            if (withNormal)
                out.normal = normalised(carrier.pRigid->transformVector(v.normal));
            return true;
        }
    }
    return false;
}

namespace {

// A vertex number a caller passed that the strip does not have: a fault of
// the caller, answered with a zero point.
void checkNumber(bool found)
{
    KX_ASSERT(found, "rEffectStrip: part, vertex or triangle number out of range");
}

KxVector4 normalisedSum(const KxVector4& v)
{
    return normalised(v.getVector3());
}

} // namespace

rEffectStrip::Point rEffectStrip::lineOf(const Carrier& carrier, uint32_t part, uint32_t v0, uint32_t v1, float x,
                                         bool withNormal) const
{
    Point a, b;
    const bool found = transformed(carrier, part, v0, a, withNormal) && transformed(carrier, part, v1, b, withNormal);
    checkNumber(found);
    if (!found)
        return {};
    Point r;
    r.mbModel = a.mbModel;
    r.pos = a.pos + (b.pos - a.pos) * x;
    if (withNormal)
        r.normal = normalisedSum(a.normal + (b.normal - a.normal) * x);
    return r;
}

rEffectStrip::Point rEffectStrip::hermiteOf(const Carrier& carrier, uint32_t part, const uint32_t (&v)[3], float a,
                                            bool withNormal) const
{
    Point p[3];
    bool found = true;
    for (uint32_t k = 0; k < 3; ++k)
        found &= transformed(carrier, part, v[k], p[k], withNormal);
    checkNumber(found);
    if (!found)
        return {};
    const float a2 = a * a, a3 = a2 * a;
    const float h00 = 2.0f * a3 - 3.0f * a2 + 1.0f;
    const float h10 = a3 - 2.0f * a2 + a;
    const float h01 = 3.0f * a2 - 2.0f * a3;
    const float h11 = a3 - a2;
    auto blend = [&](const KxVector4& p0, const KxVector4& p1, const KxVector4& p2) {
        return p0 * h00 + (p1 - p0) * h10 + p1 * h01 + (p2 - p1) * h11;
    };
    Point r;
    r.mbModel = p[0].mbModel;
    r.pos = blend(p[0].pos, p[1].pos, p[2].pos);
    if (withNormal)
        r.normal = normalisedSum(blend(p[0].normal, p[1].normal, p[2].normal));
    return r;
}

rEffectStrip::Point rEffectStrip::curveOf(const Carrier& carrier, uint32_t part, const uint32_t (&v)[4], uint32_t n,
                                          float x, bool withNormal) const
{
    Point p[4];
    bool found = true;
    for (uint32_t k = 0; k < 4; ++k)
        found &= transformed(carrier, part, v[k], p[k], withNormal);
    checkNumber(found);
    if (!found)
        return {};
    const float s = ((float(n) + x) / 3.0f) * 3.0f;
    // The cubic through the four values at s = 0, 1, 2, 3.
    auto cubic = [s](const KxVector4& p0, const KxVector4& p1, const KxVector4& p2, const KxVector4& p3) {
        const KxVector4 c0 = p0;
        const KxVector4 c1 = p0 * (-11.0f / 6.0f) + p1 * 3.0f + p2 * -1.5f + p3 * (1.0f / 3.0f);
        const KxVector4 c2 = p0 + p1 * -2.5f + p2 * 2.0f + p3 * -0.5f;
        const KxVector4 c3 = p0 * (-1.0f / 6.0f) + p1 * 0.5f + p2 * -0.5f + p3 * (1.0f / 6.0f);
        return c0 + (c1 + (c2 + c3 * s) * s) * s;
    };
    Point r;
    r.mbModel = p[0].mbModel;
    r.pos = cubic(p[0].pos, p[1].pos, p[2].pos, p[3].pos);
    if (withNormal)
        r.normal = normalisedSum(cubic(p[0].normal, p[1].normal, p[2].normal, p[3].normal));
    return r;
}

rEffectStrip::Point rEffectStrip::triangleOf(const Carrier& carrier, uint32_t part, uint32_t triangle, float b, float c,
                                             float d, bool withNormal) const
{
    uint32_t v[3];
    const bool found = triangleVertices(part, triangle, v);
    checkNumber(found);
    Point p[3];
    // The triangle's own vertex numbers come from the file: out of range they
    // answer a zero point without stopping the program.
    bool inside = found;
    for (uint32_t k = 0; inside && k < 3; ++k)
        inside = transformed(carrier, part, v[k], p[k], withNormal);
    if (!inside)
        return {};
    Point r;
    r.mbModel = p[0].mbModel;
    r.pos = p[0].pos * b + p[1].pos * c + p[2].pos * d;
    if (withNormal)
        r.normal = normalisedSum(p[0].normal * b + p[1].normal * c + p[2].normal * d);
    return r;
}

rEffectStrip::Point rEffectStrip::getLocalVertex(uint32_t part, uint32_t vertex, const KxVector3& scale) const
{
    Point r;
    checkNumber(transformed(carrierFor(nullptr, 0, scale, nullptr), part, vertex, r, true));
    return r;
}

rEffectStrip::Point rEffectStrip::getLocalLinePoint(uint32_t part, uint32_t v0, uint32_t v1, float x,
                                                    const KxVector3& scale) const
{
    return lineOf(carrierFor(nullptr, 0, scale, nullptr), part, v0, v1, x, true);
}

rEffectStrip::Point rEffectStrip::getLocalHermitePoint(uint32_t part, const uint32_t (&v)[3], float a,
                                                       const KxVector3& scale) const
{
    return hermiteOf(carrierFor(nullptr, 0, scale, nullptr), part, v, a, true);
}

rEffectStrip::Point rEffectStrip::getLocalCurvePoint(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x,
                                                     const KxVector3& scale) const
{
    return curveOf(carrierFor(nullptr, 0, scale, nullptr), part, v, n, x, true);
}

rEffectStrip::Point rEffectStrip::getLocalTrianglePoint(uint32_t part, uint32_t triangle, float b, float c, float d,
                                                        const KxVector3& scale) const
{
    return triangleOf(carrierFor(nullptr, 0, scale, nullptr), part, triangle, b, c, d, true);
}

void rEffectStrip::getLocalPoints(uint32_t part, std::span<const uint32_t> vertices, std::span<Point> out,
                                  const KxVector3& scale) const
{
    const Carrier carrier = carrierFor(nullptr, 0, scale, nullptr);
    for (size_t i = 0; i < std::min(vertices.size(), out.size()); ++i)
        checkNumber(transformed(carrier, part, vertices[i], out[i], true));
}

rEffectStrip::Point rEffectStrip::getVertex(uint32_t part, uint32_t vertex, const KxVector3& scale, uModel* model,
                                            uint32_t joint, const KxVector3& offset) const
{
    Point r;
    checkNumber(transformed(carrierFor(model, joint, scale, &offset), part, vertex, r, true));
    return r;
}

rEffectStrip::Point rEffectStrip::getVertexPos(uint32_t part, uint32_t vertex, const KxVector3& scale, uModel* model,
                                               uint32_t joint) const
{
    Point r;
    checkNumber(transformed(carrierFor(model, joint, scale, nullptr), part, vertex, r, false));
    return r;
}

rEffectStrip::Point rEffectStrip::getLinePoint(uint32_t part, uint32_t v0, uint32_t v1, float x, const KxVector3& scale,
                                               uModel* model, uint32_t joint, const KxVector3& offset) const
{
    return lineOf(carrierFor(model, joint, scale, &offset), part, v0, v1, x, true);
}

rEffectStrip::Point rEffectStrip::getLinePointPos(uint32_t part, uint32_t v0, uint32_t v1, float x,
                                                  const KxVector3& scale, uModel* model, uint32_t joint) const
{
    return lineOf(carrierFor(model, joint, scale, nullptr), part, v0, v1, x, false);
}

rEffectStrip::Point rEffectStrip::getHermitePoint(uint32_t part, const uint32_t (&v)[3], float a,
                                                  const KxVector3& scale, uModel* model, uint32_t joint,
                                                  const KxVector3& offset) const
{
    return hermiteOf(carrierFor(model, joint, scale, &offset), part, v, a, true);
}

rEffectStrip::Point rEffectStrip::getHermitePointPos(uint32_t part, const uint32_t (&v)[3], float a,
                                                     const KxVector3& scale, uModel* model, uint32_t joint) const
{
    return hermiteOf(carrierFor(model, joint, scale, nullptr), part, v, a, false);
}

rEffectStrip::Point rEffectStrip::getCurvePoint(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x,
                                                const KxVector3& scale, uModel* model, uint32_t joint,
                                                const KxVector3& offset) const
{
    return curveOf(carrierFor(model, joint, scale, &offset), part, v, n, x, true);
}

rEffectStrip::Point rEffectStrip::getCurvePointPos(uint32_t part, const uint32_t (&v)[4], uint32_t n, float x,
                                                   const KxVector3& scale, uModel* model, uint32_t joint) const
{
    return curveOf(carrierFor(model, joint, scale, nullptr), part, v, n, x, false);
}

rEffectStrip::Point rEffectStrip::getTrianglePoint(uint32_t part, uint32_t triangle, float b, float c, float d,
                                                   const KxVector3& scale, uModel* model, uint32_t joint,
                                                   const KxVector3& offset) const
{
    return triangleOf(carrierFor(model, joint, scale, &offset), part, triangle, b, c, d, true);
}

bool rEffectStrip::getPartPoints(uint32_t part, std::span<KxVector4> out, const KxVector3& scale, uModel* model,
                                 uint32_t joint) const
{
    const Carrier carrier = carrierFor(model, joint, scale, nullptr);
    const uint32_t count = std::min<uint32_t>(getVertexNum(part), uint32_t(std::min<size_t>(out.size(), 0xFFFFFFFFu)));
    Point p;
    for (uint32_t v = 0; v < count; ++v) {
        transformed(carrier, part, v, p, false);
        out[v] = p.pos;
    }
    return carrier.kind != Carrier::Kind::Local;
}

bool rEffectStrip::getPoints(uint32_t part, std::span<const uint32_t> vertices, std::span<Point> out,
                             const KxVector3& scale, uModel* model, uint32_t joint, const KxVector3& offset) const
{
    const Carrier carrier = carrierFor(model, joint, scale, &offset);
    for (size_t i = 0; i < std::min(vertices.size(), out.size()); ++i)
        checkNumber(transformed(carrier, part, vertices[i], out[i], true));
    return carrier.kind != Carrier::Kind::Local;
}

bool rEffectStrip::getPointsPos(uint32_t part, std::span<const uint32_t> vertices, std::span<KxVector4> out,
                                const KxVector3& scale, uModel* model, uint32_t joint) const
{
    const Carrier carrier = carrierFor(model, joint, scale, nullptr);
    Point p;
    for (size_t i = 0; i < std::min(vertices.size(), out.size()); ++i) {
        checkNumber(transformed(carrier, part, vertices[i], p, false));
        out[i] = p.pos;
    }
    return carrier.kind != Carrier::Kind::Local;
}
