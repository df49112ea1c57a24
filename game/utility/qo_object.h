#pragma once
#include <cstdint>

class KxObject;

namespace qoObject {

// Copies every reflected member of source into the destination member of
// the same name and type (the classes may differ), leaving members whose
// attribute bits meet skipMask alone. Object members are deep copies: a
// resource is shared (one more reference), any other object is copied into
// a new instance of its class; an embedded object is copied member by
// member. Arrays of objects are rebuilt with new elements after resources
// among the old ones are released and units killed.
void copyProperties(KxObject& destination, KxObject& source, uint16_t skipMask);

} // namespace qoObject
