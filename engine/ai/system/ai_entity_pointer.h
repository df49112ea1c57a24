#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

class uModel;

// A typed reference to a game entity: the object and what kind of entity
// it is, so that brains can ask whether it still lives without casting.
// The pointer is plain; its owner keeps it valid.
class cAIEntityPointer : public cAIObject {
    KX_DTI_DECLARE(cAIEntityPointer)

public:
    enum Type : uint32_t { TYPE_NONE = 0, TYPE_OBJECT = 1, TYPE_UNIT = 2, TYPE_COORD = 3, TYPE_MODEL = 4 };

    explicit cAIEntityPointer(KxObject* object = nullptr) { set(object, TYPE_NONE); }

    void registerProperties(KxPropertyList* list) override;
    // Stores both; a set object with type 0 is classified by its class.
    void set(KxObject* object, uint32_t type);
    // A unit (type 2 or more) that is initialising or active.
    bool isAlive() const;
    // The model while it is alive, else null.
    uModel* getModel() const;

    KxObject* getObject() const { return mpObject; }
    uint32_t getType() const { return mType; }

private:
    KxObject* mpObject = nullptr;
    uint32_t mType = TYPE_NONE;
};
