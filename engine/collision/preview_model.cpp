#include "engine/collision/preview_model.h"

KX_DTI_DEFINE_RECORD(nCollision::uPreviewModel, "nCollision::uPreviewModel", uModel, 0, KxDTI::FLAG_HIDDEN,
                     KxDTIFor<nCollision::uPreviewModel>)

namespace nCollision {

void uPreviewModel::move()
{
    if (mpKeepAlive && mpKeepAlive->isValid()) {
        uModel::move();
        return;
    }
    setFix(false);
    kill();
}

} // namespace nCollision
