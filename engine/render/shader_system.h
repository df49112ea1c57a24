#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The shader system. So far it names the shader platform, the folder of
// every shader path ("sa\<platform>\...", "sc\<platform>\..."); programs,
// variants and draw state come with the rest of the system. One instance,
// reached through mpInstance.
class sShader2 : public cSystem {
    KX_DTI_DECLARE(sShader2)

public:
    // The platform answered without a render system.
    static constexpr uint32_t kPlatformWithoutRender = 2;

    // Makes this object the singleton.
    sShader2();
    ~sShader2() override;

    // The render system's feature level; 2 without a render system.
    virtual uint32_t getPlatform();
    // 0-2 "DX9", 3 "DX10", 4 "DX101", 5 "DX11", 6 "X360", 7 "PS3", 9 "VITA",
    // 10 "CAFE", 11 "PS4", 12 "XB1", others "Undefined"; -1 means
    // getPlatform().
    virtual const char* getPlatformName(int32_t platform);

    static sShader2* mpInstance;
};
