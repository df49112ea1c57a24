#include "engine/math/collision_util/type_ref.h"

#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace KxCollisionUtil {

bool writeTypeRef(KxStreamWriter& writer, const KxDTI* record)
{
    writer.writeU32(record ? record->getID() : 0);
    return true;
}

KxDTI* readTypeRef(KxStreamReader& reader)
{
    const uint32_t id = reader.readU32();
    return id ? KxDTI::findById(id) : nullptr;
}

} // namespace KxCollisionUtil
