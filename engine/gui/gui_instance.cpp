#include "engine/gui/gui_instance.h"

KX_DTI_DEFINE_ABSTRACT(cGUIInstance, KxObject, 0, KxDTI::FLAG_ABSTRACT)
