#pragma once
#include <cstdint>

// Shader-package objects the scene system writes into a draw, numbered as
// the package build numbers them (the index is the parameter slot).
namespace nSceneParam {

// The no-fog state a draw returns to when no fog applies.
inline constexpr uint32_t kNoFog[3] = {1256, 1263, 1236};
// The tone-map constant block (CBHDRFactor) and its switch.
inline constexpr uint32_t TONE_MAP_BLOCK = 359;
inline constexpr uint32_t TONE_MAP_SWITCH = 1028;
// The default tone map's first four constants.
inline constexpr float kDefaultToneMap[4] = {0.5f, 2.0f, 1.0f, 1.0f};

// Joint matrices: the current and previous textures with their id bases,
// the run's place (CBJointInfo), and the run bound as constant data
// (current, previous, current again).
inline constexpr uint32_t JOINT_TEXTURE = 838;
inline constexpr uint32_t JOINT_PREVIOUS_TEXTURE = 839;
inline constexpr uint32_t kJointTextureId = 0xE06EA000;
inline constexpr uint32_t kJointPreviousTextureId = 0x7C770000;
inline constexpr uint32_t JOINT_INFO_BLOCK = 518;
inline constexpr uint32_t JOINT_CONSTANTS = 519;
inline constexpr uint32_t JOINT_PREVIOUS_CONSTANTS = 520;
inline constexpr uint32_t JOINT_CONSTANTS_B = 521;

} // namespace nSceneParam
