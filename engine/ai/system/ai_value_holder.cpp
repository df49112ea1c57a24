#include "engine/ai/system/ai_value_holder.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(F32Holder, "nAISubsystem::F32Holder", cAIObject, 0, 0, KxDTIFor<F32Holder>)
KX_DTI_DEFINE_RECORD(Vector3Holder, "nAISubsystem::Vector3Holder", cAIObject, 0, 0, KxDTIFor<Vector3Holder>)
KX_DTI_DEFINE_RECORD(MatrixHolder, "nAISubsystem::MatrixHolder", cAIObject, 0, 0, KxDTIFor<MatrixHolder>)

} // namespace nAISubsystem
