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

// Forward lights: the light record blocks (CBLight and its second form),
// per light slot 0-7 the light switch, second switch and projection
// textures, the light-kind ranges and the light count.
namespace nSceneParam {

inline constexpr uint32_t kLightSlots = 8;
inline constexpr uint32_t LIGHT_BLOCK = 525;
inline constexpr uint32_t LIGHT_BLOCK_B = 526;
inline constexpr uint32_t LIGHT_SWITCH = 1318;
inline constexpr uint32_t LIGHT_SWITCH_B = 1326;
inline constexpr uint32_t PROJECTION_2D = 840;
inline constexpr uint32_t PROJECTION_CUBE = 848;
// Ids of the slots' projection-texture parameters; a bound texture's id
// keeps their upper bits with the texture's identifier below.
inline constexpr uint32_t kProjection2DIds[kLightSlots] = {0x0E2E4348, 0x7D272349, 0xE83C834A, 0x9B35E34B,
                                                           0xD26FD34C, 0xA166B34D, 0x347D134E, 0x4774734F};
inline constexpr uint32_t kProjectionCubeIds[kLightSlots] = {0x60F5A350, 0x13FCC351, 0x86E76352, 0xF5EE0353,
                                                             0xBCB43354, 0xCFBD5355, 0x5AA6F356, 0x29AF9357};
// The second switch's option when hybrid lighting forces the balance.
inline constexpr uint32_t FORCE_BALANCE_OPTION = 1335;
// Words of one light slot in a light block.
inline constexpr uint32_t kLightSlotWords = 48;
inline constexpr uint32_t LIGHT_RANGES_BLOCK = 698;
// The light-option groups whose first and last slot the ranges give:
// directional, point, spot, capsule, box.
inline constexpr uint32_t kLightKindGroups[5][2] = {
    {1334, 1337}, {1338, 1345}, {1346, 1353}, {1354, 1354}, {1355, 1358}};
inline constexpr uint32_t LIGHT_COUNT_BLOCK = 523;

// Ambient lighting: its block, the spherical-harmonics switch and its off
// option, and the environment cube.
inline constexpr uint32_t AMBIENT_BLOCK = 522;
inline constexpr uint32_t SH_SWITCH = 1296;
inline constexpr uint32_t SH_OFF_OPTION = 1297;
inline constexpr uint32_t ENV_CUBE = 879;
inline constexpr uint32_t kEnvCubeId = 0xF1D7E000;

// Grass wind: the wind block, the three count switches with their
// options, and the wind mode switch with its no-wind option.
inline constexpr uint32_t WIND_BLOCK = 509;
inline constexpr uint32_t kWindSwitches[3] = {1176, 1177, 1178};
inline constexpr uint32_t kWindOptions[3] = {1173, 1174, 1175};
inline constexpr uint32_t WIND_MODE_SWITCH = 1180;
inline constexpr uint32_t NO_WIND_OPTION = 1181;
inline constexpr uint32_t kWindSlots = 8;

// Scene constants of the root list: the test block, test texture, the
// block starting at -1 and the output colour-space switch.
inline constexpr uint32_t SCENE_TEST_BLOCK = 356;
inline constexpr uint32_t TEST_TEXTURE = 812;
inline constexpr uint32_t kTestTextureId = 0xA742C000;
inline constexpr uint32_t SCENE_MARK_BLOCK = 576;
inline constexpr uint32_t COLOR_SPACE_SWITCH = 1017;
inline constexpr uint32_t SRGB_OPTION = 1018;

} // namespace nSceneParam

// Light shader ids of the package: the deferred light functions by kind
// and shading mode. The low 12 bits are the option's object index.
namespace nLightShader {

// Modes 1, 2, 3 and any other, in that order.
inline constexpr uint32_t kInfinite[4] = {0x56272536, 0x705CE537, 0x4A0FB539, 0x7253C538};
inline constexpr uint32_t kPoint[4] = {0xF6B6553C, 0xCEEA253D, 0xCCE5053B, 0xC129353A};
inline constexpr uint32_t kPointRange[4] = {0x56A64540, 0x6EEF2541, 0xFCDE253F, 0xBDE3453E};
inline constexpr uint32_t kSpot[4] = {0x6967C544, 0x513BB545, 0x53349543, 0xAFB78542};
inline constexpr uint32_t kSpotRange[4] = {0x98B59548, 0xA0FCF549, 0x32CDF547, 0x2232D546};
inline constexpr uint32_t kCuboid[4] = {0x1969654D, 0x2135154E, 0x233A354C, 0x2C11354B};
inline constexpr uint32_t CAPSULE = 0x5021954A;
// Approximate forms.
inline constexpr uint32_t APPROXIMATE = 0x32CDF547;
inline constexpr uint32_t APPROXIMATE_CUBOID = 0x233A354C;
inline constexpr uint32_t APPROXIMATE_CAPSULE = 0x5021954A;

} // namespace nLightShader
