#pragma once
#include "engine/model/model.h"

namespace nCollision {

// A model unit that lives only as long as a keep-alive object: whoever
// creates one sets the object; without it, or once the object is no
// longer active, the model clears its Fix flag and kills itself.
class uPreviewModel : public uModel {
    KX_DTI_DECLARE(uPreviewModel)

public:
    uPreviewModel() = default;
    ~uPreviewModel() override = default;

    void move() override;

    KxObject* mpKeepAlive = nullptr;
};

} // namespace nCollision
