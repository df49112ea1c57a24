#pragma once
#include "engine/core/object/dti.h"

class KxStreamReader;
class KxStreamWriter;

namespace KxCollisionUtil {

// A class reference in a collision node's stream form: the record's 32-bit
// id, 0 for none. Always true.
bool writeTypeRef(KxStreamWriter& writer, const KxDTI* record);
// Null for 0 and for an id that no class has.
KxDTI* readTypeRef(KxStreamReader& reader);

} // namespace KxCollisionUtil
