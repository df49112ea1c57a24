#pragma once
#include <cstdint>

class KxArray;
class KxDTI;
class KxObject;
class KxStream;

// The object-stream reading and writing shared by the physics sound tables.
namespace nSoundPhysicsTableIo {

// Reads a whole "QFS" stream of the format into root, every object of the
// file owned by the place that receives it; false for a stream the reader
// refuses or that ends early.
bool loadObjectStream(KxStream* stream, uint32_t format, KxObject* root);
bool saveObjectStream(KxStream* stream, uint32_t format, KxObject* root);
// True when every element of the array is an object of the class: a file
// names the classes it stores, and a table takes only its own entries.
bool holdsOnly(const KxArray& array, const KxDTI& type);
// A threshold as the sorts order it: a file may hold NaN, which no value
// reaches; it orders as the lowest value so that every sort is total.
float orderValue(float threshold);
// A new object of the class appended to the owning array; null when it
// cannot be made or stored.
KxObject* appendNew(KxArray& array, const KxDTI& type);

} // namespace nSoundPhysicsTableIo
