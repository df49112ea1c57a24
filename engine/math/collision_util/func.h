#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

namespace KxCollisionUtil {

// The name and owner that the six callback-holder classes share, with their
// one property registration. Not a registered class itself: the holders'
// records are siblings directly under KxObject. The name text is owned and
// lives in KxFuncBase's category; the owner is a plain reference.
class KxFuncHolder : public KxObject {
public:
    ~KxFuncHolder() override;
    KxFuncHolder(const KxFuncHolder&) = delete;
    KxFuncHolder& operator=(const KxFuncHolder&) = delete;

    // "name" (string, through accessors) and "mpOwner" (a reference).
    void registerProperties(KxPropertyList* list) override;

    // Replaces the owned copy; an empty or null text leaves no name. When
    // the copy cannot be allocated the holder is left without a name.
    void setName(const char* text);
    void setNameString(const KxString& text);
    // Null when there is no name.
    const char* getName() const { return mpName; }

    KxObject* mpOwner = nullptr;

protected:
    KxFuncHolder() = default;

private:
    char* mpName = nullptr;
};

// Callback holders that data files create by name. They differ only in the
// number of 32-bit words they carry, all zero on creation; nothing in the
// engine interprets those words.
class KxFuncBase : public KxFuncHolder {
    KX_DTI_DECLARE(KxFuncBase)
};

class KxFunc : public KxFuncHolder {
    KX_DTI_DECLARE(KxFunc)

public:
    uint32_t mWords[1] = {};
};

class KxFuncPtr : public KxFuncHolder {
    KX_DTI_DECLARE(KxFuncPtr)

public:
    uint32_t mWords[1] = {};
};

class KxFuncPtr32 : public KxFuncHolder {
    KX_DTI_DECLARE(KxFuncPtr32)

public:
    uint32_t mWords[1] = {};
};

class KxFunc32 : public KxFuncHolder {
    KX_DTI_DECLARE(KxFunc32)

public:
    uint32_t mWords[2] = {};
};

class KxFunc32X2 : public KxFuncHolder {
    KX_DTI_DECLARE(KxFunc32X2)

public:
    uint32_t mWords[3] = {};
};

} // namespace KxCollisionUtil
