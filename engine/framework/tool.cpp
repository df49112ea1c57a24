#include "engine/framework/tool.h"

KX_DTI_DEFINE_ABSTRACT(sTool, sToolBase, 0, 0)
