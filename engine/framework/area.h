#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/critical_section.h"
#include "engine/core/object/object.h"

class rArchive;

// The base of every area: one screen or stage of the program (boot, title,
// game, episode, stage...). Each area class names the class of its parent
// area, so the classes form a tree under cArea itself. The area system
// creates, prepares, starts, updates, ends and deletes areas; an area's
// base preparation loads the shader archive named after it.
class cArea : public KxObject {
    KX_DTI_DECLARE(cArea)

public:
    // Longest area name kept.
    static constexpr uint32_t kMaxAreaName = 255;

    cArea();
    ~cArea() override;

    void registerProperties(KxPropertyList* list) override;

    // Once a frame until it answers true (ready to start). Base: the
    // shader archive "sa\<platform>\<area name>" is loaded in the
    // background; ready at once when there is no such file.
    virtual bool prepare();
    virtual void start();
    virtual void update();
    // Right before the area is deleted. Base: releases the shader archive.
    virtual void end();
    // The class of the parent area; base: cArea (directly below the root).
    virtual const KxDTI* getParentArea();
    virtual const char* getName();
    // The class name without a leading "a" before a capital, at most 255
    // characters, "<" and ">" made "_"; cached.
    virtual const char* getAreaName();

    // The live area one level deeper, or none.
    cArea* getChildArea();

    // The shader platform folder name, from the shader system once the
    // render library registers it; "DX9" (no render system) until then.
    static void setShaderPlatformNameSource(const char* (*source)());
    static const char* getShaderPlatformName();

    uint32_t mRno = 0;
    bool mInit = false;
    int32_t mAreaPt = 0;
    rArchive* mpShaderArchive = nullptr;

protected:
    // For the area's own use; the area system never takes it.
    KxCriticalSection mLock;

private:
    KxString mAreaName;
};
