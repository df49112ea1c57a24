#pragma once
#include "engine/framework/resource.h"

// The message texts of GUI layouts ("gmd"). This form knows the file by its
// magic only; texts and labels come with the message reader.
class rGUIMessage : public cResource {
    KX_DTI_DECLARE(rGUIMessage)

public:
    static constexpr uint32_t kMagic = 0x00444D47; // "GMD\0"

    const char* getExtension() override { return "gmd"; }
    bool load(KxStream* stream) override;
};
