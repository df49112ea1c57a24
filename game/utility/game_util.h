#pragma once
#include <cstdint>

class KxObject;

// Small helpers all game code shares: class-id numbers, angle steps and
// random numbers from the shared generator.

// Unit kinds: the top byte of a class id.
constexpr uint32_t kPlayerKind = 0x01;
constexpr uint32_t kEnemyKind = 0x03;
constexpr uint32_t kSetModelKind = 0x06;
constexpr uint32_t kItemKind = 0x07;

uint32_t getUnitKind(const KxObject& object);
// The family number of the object's class id: bits 12-15 for set models
// (kind byte 0x06), else bits 8-23.
uint32_t getClassFamilyNo(const KxObject& object);
// The variant number: the low 12 bits for set models, else the low 8 bits.
uint32_t getUnitVariantNo(const KxObject& object);
// Whether the wrapped difference a - b lies within [-limit, limit].
bool isAngleWithin(float a, float b, float limit);
// The wrapped difference to - from, clamped to [-maxStep, maxStep].
float clampAngleStep(float from, float to, float maxStep);
// A value in [min, max] of the two bounds (either order). Over the full
// 32-bit range the generator's value itself.
int32_t randomIntRange(int32_t a, int32_t b);
// A value in [0, x).
float randomFloat(float x);
