#include "game/camera/vyr_camera.h"

KX_DTI_DEFINE(sVyrCamera, sCamera, 0, 0)
