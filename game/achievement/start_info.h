#pragma once
#include "engine/core/object/object.h"

// The stages' start positions. So far a least form.
class cStartInfo : public KxObject {
    KX_DTI_DECLARE(cStartInfo)
};
