#pragma once

#include <cstdint>

#include "engine/math/primitives.h"

// Distances between an axis-aligned box and a line, a segment or a ray, found
// by classifying the shape against the box with outcodes and measuring only a
// few candidate edges, corners or faces; and the box feature operations.
//
// Outcode of a point: 1 x < min.x, 2 x > max.x, 4 y < min.y, 8 y > max.y,
// 16 z < min.z, 32 z > max.z (strict). One bit names a face, two bits an edge,
// three bits a corner; 0 is inside or on the box. Edges are numbered 0 to 11
// (see box_distance.cpp); an edge mask holds one byte per edge, 1 to test it.
namespace KxCollision {

inline constexpr uint32_t kAABBEdgeCount = 12;

// Corner by index: bit 0 takes max.x, bit 1 max.y, bit 2 max.z, a clear bit
// the minimum.
KxVector3 cornerOfAABBByIndex(const KxAABB& box, uint32_t corner);

uint32_t outcodeAABB(const KxAABB& box, const KxVector3& point);

// The mask of the edges of the faces named by faceBits; all twelve for 0.
void edgeMaskOfAABB(uint32_t faceBits, uint8_t (&mask)[kAABBEdgeCount]);

// Edge index of the box when its mask byte is set; false (nothing written)
// when it is clear or the index is out of range.
bool edgeOfAABBByIndex(const KxAABB& box, const uint8_t (&mask)[kAABBEdgeCount], uint32_t index, KxLineSegment* edge);

// The edge named by a two-bit outcode, from the remaining axis's minimum to
// its maximum; false for any other code.
bool edgeOfAABB(const KxAABB& box, uint32_t code, KxLineSegment* edge);

// The corner named by a three-bit outcode; false for any other code.
bool cornerOfAABB(const KxAABB& box, uint32_t code, KxVector3* corner);

// The four corners of the face named by a one-bit outcode, in cyclic order;
// false for any other code.
bool faceCornersOfAABB(const KxAABB& box, uint32_t code, KxVector3 (&corners)[4]);

// The same face as corners a, b, c, d with a-b its first edge, a-c its
// second and d opposite a; false for any other code.
bool boxFaceOfRegion(const KxAABB& box, uint32_t code, KxVector3* a, KxVector3* b, KxVector3* c, KxVector3* d);

// The edges nearest the region of an outcode: a face's four edges, an edge,
// or the three edges leaving a corner (along x, y, z). Returns how many were
// written (0 for inside or an impossible code).
uint32_t nearFeaturesOfAABB(const KxAABB& box, uint32_t code, KxLineSegment (&features)[4]);

// Smallest squared distance from the edges of the faces named by faceBits to
// the line or ray, FLT_MAX when no edge was tested; param receives the
// parameter on the line or ray (the lowest-numbered edge wins a tie).
float distSqAABBEdgesLine(const KxAABB& box, const KxLine& line, uint32_t faceBits, float* param);
float distSqAABBEdgesRay(const KxAABB& box, const KxRay& ray, uint32_t faceBits, float* param);

// Squared distance between the box and the shape; 0 when they meet, with
// param (position along the segment) at the slab entry.
float distSqAABBLine(const KxAABB& box, const KxLine& line, float* param = nullptr);
float distSqAABBSegment(const KxAABB& box, const KxLineSegment& segment, float* position = nullptr);
float distSqAABBRay(const KxAABB& box, const KxRay& ray, float* param = nullptr);

} // namespace KxCollision
