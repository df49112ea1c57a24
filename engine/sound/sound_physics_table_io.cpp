#include "engine/sound/sound_physics_table_io.h"

#include <cmath>
#include <limits>

#include "engine/core/base/array.h"
#include "engine/core/object/dti.h"
#include "engine/core/serial/qfs.h"

namespace nSoundPhysicsTableIo {

namespace {

constexpr uint32_t kObjectTable = 0x10000;

} // namespace

bool loadObjectStream(KxStream* stream, uint32_t format, KxObject* root)
{
    if (!stream)
        return false;
    KxQfs qfs(kObjectTable);
    qfs.setSingleOwner(true);
    return qfs.load(stream, format, root) == root && qfs.isComplete();
}

bool saveObjectStream(KxStream* stream, uint32_t format, KxObject* root)
{
    if (!stream)
        return false;
    KxQfs qfs(kObjectTable);
    return qfs.save(stream, format, root, KxQfs::Mode::SCENE);
}

bool holdsOnly(const KxArray& array, const KxDTI& type)
{
    for (KxObject* element : array.elements()) {
        if (!element || !element->isKindOf(&type))
            return false;
    }
    return true;
}

float orderValue(float threshold)
{
    return std::isnan(threshold) ? -std::numeric_limits<float>::infinity() : threshold;
}

KxObject* appendNew(KxArray& array, const KxDTI& type)
{
    KxObject* object = type.createInstance();
    if (object && !array.push(object)) {
        delete object;
        return nullptr;
    }
    return object;
}

} // namespace nSoundPhysicsTableIo
