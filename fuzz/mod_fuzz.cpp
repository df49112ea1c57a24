// Loads arbitrary bytes as a "mod" model file, binds its materials to the
// defaults and reads every record the model units and draws index by.
#include <vector>

#include "engine/model/model_resource.h"
#include "fuzz/shader_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::shaderSetup();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    bool loaded = false;
    {
        rModel model;
        loaded = model.load(&stream);
        if (loaded && model.afterLoad()) {
            volatile uint32_t sink = 0;
            for (uint32_t i = 0; i < model.getPrimitiveNum(); ++i) {
                const rModel::Primitive& p = model.getPrimitive()[i];
                const rModel::Bound& b = model.getFirstBound(p);
                sink = sink + b.mJoint + model.findPrimitiveByPart(p.getPartNo());
                sink = sink + (model.getMaterial(p.getMaterialNo()) != nullptr);
                if (model.getJointNum())
                    sink = sink + model.getJointInfo()[b.mJoint].mNo;
            }
            for (uint32_t i = 0; i < model.getJointNum(); ++i) {
                const rModel::JointInfo& j = model.getJointInfo()[i];
                if (j.mParent != rModel::kNoJoint)
                    sink = sink + model.getJointInfo()[j.mParent].mNo;
            }
            for (uint32_t n = 0; n < rModel::kJointNoTableSize && model.getJointNum(); ++n) {
                if (model.getJointNoTable()[n] != rModel::kNoJoint)
                    sink = sink + model.getJointInfo()[model.getJointNoTable()[n]].mNo;
            }
        }
    }
    if (loaded) {
        fuzz::renderSetup().render->endFrame();
        fuzz::renderSetup().render->endFrame();
    }
    return 0;
}
