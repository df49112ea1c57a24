// Loads arbitrary bytes as a camera list; when the load succeeds, plays
// every cut on a motion camera and evaluates its tracks. A load may fail;
// nothing may crash or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/camera_list.h"
#include "engine/framework/motion_camera.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto* list = new rCameraList;
    KxMemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), KxMemoryStream::FLAG_READ);
    if (!list->load(&stream)) {
        check(list->getCutNum() == 0 && !list->hasData());
        delete list;
        return 0;
    }
    auto* camera = new uMotionCamera;
    camera->setShown(true);
    // The camera holds its own reference.
    camera->setCameraList(list);
    list->release();
    camera->mRepeat = true;
    camera->mSpeed = 7.5f;
    for (uint32_t n = 0; n <= list->getCutNum(); ++n) {
        if (const rCameraList::Cut* cut = list->getCut(n)) {
            // Keyed tracks at frames before, inside and far past their keys.
            for (float frame : {-3.0f, 0.0f, 1.0f, 2.5f, 17.25f, 1.0e9f}) {
                cut->getPosition(frame);
                cut->getTarget(frame);
                cut->getRotation(frame);
                cut->getFov(frame);
            }
        }
        camera->mCut = n;
        camera->move();
        camera->move();
        camera->getViewMatrix();
        camera->getProjectionMatrix();
    }
    delete camera;
    return 0;
}
