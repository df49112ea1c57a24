#pragma once
#include "engine/core/base/string.h"
#include "engine/core/object/object.h"

namespace KxCollisionUtil {

class KxListElement;

// A doubly linked list of reflected elements that data files build by name.
// The list owns its first element while mFlgAutoDelete is set; each element
// decides by its own flag for its carried object and its successor, so an
// owned chain goes element by element from the root. The tail link owns
// nothing.
class KxList : public KxObject {
    KX_DTI_DECLARE(KxList)

public:
    KxList() = default;
    ~KxList() override;
    KxList(const KxList&) = delete;
    KxList& operator=(const KxList&) = delete;

    // "mpRoot", "mpTail" (a reference) and "mFlgAutoDelete".
    void registerProperties(KxPropertyList* list) override;

    KxListElement* mpRoot = nullptr;
    KxListElement* mpTail = nullptr;
    bool mFlgAutoDelete = false;
};

// One element of a KxList. While mFlgAutoDelete is set (the default) it owns
// the carried object and the next element; the back link owns nothing.
class KxListElement : public KxObject {
    KX_DTI_DECLARE(KxListElement)

public:
    KxListElement() = default;
    ~KxListElement() override;
    KxListElement(const KxListElement&) = delete;
    KxListElement& operator=(const KxListElement&) = delete;

    // "mpObject", "mFlgAutoDelete", "mpNext" and "mpBack" (a reference); the
    // name is not reflected.
    void registerProperties(KxPropertyList* list) override;

    KxString mName;
    KxObject* mpObject = nullptr;
    KxListElement* mpNext = nullptr;
    KxListElement* mpBack = nullptr;
    bool mFlgAutoDelete = true;
};

} // namespace KxCollisionUtil
