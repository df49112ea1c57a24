#pragma once
#include "engine/framework/camera_system.h"

namespace nDraw {

// The camera system's way to the render system, the draw lists, the scene
// and occluder systems; registered with the camera system by the draw
// list's own file so it is there whenever lists are.
const CameraDrawInterface& viewportDrawInterface();

} // namespace nDraw
