#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

class rRenderTargetTexture;

// A unit that keeps the engine's temporary scene texture loaded for as long
// as it lives; its pass and priority are data for the units that use it.
class uScreenMap : public cUnit {
    KX_DTI_DECLARE(uScreenMap)

public:
    static constexpr const char* kScreenMapPath = "system\\filter\\QfTempSceneTexture";

    // Loads and holds the texture at once.
    uScreenMap();
    ~uScreenMap() override;

    void registerProperties(KxPropertyList* list) override;
    // Holds texture (one reference) in place of the previous one.
    void setScreenMap(rRenderTargetTexture* texture);
    rRenderTargetTexture* getScreenMap() const { return mpScreenMap; }

    uint16_t mPass = 0;
    int32_t mPriority = 0;

private:
    KxObject* getScreenMapObject() const;
    void setScreenMapObject(KxObject* object);

    rRenderTargetTexture* mpScreenMap = nullptr;
};
