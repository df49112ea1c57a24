#include "engine/render/grass_wind_resource.h"

#include <cstring>

#include "engine/core/object/crc32.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

KX_DTI_DEFINE(rGrassWind, cResource, 0, 0)

namespace {

namespace le = nLittleEndian;

constexpr uint8_t kMagic[4] = {'G', 'R', 'W', 0};
constexpr uint32_t kVersionField = 4;
constexpr uint32_t kDTIField = 8;
constexpr uint32_t kMaxFrameField = 12;
constexpr uint32_t kPriorityField = 16;
constexpr uint32_t kLoopField = 20;
constexpr uint32_t kAutoDeathField = 21;

} // namespace

// The default kind is the direction wind, named by its class id.
rGrassWind::rGrassWind() : mDTI(calcCrc32("uGrassWindDirection", 0xFFFFFFFF) & 0x7FFFFFFF)
{
    setAttr(kAttr);
}

rGrassWind::~rGrassWind() = default;

void rGrassWind::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaxFrame", mMaxFrame));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDTI", mDTI));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPriority", mPriority));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mLoop", mLoop));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAutoDeath", mAutoDeath));
}

bool rGrassWind::load(KxStream* stream)
{
    uint8_t header[kHeaderSize];
    if (!stream || readUpTo(stream, header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, 4) != 0 ||
        le::read16(header + kVersionField) != kVersion)
        return false;
    mDTI = le::read32(header + kDTIField);
    mMaxFrame = le::read32(header + kMaxFrameField);
    mPriority = le::read32(header + kPriorityField);
    mLoop = header[kLoopField] != 0;
    mAutoDeath = header[kAutoDeathField] != 0;
    return true;
}

void rGrassWind::bind(ParamSet& set, cUnit*) const
{
    for (uint32_t i = 0; i < kParamNum; ++i)
        set[i] = i < mParams.size() ? Param{mParams[i].mName, mParams[i].mValue, 0.0f} : Param();
}

void rGrassWind::advance(ParamSet& set, float step) const
{
    for (Param& p : set) {
        if (!p.mName.empty())
            p.mTime += step;
    }
}
