#pragma once
#include <cstdint>
#include <functional>

#include "engine/math/vector.h"

class KxGeometry;
class KxStreamReader;
class KxStreamWriter;
class cAIQuadTree;

// Records the "way" and "gway" files share: a node's shape by its kind
// byte, and the head of the quad tree over the nodes.
namespace nWayRecord {

// Shape kinds of a node's type byte.
inline constexpr uint8_t kSphere = 1;
inline constexpr uint8_t kBox = 2;

// Reads the shape the type byte calls for into *shape (null for a kind
// without one); false when the shape cannot be created.
bool readShape(KxStreamReader& reader, uint8_t type, KxGeometry** shape);
// The shape bytes type calls for; zeros when shape is not of that kind.
void writeShape(KxStreamWriter& writer, uint8_t type, const KxGeometry* shape);

// One tree entry: the entry's record (entryBytes long) read into its
// value word and node.
using EntryReader = std::function<void(KxStreamReader& reader, uint32_t& value, void*& node)>;

// The tree: depth and box (kept as the file gives them, for saving), then
// each cell's entries. *tree holds what was built even on failure; false
// for a tree deeper than a file may ask or counts the data cannot hold.
bool readTree(KxStreamReader& reader, cAIQuadTree*& tree, KxVector3& boxMax, KxVector3& boxMin, uint32_t entryBytes,
              const EntryReader& readEntry);
void writeTreeHead(KxStreamWriter& writer, const cAIQuadTree* tree, const KxVector3& boxMax, const KxVector3& boxMin);

} // namespace nWayRecord
